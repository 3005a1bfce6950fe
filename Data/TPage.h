// TPage, one page of a book, and TDivider, a coloured page that separates others.
#pragma once
#include "Data/TDBObject.h"
#include "Data/TDBString.h"
#include "Data/TPageNumbering.h"
#include "Platform/Win32/WinTypes.h"

class TAnnotation;
class TBook;
class TChapter;
class TContent;
class TDBPtrArray;
class TDBPtrArrayIterator;

// A page owns its annotation list (made by the first add), not the annotations. Its number
// is written by its chapter and counts among the chapter's entries of the same numbering
// type. Callers hold a transaction of the library database.
class TPage : public TDBObject {
  TLDATA_DECLARE_DBCLASS(TPage)

 public:
  // Writes the default properties "Annotation_Visibility" (TRUE) and "Sub_Annotations_Count" (0).
  TPage();
  explicit TPage(TDBProbeTag tag) : TDBObject(tag) {}
  ~TPage() noexcept(false) override;

  // Kept in the layout of the virtual table; answers 0.
  virtual int reservedQuery(CString query);
  virtual TBook* getBook();
  virtual void setBook(TBook* book);
  // The entries the object holds: null for a page and a divider.
  virtual TDBPtrArrayIterator* getPages();
  // Decimal for pages and dividers.
  virtual TPageNumbering getNumber();

  void setNumber(int number);
  TChapter* getChapter();
  void setChapter(TChapter* chapter);
  // 1-based place in the parent chapter; 0 without a parent or when not listed there.
  int getPosition();
  CString getTitle();
  void setTitle(CString title);

  bool containsAnnotation(TAnnotation* annotation);
  // Null is ignored; each annotation at most once.
  void addAnnotation(TAnnotation* annotation);
  void removeAnnotation(TAnnotation* annotation);
  // Null without an annotation list; the caller deletes it.
  TDBPtrArrayIterator* getAnnotations();
  int getAnnotationCount();

  // Unlinks the page from its old content and links it to the new one; the same content
  // again does nothing.
  TContent* getContent();
  void setContent(TContent* content);

 protected:
  int storedNumber();

 private:
  friend struct TLDataLayouts;
  int m_number = 0;
  TBook* m_book = nullptr;
  TDBString m_title;
  TChapter* m_chapter = nullptr;
  TDBPtrArray* m_annotations = nullptr;
  TContent* m_content = nullptr;
  void* m_reserved = nullptr;
};

class TDivider : public TPage {
  TLDATA_DECLARE_DBCLASS(TDivider)

 public:
  TDivider();
  explicit TDivider(TDBProbeTag tag) : TPage(tag) {}
  ~TDivider() noexcept(false) override;

  // An RGB value, stored and given back unchanged.
  DWORD getColor();
  void setColor(DWORD color);

 private:
  friend struct TLDataLayouts;
  DWORD m_color = 0;
};
