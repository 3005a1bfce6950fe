// TPageModel and TDividerModel: the models of a book's pages, whose events climb the chapter tree, and the page's listener on its content.
#pragma once
#include "Data/Models/TObjectModel.h"
#include "Data/TPageNumbering.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class TAnnotationModel;
class TBookModel;
class TChapterModel;
class TContentModel;
class TDivider;
class TModelIterator;
class TPage;
class TPageModel;

// Keeps the page's indexed flag in step with its content: a content (or one of the contents
// it holds, whose events reach it) that changes its indexed flag tells the page. The page
// pointer holds no reference: the page invalidates the listener before it goes.
class TPageContentListener : public TPropertyChangeListener {
 public:
  explicit TPageContentListener(TPageModel* page) : m_page(page) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TPageModel* m_page;
};

// Every event fired on a page is fired again on its parent chapter first, and so on up to the
// root chapter, with the page that began it as source: a listener on a chapter hears every
// change below it. On the way up each chapter keeps its count of the annotations below it.
// Positions are 1-based; models returned carry one reference for the caller; iterators are
// the caller's.
class TPageModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TPageModel)

 public:
  static constexpr char T_SET_BOOK_PROPERTY[] = "Page: Set Book";
  static constexpr char T_SET_CHAPTER_PROPERTY[] = "Page: Set Chapter";
  static constexpr char T_SET_TITLE_PROPERTY[] = "Page: Set Title";
  static constexpr char T_SET_IDENTIFIER_PROPERTY[] = "Page: Set Identifier";
  static constexpr char T_ADD_ANNOTATION_PROPERTY[] = "Page: Add Annotation";
  static constexpr char T_REMOVE_ANNOTATION_PROPERTY[] = "Page: Remove Annotation";
  static constexpr char T_SET_CONTENT_PROPERTY[] = "Page: Set Content";
  static constexpr char T_PUT_IN_TRASH_PROPERTY[] = "Page: Put In Trash";

  // Fields of the default property object.
  static constexpr char kIdentifierField[] = "Identifier";
  static constexpr char kIndexedField[] = "Is_Considered_As_Indexed";
  static constexpr char kSubAnnotationsCountField[] = "Sub_Annotations_Count";

  explicit TPageModel(TPage* page);
  ~TPageModel() override;

  // Registers the content listener on the current content.
  int initialize() override;
  // Title, property objects and clones of the annotations; the target shows the same content
  // and stands in no chapter and no book.
  int copyInto(TObjectModel* target) override;
  // Destroys the annotations and lets the content go (destroyed when no other page shows it).
  int destroy() override;
  void firePropertyChange(const char* name, const char* oldText, const char* newText, CObject* source = nullptr,
                          bool force = false) override;
  void firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source = nullptr,
                          bool force = false) override;

  // The stored book, else the parent chapter's, which is then stored for the next call.
  virtual TBookModel* getBook();
  virtual TContentModel* getContent();
  // The content's own findContentPtr; the page must show a content.
  virtual int findContentPtr(CString url, TContentModel** out);
  // Null for a root chapter and for a page outside any chapter.
  virtual TChapterModel* getChapter();
  virtual TPageNumbering getNumber();
  // 0 without a parent chapter.
  virtual int getPosition();
  virtual CString getTitle();
  // Empty without a default property object; none is made.
  virtual CString getIdentifier();
  virtual bool containsAnnotation(TAnnotationModel* annotation);
  virtual TModelIterator* getAnnotations();
  virtual int getAnnotationCount();
  // The entries held: null for a page and a divider.
  virtual TModelIterator* getPages();
  virtual bool isConsideredAsIndexed();
  // True when this model is one of the chapters above page; false for null and page itself.
  virtual bool containsPage(TPageModel* page);
  // With recursive, the whole subtree gets the book too.
  virtual void setBook(TBookModel* book, bool recursive);
  virtual void setChapter(TChapterModel* chapter);
  // The content no other page shows any more is destroyed; force announces an unchanged one.
  virtual void setContent(TContentModel* content, bool force);
  // The current title again writes and fires nothing.
  virtual void setTitle(CString title);
  virtual void setIdentifier(CString identifier);
  // Takes the annotation off the page it was on first; null is ignored.
  virtual void addAnnotation(TAnnotationModel* annotation);
  virtual void removeAnnotation(TAnnotationModel* annotation);
  virtual void setConsideredAsIndexed(bool indexed);
  // 0 with a count, 1 when none is stored and recompute was not asked. A recompute walks
  // the subtree and stores the sum where a default property object exists.
  virtual int getSubAnnotationsCount(LONG& count, bool recompute);
  // 0 with the answer, 1 (and false) for a null content or a page without content.
  virtual int usesContent(TContentModel* content, bool& uses);
  // Among the parent chapter's entries.
  virtual TChapterModel* getNextChapter();
  virtual TChapterModel* getPreviousChapter();
  // Among this page's own entries.
  virtual TChapterModel* getFirstChapter();
  virtual TChapterModel* getParent();
  // In the book's reading order; the index comes after the last chapter, the summary before
  // the first.
  virtual TChapterModel* getNextChapterInBook();
  virtual TChapterModel* getPreviousChapterInBook();

  // 0 with a model, 1 with null.
  int getBookPtr(TBookModel** out) {
    *out = getBook();
    return *out ? 0 : 1;
  }
  int getChapterPtr(TChapterModel** out) {
    *out = getChapter();
    return *out ? 0 : 1;
  }
  int getContentPtr(TContentModel** out) {
    *out = getContent();
    return *out ? 0 : 1;
  }

  // The persistent page after the library manager's touch.
  TPage* getDBPage();

 private:
  // The count kept on the way of an object-valued event through this page.
  void keepAnnotationCount(const char* name, void* oldValue, void* newValue, CObject* source);
  // Adds delta to the stored count, never below 0; recomputes when none is stored.
  void addToAnnotationCount(LONG delta);
  void storeAnnotationCount(LONG count);

  TPageContentListener* m_contentListener = nullptr;
};

// A page with a colour that separates others.
class TDividerModel : public TPageModel {
  TLDATA_DECLARE_MODEL_CLASS(TDividerModel)

 public:
  static constexpr char T_SET_COLOR_PROPERTY[] = "Divider: Set Color";

  explicit TDividerModel(TDivider* divider);

  int copyInto(TObjectModel* target) override;

  virtual DWORD getColor();
  // Announced also when the colour stays.
  virtual void setColor(DWORD color);

  TDivider* getDBDivider();
};
