// TPage and TDivider: the page's fields, its annotation list and its link to its content.
#include "Data/TPage.h"

#include <memory>

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/TChapter.h"
#include "Data/TContent.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

TLDATA_IMPLEMENT_DBCLASS(TPage, TDBObject)

TPage::TPage() {
  // Both defaults are skipped when no property object could be made.
  if (TPropertyObject* defaults = createDefaultProperty()) {
    defaults->putBool("Annotation_Visibility", true);
    defaults->putLong("Sub_Annotations_Count", 0);
  }
}

TPage::~TPage() noexcept(false) {
  // Destroys the list alone; the annotations it named remain.
  guarded([&] { tldata::destroyOwned(m_annotations); });
}

int TPage::reservedQuery(CString) { return 0; }

TBook* TPage::getBook() {
  return guarded<TBook*>(nullptr, [&] { return m_book; });
}

void TPage::setBook(TBook* book) {
  guarded([&] { m_book = book; });
}

TDBPtrArrayIterator* TPage::getPages() { return nullptr; }

TPageNumbering TPage::getNumber() { return TPageNumbering(storedNumber(), TPageNumbering::DECIMAL); }

int TPage::storedNumber() {
  return guarded(0, [&] { return m_number; });
}

void TPage::setNumber(int number) {
  guarded([&] { m_number = number; });
}

TChapter* TPage::getChapter() {
  return guarded<TChapter*>(nullptr, [&] { return m_chapter; });
}

void TPage::setChapter(TChapter* chapter) {
  guarded([&] { m_chapter = chapter; });
}

int TPage::getPosition() {
  // Walks the chapter's entries, counting from 1, and compares addresses: the third entry gives 3.
  // The chapter hands over a new iterator, which the unique_ptr deletes on each way out, and a
  // null iterator ends the loop at once with 0. Unlike the stored number, this place counts
  // entries of every kind.
  return guarded(0, [&] {
    TChapter* chapter = getChapter();
    if (!chapter) return 0;
    std::unique_ptr<TDBPtrArrayIterator> entries(chapter->getPages());
    for (int position = 1; entries && entries->hasMoreElements(); ++position)
      if (entries->nextElement() == this) return position;
    return 0;
  });
}

CString TPage::getTitle() {
  return guarded(CString(), [&] { return m_title.getText(); });
}

void TPage::setTitle(CString title) {
  guarded([&] { m_title = title; });
}

bool TPage::containsAnnotation(TAnnotation* annotation) {
  return guarded(false, [&] { return annotation && m_annotations && m_annotations->contains(annotation); });
}

void TPage::addAnnotation(TAnnotation* annotation) {
  guarded([&] {
    // The null check precedes listOf, so a null annotation does not cause an empty list to be
    // made.
    if (annotation) tldata::addOnce(tldata::listOf(this, m_annotations), annotation);
  });
}

void TPage::removeAnnotation(TAnnotation* annotation) {
  guarded([&] {
    if (annotation && m_annotations) m_annotations->remove(annotation);
  });
}

TDBPtrArrayIterator* TPage::getAnnotations() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_annotations); });
}

int TPage::getAnnotationCount() {
  // A page that has not been given an annotation has no list yet and counts 0.
  return guarded(0, [&] { return m_annotations ? m_annotations->getSize() : 0; });
}

TContent* TPage::getContent() {
  return guarded<TContent*>(nullptr, [&] { return m_content; });
}

void TPage::setContent(TContent* content) {
  guarded([&] {
    // Without this check the same content would drop the page and take it in again.
    if (content == m_content) return;
    // The old content lets go while m_content still names it, and the field changes before the new
    // content takes the page. Null only unlinks.
    if (m_content) m_content->removePage(this);
    m_content = content;
    if (content) content->addPage(this);
  });
}

TLDATA_IMPLEMENT_DBCLASS(TDivider, TPage)

TDivider::TDivider() {}
TDivider::~TDivider() noexcept(false) {}

DWORD TDivider::getColor() {
  return guarded<DWORD>(0, [&] { return m_color; });
}

void TDivider::setColor(DWORD color) {
  guarded([&] { m_color = color; });
}
