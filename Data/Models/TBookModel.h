// TBookModel with its listener on the summary, and TBookAliasModel: the models of books and of their aliases on shelves.
#pragma once
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelPtr.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class TBook;
class TBookAlias;
class TBookModel;
class TContentModel;
class TIndexModel;
class TPageModel;
class TPtrArray;
class TSummaryModel;

// Keeps the book's flat page list in step with the summary's tree: every entry added to or
// taken out of a chapter below the summary is inserted at its depth-first place or removed.
// The book pointer holds no reference: the book invalidates the listener before it goes.
class TBookSummaryListener : public TPropertyChangeListener {
 public:
  explicit TBookSummaryListener(TBookModel* book) : m_book(book) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TBookModel* m_book;
};

// The summary is the root of the page tree, so page events stop there and never reach the
// book; the book hears them through its summary listener. The three remembered pages live in
// the model and reach the persistent book only when cached data is flushed, so that reading
// through a book does not write the library at every step. Positions are 1-based; models
// returned carry one reference for the caller.
class TBookModel : public TMediumModel {
  TLDATA_DECLARE_MODEL_CLASS(TBookModel)

 public:
  static constexpr int NEXT_PAGE = 1;
  static constexpr int PREV_PAGE = -1;

  static constexpr char T_ADD_PAGE_PROPERTY[] = "Book: Add Page";
  static constexpr char T_INSERT_PAGE_PROPERTY[] = "Book: Insert Page";
  static constexpr char T_REMOVE_PAGE_PROPERTY[] = "Book: Remove Page";
  static constexpr char T_SET_WRITABLE_PROPERTY[] = "Book: Set Writable Mode";
  static constexpr char T_SET_BOOK_STYLE_PROPERTY[] = "Book: Set Book Style";
  static constexpr char T_ADD_PAGE_BEFORE_SUMMARY_PROPERTY[] = "Book: Add Page Before Summary";
  static constexpr char T_REMOVE_PAGE_BEFORE_SUMMARY_PROPERTY[] = "Book: Remove Page Before Summary";
  static constexpr char T_CHANGE_PRIMARY_PAGE[] = "Book: ChangePrimaryPage";
  static constexpr char T_CHANGE_SECONDARY_PAGE[] = "Book: ChangeSecondaryPage";
  static constexpr char T_CHANGE_SELECTED_PAGE[] = "Book: ChangeSelectedPage";
  static constexpr char T_SWITCH_PREV_PAGE_PRESENT[] = "Book: SwitchPrevPagePresent";
  static constexpr char T_SWITCH_NEXT_PAGE_PRESENT[] = "Book: SwitchNextPagePresent";
  // Fired by other parts, forced and without values, to make the book's listeners refresh.
  static constexpr char T_FAKE_EVENT_TO_FIX_WIZARD_BUG[] = "Book: Fake Event To Fix Wizard Bug";

  // The book's identity in its default property object, a braced GUID text.
  static constexpr char kBookIdField[] = "BookID";

  explicit TBookModel(TBook* book);
  ~TBookModel() override;

  virtual TSummaryModel* getSummary();
  virtual TIndexModel* getIndex();
  // Null outside 1 to the count.
  virtual TPageModel* getPageAt(int position);
  // Among the pages before the summary, then the flat list; the identifier without regard to case.
  virtual TPageModel* findPageByIdentifier(CString identifier);
  virtual int getPageCount();
  // A book asked for the first time gets "Security Properties" with "ModifyProtected" false.
  virtual bool isWritable();
  virtual int getBookStyle();
  // The summary's tree replaces the flat list; the summary must be live.
  virtual void setSummary(TSummaryModel* summary);
  virtual void setWritable(bool writable);
  // No event; the index must be live.
  virtual void setIndex(TIndexModel* index);
  // Stores only a different style; force announces an unchanged one.
  virtual void setBookStyle(int style, bool force);
  virtual TPageModel* getPageBeforeSummaryAt(int position);
  virtual int getPagesBeforeSummaryCount();
  virtual bool isPageBeforeSummary(TPageModel* page);
  // The same page may stand there twice.
  virtual void addPageBeforeSummary(TPageModel* page);
  // Announced before the first occurrence is taken out.
  virtual void removePageBeforeSummary(TPageModel* page);
  // E_INVALIDARG for a null out; otherwise the cached page (null allowed) with a reference.
  virtual long getPrimaryPage(TPageModel** out);
  virtual long getSecondaryPage(TPageModel** out);
  virtual long getSelectedPage(TPageModel** out);
  // The same page again without force does nothing; with force it is announced with no old
  // value. A null page is remembered but leaves the stored page alone at the flush.
  virtual void setPrimaryPage(TPageModel* page, bool force);
  virtual void setSecondaryPage(TPageModel* page, bool force);
  virtual void setSelectedPage(TPageModel* page, bool force);
  // The first occurrence; 0 when absent or null.
  virtual int getPagePosition(TPageModel* page);
  // The page and every entry below it join the flat list, and the book.
  virtual void addPage(TPageModel* page);
  virtual void insertPage(TPageModel* page, int position);
  // The page's first occurrence leaves the list and then, for a chapter, every entry below
  // it from the last; false when the page was not listed.
  virtual bool removePage(TPageModel* page);
  // Told by the book views; any direction but the two answers true.
  virtual bool isPagePresent(int direction);
  virtual void setPagePresent(int direction, bool present);
  // The first page of this book that shows the content or, failing that, one of the contents
  // that hold it; null for null.
  virtual TPageModel* getPageForContent(TContentModel* content);
  // Appends each page of this book showing the content or a content holding it, once, with a
  // reference that the array's owner releases. E_INVALIDARG for a null content or array.
  virtual long collectPagesForContent(TContentModel* content, TPtrArray* pages);

  // Brings the flat list back to the summary's tree when chapters changed while no model of
  // the book listened, loads the remembered pages, starts listening to the summary and gives
  // the book an identity when it has none.
  int initialize() override;
  // The copy gets clones of the summary, index and pages before the summary in place of the
  // ones its own construction made, which are destroyed; "BookID" travels with the property
  // objects.
  int copyInto(TObjectModel* target) override;
  int flushCachedData() override;
  // The summary's tree and the index go too; the pages before the summary stay.
  int destroy() override;

  TBook* getDBBook();

 private:
  friend class TBookSummaryListener;

  // The summary listener's work for one event that reached the summary.
  void keepFlatList(TPropertyChangeEvent* event);
  // Whether the flat list holds entry at position.
  bool listsAt(TPageModel* entry, int position);
  void catchUpWithSummary();
  void listenTo(TSummaryModel* summary);
  void stopListening();
  // One of the three remembered pages: what setPrimaryPage and its siblings share.
  void rememberPage(TModelPtr<TPageModel>& cached, TPageModel* page, bool force, const char* event);
  long cachedPage(TModelPtr<TPageModel>& cached, TPageModel** out);
  // The two insertions share everything but the list operation and the event.
  void enterPage(TPageModel* page, int position, const char* event);
  TPropertyObjectModel* securityProperties();
  void giveIdentity();

  TBookSummaryListener* m_summaryListener = nullptr;
  // The summary the listener is registered on; the registration holds its reference.
  TSummaryModel* m_listenedSummary = nullptr;
  bool m_previousPagePresent = false;
  bool m_nextPagePresent = false;
  TModelPtr<TPageModel> m_primaryPage;
  TModelPtr<TPageModel> m_secondaryPage;
  TModelPtr<TPageModel> m_selectedPage;
  // Set while a remembered page differs from the stored one.
  bool m_pagesModified = false;
};

class TBookAliasModel : public TMediumModel {
  TLDATA_DECLARE_MODEL_CLASS(TBookAliasModel)

 public:
  explicit TBookAliasModel(TBookAlias* alias);

  // No event; the book must be live.
  virtual void setAliasedBook(TBookModel* book);
  // Null when none.
  virtual TBookModel* getAliasedBook();

  TBookAlias* getDBBookAlias();
};
