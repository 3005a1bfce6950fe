// TContent's lists kept in step on both sides, and TContentsBag's table of contents by URL.
#include "Data/TContent.h"

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/TDBStringToPtrHashTable.h"

using tldata::guarded;

namespace {

// The first entry that is element, taken out; false when there is none or no list.
bool removeFirst(TDBPtrArray* list, void* element) {
  // No list exists until the first add, so a removal before that finds nothing to do.
  if (!list) return false;
  const int index = list->find(element, 0);
  // The -1 test keeps a failed search away from removeAt. One removal is enough because the lists
  // are filled through addOnce.
  return index != -1 && list->removeAt(index);
}

}  // namespace

TLDATA_IMPLEMENT_DBCLASS(TContent, TDispatchNodeRef)

TContent::TContent() {}

TContent::~TContent() noexcept(false) {
  guarded([&] {
    // Only the list objects go. Nothing here takes this content out of the lists that other
    // contents keep, so their links to it stay as they are.
    tldata::destroyOwned(m_pages);
    tldata::destroyOwned(m_superContents);
    tldata::destroyOwned(m_subContents);
  });
}

CString TContent::getUrl() {
  return guarded(CString(), [&] { return m_url.getText(); });
}

void TContent::setUrl(CString url) {
  guarded([&] { m_url = url; });
}

CString TContent::getMime() {
  return guarded(CString(), [&] { return m_mime.getText(); });
}

void TContent::setMime(CString mime) {
  guarded([&] { m_mime = mime; });
}

void TContent::addPage(TPage* page) {
  guarded([&] { tldata::addOnce(tldata::listOf(this, m_pages), page); });
}

void TContent::removePage(TPage* page) {
  guarded([&] { removeFirst(m_pages, page); });
}

TDBPtrArrayIterator* TContent::getPages() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_pages); });
}

bool TContent::addSubContent(TContent* content) {
  return guarded(false, [&] {
    // addOnce refuses null and a content already listed, so leaving here keeps the other side
    // unchanged and content is not null below. For example, the second of two A.addSubContent(B)
    // calls ends here, with B still listed once in A and A once in B.
    if (!tldata::addOnce(tldata::listOf(this, m_subContents), content)) return false;
    // The back link goes in only after this side has accepted the entry. addSuperContent edits
    // just its own list and does not call back, so the pair of calls cannot recurse.
    content->addSuperContent(this);
    return true;
  });
}

bool TContent::removeSubContent(TContent* content) {
  return guarded(false, [&] {
    if (!m_subContents) return false;
    const int index = m_subContents->find(content, 0);
    if (index == -1) return false;
    // content is used only once it has been found in the list, so an unlisted or null argument
    // never gets here. The call changes the other object's super list and not m_subContents, so
    // index still holds for the removal below.
    content->removeSuperContent(this);
    return m_subContents->removeAt(index);
  });
}

TDBPtrArrayIterator* TContent::getSubContents() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_subContents); });
}

void TContent::addSuperContent(TContent* content) {
  guarded([&] { tldata::addOnce(tldata::listOf(this, m_superContents), content); });
}

void TContent::removeSuperContent(TContent* content) {
  guarded([&] { removeFirst(m_superContents, content); });
}

TDBPtrArrayIterator* TContent::getSuperContents() {
  return guarded<TDBPtrArrayIterator*>(nullptr, [&] { return tldata::iterate(m_superContents); });
}

TLDATA_IMPLEMENT_DBCLASS(TContentsBag, TDBObject)

TContentsBag::TContentsBag() { m_contents = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToPtrHashTable); }

TContentsBag::~TContentsBag() noexcept(false) {
  guarded([&] { tldata::destroyOwned(m_contents); });
}

bool TContentsBag::addContent(TContent* content) {
  return guarded(false, [&] {
    if (!content || !m_contents) return false;
    // The URL is read once, so the key that is checked is also the key that is filed. A later
    // setUrl leaves the entry under the old key.
    const CString url = content->getUrl();
    if (m_contents->lookup(url)) return false;
    m_contents->setAt(url, content);
    return true;
  });
}

bool TContentsBag::removeContent(TContent* content) {
  return guarded(false, [&] {
    if (!content || !m_contents) return false;
    // The match is by URL and not by identity. If X was filed under "a" and Y also has the URL
    // "a", removing Y takes X out and returns true.
    return m_contents->removeKey(content->getUrl()) != nullptr;
  });
}

TContent* TContentsBag::findContent(CString url) {
  return guarded<TContent*>(nullptr, [&]() -> TContent* {
    if (!m_contents) return nullptr;
    return static_cast<TContent*>(m_contents->lookup(url));
  });
}

bool TContentsBag::containsContent(TContent* content) {
  // The pointers are compared because a different content may hold the same URL. A content whose
  // URL changed after filing is looked up under the new one, so its old entry does not count.
  return guarded(false, [&] { return content && findContent(content->getUrl()) == content; });
}

TDBStringToPtrValueIterator* TContentsBag::getContents() {
  return guarded<TDBStringToPtrValueIterator*>(nullptr, [&]() -> TDBStringToPtrValueIterator* {
    // Callers have to test for null before walking, since a bag without a table gives no iterator
    // at all.
    if (!m_contents) return nullptr;
    return m_contents->createValuesIterator();
  });
}
