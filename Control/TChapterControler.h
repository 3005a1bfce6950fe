// TChapterControler: the command object through which a chapter's entries are added, copied, moved and removed.
#pragma once
#include "Control/TLControl.h"
#include "Data/Models/TModelPtr.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Mfc/CString.h"

class TBookModel;
class TChapterModel;
class TPageModel;

// Bound to one chapter (any chapter model, the summary, the index and the trash included). It
// refuses every edit of a book protected against changes and keeps to the behaviour bits of
// the pages; every model operation it calls holds its own transaction.
class TChapterControler : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<TChapterControler, &CLSID_TChapterControler>,
                          public IChapterControler {
 public:
  DECLARE_REGISTRY(TChapterControler, "Tomelo.Controler.Chapter.1", "Tomelo.Controler.Chapter", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TChapterControler)
    COM_INTERFACE_ENTRY(IChapterControler)
  END_COM_MAP()

  STDMETHOD(Add)(VARIANT item, LONG index, LONG_PTR* page) override;
  STDMETHOD(Copy)(VARIANT item, LONG index, LONG_PTR* page) override;
  STDMETHOD(Move)(VARIANT item, LONG index) override;
  STDMETHOD(Remove)(VARIANT item) override;
  STDMETHOD(SetChapter)(LONG_PTR chapter) override;
  STDMETHOD(GetChapter)(LONG_PTR* chapter) override;

  // The page an item stands for, with one reference for the caller. A scripting object that
  // is no script page gives S_OK and no page; a number that is no live page model, E_FAIL.
  static HRESULT itemToPage(const VARIANT& item, TPageModel** out);
  // A new loose page showing a new version of the URL (a fresh internal id at every call).
  static HRESULT createPageForUrl(const CString& url, TPageModel** out);

 private:
  // The common checks, each S_OK or the call's failure.
  HRESULT checkBound();
  // Holds the chapter's book in book for the rest of the edit.
  HRESULT checkProtected(TModelPtr<TBookModel>& book);
  // Turns -2 into the count; E_FAIL when the entry at index + 1 keeps its place.
  HRESULT checkPlace(LONG& index);
  // The page that Copy, Move and Remove work on: one that exists already, never made from a URL.
  static HRESULT existingPage(const VARIANT& item, TModelPtr<TPageModel>& page);

  TModelPtr<TChapterModel> m_chapter;
};
