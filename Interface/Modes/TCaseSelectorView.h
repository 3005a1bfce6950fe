// TCaseSelectorView, TCaseSelector and TCaseButton: one bookcase at a time under a bar of case buttons, with arrows
// to the previous and next case; in a book wizard, the case that takes the new book with the book marked.
#pragma once
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class TBackGround;
class TBookModel;
class TCaseView;
class TNameChangeListener;

class TLGUI_API TCaseButton : public TWnd {
  DECLARE_DYNAMIC(TCaseButton)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kControlId = 22029;

  TCaseButton(TMediaCaseModel* bookCase, int index, TContextModel* context);
  ~TCaseButton() override;

  int getIndex() const { return m_index; }
  void setIndex(int index) { m_index = index; }
  int getState() const { return m_state & 3; }
  // Redraws the button at once.
  void setState(int selected);
  void updateToolTip();
  const CString& getToolTipText() const { return m_toolTipText; }

  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  void OnDraw(CDC* dc) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);

 protected:
  TModelPtr<TMediaCaseModel> m_case;
  TModelPtr<TContextModel> m_context;
  int m_index;
  TNameChangeListener* m_pNameListener = nullptr;
  TBackGround* m_pImage;
  TOleDropTarget m_dropTarget;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  int m_state = 0;  // bits 0-1 selected, 2-3 pressed
  CString m_toolTipText;
};

class TLGUI_API TCaseSelector : public TWnd {
  DECLARE_DYNAMIC(TCaseSelector)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr DWORD kRecordSize = 24;

  // "CASE_SELECTOR"; false after a fatal report.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources();
  static int gCount, gButtonWidth, gHeight, gSpacing, gLeft, gTop;
  static UINT gBitmaps[3];
  static int gButtonLefts[3];

  TCaseSelector() = default;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void setContext(TContextModel* context) { m_pContext = context; }
  void setCaseView(TCaseView* view) { m_pCaseView = view; }
  TCaseView* getCaseView() const { return m_pCaseView; }
  void setPlacementMode(int mode) { m_placementMode = mode & 3; }
  int getSelected() const { return m_selected; }
  TCaseButton* getButton(int index);

  void select(int index);
  void selectPrevious();
  void selectNext();
  void setSelected(int index);

  int OnCreate(LPCREATESTRUCT cs);

 protected:
  int m_placementMode = 0;
  TCaseView* m_pCaseView = nullptr;
  int m_selected = -1;
  TContextModel* m_pContext = nullptr;
};

class TCaseSelectorView;

class TCaseSelectorContextListener : public TPropertyChangeListener {
 public:
  explicit TCaseSelectorContextListener(TCaseSelectorView* view) : m_pView(view) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TCaseSelectorView* m_pView;
};

class TLGUI_API TCaseSelectorView : public TWnd {
  DECLARE_DYNAMIC(TCaseSelectorView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr DWORD kRecordSize = 32;
  static constexpr UINT kBackgroundId = 20501;

  // "CASE_SELECTOR_VIEW" and the background picture; false after a fatal report.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources();
  // WORD i of the record.
  static int gLayout[16];

  TCaseSelectorView() = default;
  ~TCaseSelectorView() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // False when, in a wizard, no case can take the book.
  bool createSelector(TContextModel* context, TBookModel* book);
  void setCase(int index);
  void showCase(int index);
  void markBook(bool flag);

  TCaseSelector* getSelector() const { return m_pSelector; }
  TCaseView* getCaseView() const { return m_pCaseView; }
  int getPlacementMode() const { return m_placementMode; }
  // The book placed for the wizard; null outside placement.
  TBookModel* getBook() { return m_book; }
  bool isShowingBook() const { return m_showingBook != 0; }

  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnDestroy();

 protected:
  int m_placementMode = 0;
  TCaseSelectorContextListener* m_pListener = nullptr;
  TModelPtr<TBookModel> m_book;
  TModelPtr<TContextModel> m_context;
  TCaseSelector* m_pSelector = nullptr;
  TCaseView* m_pCaseView = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  int m_showingBook = 0;
};
