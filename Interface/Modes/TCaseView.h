// TCaseView: the window of one bookcase: the case picture, its name plate and its five shelves, following its case
// model and the context's current case.
#pragma once
#include <vector>

#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class CToolTipCtrl;
class TBackGround;
class TBookIcon;
class TCaseView;
class TMediumModel;
class TShelfView;

// The main frame's tool-tip control, when the frame and its control exist.
CToolTipCtrl* MainFrameToolTip();

// Hears a case model's name changes for the window that shows it.
class TNameChangeListener : public TPropertyChangeListener {
 public:
  using Callback = void (*)(CWnd* owner);
  TNameChangeListener(CWnd* owner, Callback onName) : m_pOwner(owner), m_onName(onName) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  CWnd* m_pOwner;
  Callback m_onName;
};

// Hears "Context: ChangeBookCase" for one case window.
class TCaseContextListener : public TPropertyChangeListener {
 public:
  explicit TCaseContextListener(TCaseView* view) : m_pView(view) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TCaseView* m_pView;
};

class TLGUI_API TCaseView : public TWnd {
  DECLARE_DYNAMIC(TCaseView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kCasePictureId = 20401;
  static constexpr UINT kFontId = 25154;
  static constexpr UINT kEditId = 100;
  static constexpr UINT kShelfId = 22030;
  static constexpr DWORD kRecordSize = 16;

  // "CASE_RES": the frame colour, the three plates and the plate's place; false after a fatal report.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources();
  static COLORREF getFrameColor() { return gFrameColor; }
  static UINT getPlateId(int index) { return index >= 0 && index < 3 ? gPlates[index] : 0; }
  static CPoint getPlatePoint() { return gPlatePoint; }

  explicit TCaseView(int index) : TCaseView(0, index) {}
  TCaseView(int libraryFlag, int index);
  ~TCaseView() override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LPUNKNOWN GetInterfaceHook(const void* iid) override;

  void setModel(TMediaCaseModel* bookCase);
  TMediaCaseModel* getModel() { return m_case; }
  void createShelves();
  void rebind();
  void switchToCase(int index);
  TBookIcon* findBookIcon(TMediumModel* medium);
  void updateToolTip();
  // Stops hearing the context (the case selector's view does so before its children go).
  void stopListening() { m_contextListener.unlisten(); }

  int getIndex() const { return m_index; }
  int getLibraryFlag() const { return m_libraryFlag; }
  TRectFrame& getItem() { return m_item; }
  int getPlacementMode() const { return m_placementMode; }
  void setPlacementMode(int mode) { m_placementMode = mode & 3; }
  void setInSelector(int flag) { m_inSelector = flag & 3; }
  bool isRenamePending() const { return m_renamePending != 0; }
  int shelfCount() const { return int(m_shelves.size()); }
  TShelfView* getShelf(int i) const { return i >= 0 && i < shelfCount() ? m_shelves[i] : nullptr; }
  const CString& getToolTipText() const { return m_toolTipText; }
  // The plate's rectangle, logical units of the case.
  CRect getPlateRect() const;
  CTTFont& getFont() { return m_font; }
  // The cover's window rectangles (screen) at the start and after each step of the last slide.
  const std::vector<CRect>& getSlideSteps() const { return m_slideSteps; }
  bool wasCoverShown() const { return m_coverShown; }

  // The context's current case changed from o to n.
  void onCaseChanged(int n, int o);

  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  void OnDraw(CDC* dc) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnNameEdited();
  void OnNameEditedNow();

 protected:
  // In the selector the case overlaps its frame by a pixel on each side; in the library it starts at
  // its left neighbour's right edge.
  struct Constraint : TLogicalSpaceConstraint {
    STDMETHOD(ApplyConstraint)(HDC dc) override;
    TCaseView* m_pView = nullptr;
  };

  bool inNameRect(CPoint devicePoint);
  void loadPlate();

  static COLORREF gFrameColor;
  static UINT gPlates[3];
  static CPoint gPlatePoint;
  static TBackGround* gCasePicture;

  int m_placementMode = 0;
  TRectFrame m_item;
  TModelPtr<TMediaCaseModel> m_case;
  TNameChangeListener* m_pNameListener = nullptr;
  TBackGround* m_pPlate = nullptr;
  CTTFont m_font;
  CRect m_nameRect;
  int m_index;
  std::vector<TShelfView*> m_shelves;
  TContextListenerHolder m_contextListener;
  int m_libraryFlag;
  int m_inSelector = 0;
  int m_renamePending = 0;
  Constraint m_constraint;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  TOleDropTarget m_dropTarget;
  CString m_editedName;
  CString m_toolTipText;
  std::vector<CRect> m_slideSteps;
  bool m_coverShown = false;
};
