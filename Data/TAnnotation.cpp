// The annotation classes' fields, the keyword sticker's keywords and the bag of annotations.
#include "Data/TAnnotation.h"

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"

using tldata::guarded;

// Stores the fields of annotations and keywords in the library database and hands them back. The
// accessors run inside guarded, and each getter passes it the value to give back when the field
// cannot be read, such as null, 0 or an empty string. Setters keep what they are given without
// checking it. TKeywordsSticker and TAnnotationsBag each create a pointer list in their own
// database, destroy it with themselves and use it for their adds, removals and walks.
TLDATA_IMPLEMENT_DBCLASS(TAnnotation, TDBObject)

TAnnotation::TAnnotation() {}
// Derived destructors here may throw, and C++ allows that in an override only when the base
// destructor is noexcept(false) too.
TAnnotation::~TAnnotation() noexcept(false) {}

TPage* TAnnotation::getPage() {
  return guarded<TPage*>(nullptr, [&] { return m_page; });
}

// Changes this one pointer; no list of the page or of a TAnnotationsBag is updated here.
void TAnnotation::setPage(TPage* page) {
  guarded([&] { m_page = page; });
}

DWORD TAnnotation::getColor() {
  return guarded<DWORD>(0, [&] { return m_color; });
}

void TAnnotation::setColor(DWORD color) {
  guarded([&] { m_color = color; });
}

CString TAnnotation::getTextContent() {
  return guarded(CString(), [&] { return m_text.getText(); });
}

void TAnnotation::setTextContent(CString text) {
  guarded([&] { m_text = text; });
}

std::string_view TAnnotation::getTextInPlace() {
  // The view points into m_text's own storage and is read after this guarded call has ended, hence
  // the need for the caller's own scope. Setting the text again can leave it stale.
  return guarded(std::string_view(), [&] { return std::string_view(m_text._get_data(), size_t(m_text.GetLength())); });
}

TLDATA_IMPLEMENT_DBCLASS(TBookmark, TAnnotation)

TBookmark::TBookmark() {}
TBookmark::~TBookmark() noexcept(false) {}

int TBookmark::getHorizontalPos() {
  return guarded(0, [&] { return m_horizontalPos; });
}

void TBookmark::setHorizontalPos(int position) {
  guarded([&] { m_horizontalPos = position; });
}

TLDATA_IMPLEMENT_DBCLASS(THighlighter, TAnnotation)

THighlighter::THighlighter() {}
THighlighter::~THighlighter() noexcept(false) {}

int THighlighter::getIndexBegin() {
  return guarded(0, [&] { return m_indexBegin; });
}

// Begin and end are stored apart and never compared: begin 9 with end 4 is kept as given.
void THighlighter::setIndexBegin(int index) {
  guarded([&] { m_indexBegin = index; });
}

int THighlighter::getIndexEnd() {
  return guarded(0, [&] { return m_indexEnd; });
}

void THighlighter::setIndexEnd(int index) {
  guarded([&] { m_indexEnd = index; });
}

TLDATA_IMPLEMENT_DBCLASS(TSticker, TAnnotation)

TSticker::TSticker() {}
TSticker::~TSticker() noexcept(false) {}

void TSticker::setPosition(int x, int y) {
  guarded([&] {
    m_x = x;
    m_y = y;
  });
}

void TSticker::setSize(int width, int height) {
  guarded([&] {
    m_width = width;
    m_height = height;
  });
}

TPoint TSticker::getPosition() {
  return guarded(TPoint(), [&] { return TPoint(m_x, m_y); });
}

TPoint TSticker::getSize() {
  return guarded(TPoint(), [&] { return TPoint(m_width, m_height); });
}

TLDATA_IMPLEMENT_DBCLASS(TKeywordsSticker, TSticker)

TKeywordsSticker::TKeywordsSticker() { m_keywords = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TKeywordsSticker::~TKeywordsSticker() noexcept(false) {
  guarded([&] { tldata::destroyOwned(m_keywords); });
}

TDBPtrArrayIterator* TKeywordsSticker::getKeywords() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_keywords); });
}

void TKeywordsSticker::addKeyword(TKeyword* keyword) {
  guarded([&] { tldata::addOnce(m_keywords, keyword); });
}

void TKeywordsSticker::removeKeyword(TKeyword* keyword) {
  guarded([&] {
    // An object made with the TDBProbeTag constructor has no list, so m_keywords can be null.
    if (keyword && m_keywords) m_keywords->remove(keyword);
  });
}

TLDATA_IMPLEMENT_DBCLASS(TKeyword, TDBObject)

TKeyword::TKeyword() {}
TKeyword::~TKeyword() noexcept(false) {}

CString TKeyword::getKeyword() {
  return guarded(CString(), [&] { return m_keyword.getText(); });
}

void TKeyword::setKeyword(CString keyword) {
  guarded([&] { m_keyword = keyword; });
}

TLDATA_IMPLEMENT_DBCLASS(TAnnotationsBag, TDBObject)

TAnnotationsBag::TAnnotationsBag() { m_annotations = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBPtrArray); }

TAnnotationsBag::~TAnnotationsBag() noexcept(false) {
  guarded([&] { tldata::destroyOwned(m_annotations); });
}

TDBPtrArrayIterator* TAnnotationsBag::getAnnotations() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_annotations); });
}

std::vector<void*> TAnnotationsBag::listAnnotations() {
  std::vector<void*> listed;
  guarded([&] {
    if (!m_annotations) return;
    const int count = m_annotations->GetSize();
    // Copies the pointers, so later adds and removals do not alter the result; each pointer is
    // good only as long as its annotation lives.
    listed.assign(m_annotations->GetData(), m_annotations->GetData() + count);
  });
  return listed;
}

int TAnnotationsBag::getAnnotationCount() {
  // 0 stands for an empty bag, a missing list and a failed read alike.
  return guarded(0, [&] { return m_annotations ? m_annotations->getSize() : 0; });
}

void TAnnotationsBag::addAnnotation(TAnnotation* annotation) {
  guarded([&] { tldata::addOnce(m_annotations, annotation); });
}

void TAnnotationsBag::removeAnnotation(TAnnotation* annotation) {
  guarded([&] {
    if (annotation && m_annotations) m_annotations->remove(annotation);
  });
}
