// The table of contents over page models: items bound to pages, the image lists all such trees share, and the window
// that keeps its rows current from model events, drags, opens and deletes pages.
#pragma once

#include <map>

#include "Data/Models/TModelPtr.h"
#include "Interface/System/Pagelet/CTlTreeWnd.h"
#include "Interface/System/Pagelet/TTocListeners.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CColorPaletteHook;
class CProgressPane;
class TBookModel;
class TPageModel;
class TPropertyObjectModel;
class CTlTreeTocWnd;

// The two image lists (small and large icons) every table of contents of the process shares; the first reference
// makes and fills them, the last deletes them.
class CTlTocImageLists {
 public:
  enum Image {
    CHAPTER = 0,
    CHAPTER_OPEN = 1,
    PAGE = 2,
    ANNOTATIONS = 3,
    HIDDEN = 5,  // also overlay 1
    GROUP = 6,
    GROUP_OPEN = 7,
  };
  static void AddRef();
  static void Release();
  static CImageList* GetSmall();
  static CImageList* GetLarge();
  static void SetBkColor(COLORREF colour);
  static int GetReferences();

  // One reference for the life of its holder.
  struct Reference {
    Reference() { AddRef(); }
    ~Reference() { Release(); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
  };
};

// A row of a table of contents: one page or chapter model, its label prefixed with the page's number.
class CTlModelItem : public CTlTreeItem {
 public:
  CTlModelItem(CTlTreeCtrl* tree, CTlTreeTocWnd* owner, TPageModel* model);
  ~CTlModelItem() override;

  CString GetLabel() override;
  void SetValue(int column, int value) override;
  void SetHandle(HTREEITEM item) override;
  bool IsContainer() override;
  bool IsGroup() override { return false; }
  bool IsSpecial() override;

  void AddChapterListener();
  void DelChapterListener();
  void AddItemListeners();
  TPageModel* GetModel() const { return m_model; }
  TPropertyObjectModel* GetProperties() const { return m_properties; }

 private:
  TModelPtr<TPageModel> m_model;
  TModelPtr<TPropertyObjectModel> m_properties;
  TTocChapterListener* m_chapterListener = nullptr;
  TTocPageListener* m_pageListener = nullptr;
  TTocPropertyListener* m_propertyListener = nullptr;
  CTlTreeTocWnd* m_owner;
  CString m_prefix;
};

// A row of the books the thesaurus groups its pages under.
class CTlBookItem : public CTlTreeItem {
 public:
  CTlBookItem(CTlTreeCtrl* tree, CTlTreeTocWnd* owner, TBookModel* book);
  ~CTlBookItem() override;
  void SetHandle(HTREEITEM item) override;
  bool IsContainer() override;
  bool IsGroup() override { return true; }
  TBookModel* GetBook() const { return m_book; }

 private:
  TModelPtr<TBookModel> m_book;
  CTlTreeTocWnd* m_owner;
};

// What the window's parent gets with NM_DBLCLK on a row: the row's model, held for the call.
struct TlTocItemNotify {
  NMHDR hdr;
  TPageModel* model;
};

enum : UINT {
  WM_TOC_HIDE_ANNOTATIONS = 0x0400 + 75,
  WM_TOC_SHOW_ANNOTATIONS = 0x0400 + 76,
};

class CTlTreeTocWnd : public CTlTreeWnd {
 public:
  enum { ID_OPEN_ITEM = 32841 };
  CTlTreeTocWnd();
  ~CTlTreeTocWnd() override;

  virtual int GetAnnotationCount() { return 0; }
  virtual void DoCommand(const CString& command);
  virtual void SetAnnotationVisibility(bool show) { (void)show; }
  bool DeleteItemModel(HTREEITEM item) override;

  HTREEITEM InsertModelItem(TPageModel* page, HTREEITEM parent, HTREEITEM after);
  HTREEITEM FindItem(TObjectModel* model) const;
  // The row record of a model, its item in `item`; null without a row.
  CTlModelItem* FindRecord(TObjectModel* model, HTREEITEM& item);
  int BuidDataSource(class TDragAndDropPageData& data);
  // By decreasing book position (column 1).
  void SortByPosition(std::vector<HTREEITEM>& items);
  BOOL PreTranslateMessage(MSG* msg) override;

  // The model -> item maps, kept by the items themselves.
  std::map<TObjectModel*, HTREEITEM>& ItemMap() { return m_items; }
  std::map<TObjectModel*, HTREEITEM>& GroupMap() { return m_groups; }

  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  DROPEFFECT OnDragScroll(DWORD keyState, CPoint point) override;

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnDestroy();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnItemExpanding(NMTREEVIEW& info);
  virtual void OnBeginDrag(NMTREEVIEW& info);
  virtual void OnItemDblClk();
  // The drag of the tree's dragged selection as pages; nothing without a page.
  void RunPageDrag(HTREEITEM item, CPoint dragPoint);
  void OpenItem();
  void OnEditDel();
  // The remove-choice dialog over the context's current book: its selected page or the book into the trash, as chosen.
  void TrashCurrentBook();
  CPoint treePoint(CPoint point);
  // The look of a table of contents: the look's background on the tree and the shared lists, the small list as the
  // tree's images, the title (proportional, dot leader), position (fixed, right) and mark (fixed, image) columns.
  void CreateTocColumns();
  void RepaintItem(HTREEITEM item);
  void RepaintAnnotated();
  // Pages leaving or joining a listened chapter: only the concrete trees follow them.
  virtual LRESULT OnChapterRemovePage(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnChapterAddPage(WPARAM wParam, LPARAM lParam);
  LRESULT OnChapterRemovePageMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnChapterAddPageMessage(WPARAM wParam, LPARAM lParam);
  // Each releases the model references its message carries, whatever it did.
  LRESULT OnAddAnnotation(WPARAM wParam, LPARAM lParam);
  LRESULT OnRemoveAnnotation(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetTitle(WPARAM wParam, LPARAM lParam);
  LRESULT OnPageDestroyed(WPARAM wParam, LPARAM lParam);
  LRESULT OnBookMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnAnnotationVisibility(WPARAM wParam, LPARAM lParam);
  LRESULT OnHideAnnotations(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowAnnotations(WPARAM wParam, LPARAM lParam);
  void OnTocKey(UINT id);
  DECLARE_MESSAGE_MAP()

 protected:
  std::map<TObjectModel*, HTREEITEM> m_items;
  std::map<TObjectModel*, HTREEITEM> m_groups;
  CProgressPane* m_progress = nullptr;
  int m_progressCounter = 0;
  int m_progressTotal = 0;
  CString m_stepFormat;
  CColorPaletteHook* m_paletteHook = nullptr;
  TOleDropTarget m_dropTarget;
};

// The model a model message carries in lParam, released when the scope ends.
struct TocMessageModels {
  TocMessageModels(WPARAM wParam, LPARAM lParam)
      : first(reinterpret_cast<TObjectModel*>(wParam)), second(reinterpret_cast<TObjectModel*>(lParam)) {}
  ~TocMessageModels();
  TocMessageModels(const TocMessageModels&) = delete;
  TocMessageModels& operator=(const TocMessageModels&) = delete;
  TObjectModel* first;
  TObjectModel* second;
};

// The text of a dropped block from `offset` on, ending at its zero or at the block's end; empty without the block.
CString TocDropText(COleDataObject* data, CLIPFORMAT format, SIZE_T offset = 0);
bool TocDropOffers(COleDataObject* data, CLIPFORMAT format);

// A chapter listener posting to `window`, registered on the model for every event; and its removal.
TTocChapterListener* ListenToChapter(HWND window, TObjectModel* model);
void StopListening(TObjectModel* model, TTocChapterListener*& listener);
// A text of the packs' string table; empty when none has it.
CString TocLoadText(UINT id);
