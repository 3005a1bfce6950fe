// The depth-first walk of a page and every entry below it, in the order of a book's flat list.
#pragma once
#include <memory>

#include "Data/TDBPtrArray.h"
#include "Data/TPage.h"

namespace tldata {

// Visits the page and, depth first, every entry below it, until visit answers false; a null
// entry is skipped, as TBook::addPage skips it. Whether the walk went to its end. Reads the
// persistent objects: the caller's fault-handler scope covers them.
template <class Visit>
bool walkPageTree(TPage* page, Visit& visit) {
  if (!page) return true;
  if (!visit(page)) return false;
  std::unique_ptr<TDBPtrArrayIterator> entries(page->getPages());
  while (entries && entries->hasMoreElements())
    if (!walkPageTree(static_cast<TPage*>(entries->nextElement()), visit)) return false;
  return true;
}

// How many entries the flat list gives page: itself and everything below it.
inline int pageTreeSize(TPage* page) {
  int size = 0;
  auto count = [&](TPage*) {
    ++size;
    return true;
  };
  walkPageTree(page, count);
  return size;
}

}  // namespace tldata
