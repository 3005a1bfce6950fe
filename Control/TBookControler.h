// TBookControler: the command object through which windows and scripts move through one book and edit it where it is shown.
#pragma once
#include "Control/TLControl.h"
#include "Data/Models/TModelPtr.h"
#include "Platform/Com/AtlCom.h"

class TBookControlerContextListener;
class TBookControlerListener;
class TBookModel;
class TContextModel;
class TIndexModel;
class TObjectModel;
class TPageModel;
class TPropertyChangeEvent;
class TSummaryModel;

// Navigation sets the book's primary (left), secondary (right) and selected pages; every edit
// goes to a chapter controller made for the chapter that holds the place. Each move plays a
// page-turning sound chosen by how far it goes. After StartListening it also follows the
// book's events and keeps the book's two present flags true to the shown spread.
class TBookControler : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<TBookControler, &CLSID_TBookControler>,
                       public IBookControler {
 public:
  DECLARE_REGISTRY(TBookControler, "Tomelo.Controler.Book.1", "Tomelo.Controler.Book", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TBookControler)
    COM_INTERFACE_ENTRY(IBookControler)
  END_COM_MAP()

  // Page-turning sounds.
  static constexpr UINT kSoundShown = 114;
  static constexpr UINT kSoundJustBefore = 116;
  static constexpr UINT kSoundJustAfter = 117;
  static constexpr UINT kSoundFurtherBack = 118;
  static constexpr UINT kSoundFurtherAhead = 119;
  // A position beyond the book's page list.
  static constexpr HRESULT kNoSuchPage = static_cast<HRESULT>(0x80040400);

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(StartListening)() override;
  STDMETHOD(Execute)(LONG command, LONG param, VARIANT arg) override;
  STDMETHOD(Add)(VARIANT item, LONG position, LONG_PTR* page) override;
  STDMETHOD(Copy)(VARIANT item, LONG position, LONG_PTR* page) override;
  STDMETHOD(Move)(VARIANT item, LONG position) override;
  STDMETHOD(Remove)(VARIANT item) override;
  STDMETHOD(SetBook)(LONG_PTR book) override;
  STDMETHOD(GetBook)(LONG_PTR* book) override;

  void bookChanged(TPropertyChangeEvent* event);
  void viewModeChanged(int mode);

  // The chapter controller and index at which a position code places an item.
  HRESULT resolvePosition(LONG position, IChapterControler** controler, LONG& index);
  HRESULT goToPage(TPageModel* page, LONG side);
  void updateNavigationFlags();
  // 0 when no sound fits.
  UINT chooseTurnSound(TPageModel* target);

 private:
  void bind(TBookModel* book);
  void registerListeners();
  void removeBookListener();

  HRESULT openingSpread();
  HRESULT previousPage();
  HRESULT nextPage();
  HRESULT previousChapter(LONG side);
  HRESULT nextChapter(LONG side);
  HRESULT chapterByNumber(LONG number, LONG side);
  HRESULT relatedChapter(LONG command, LONG side);
  HRESULT pageByNumber(LONG number, LONG side);
  HRESULT givenPage(const VARIANT& arg, LONG side);
  HRESULT selectSide(LONG side);

  // Shows page on a side; a side without neighbour tries the other one once.
  HRESULT showPage(TPageModel* page, LONG side, bool bounced);
  // S_OK with the neighbour, S_FALSE when there is none, E_FAIL when the page has no book or
  // no place in it.
  HRESULT nextPageOf(TPageModel* page, TPageModel** out);
  HRESULT previousPageOf(TPageModel* page, TPageModel** out);
  void select(TPageModel* page);
  void playTurnSound(TPageModel* target);

  // Reading the spread and the page lists of the bound book.
  TModelPtr<TPageModel> primary();
  TModelPtr<TPageModel> secondary();
  TModelPtr<TPageModel> selected();
  TModelPtr<TPageModel> pageAt(int position);
  TModelPtr<TPageModel> firstPage();
  TModelPtr<TPageModel> lastPageBeforeSummary();
  // 1-based place in the page list, the index counting after the last page; 0 when absent.
  int listPlace(TObjectModel* page, bool indexAfterLast);
  // 1-based place among the pages before the summary; 0 when the page is not one of them.
  int placeBeforeSummary(TObjectModel* page);
  // The chapter test of navigation: plain chapters only, not the summary or the index.
  static bool isPlainChapter(TObjectModel* page);

  TModelPtr<TBookModel> m_book;
  TModelPtr<TSummaryModel> m_summary;
  TModelPtr<TIndexModel> m_index;
  TBookControlerListener* m_bookListener = nullptr;
  TBookControlerContextListener* m_contextListener = nullptr;
  // The context the context listener is registered on, so that it is removed from that one.
  TModelPtr<TContextModel> m_context;
  int m_viewMode = 0;
  unsigned m_listening : 2 = 0;
  unsigned m_previousPresent : 2 = 0;
  unsigned m_nextPresent : 2 = 0;
  unsigned m_pageMode : 2 = 0;
};
