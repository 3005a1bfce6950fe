// TDBNameIterator: each step of the inner name iterator inside its own nesting level.
#include "Data/Models/TDBNameIterator.h"

#include <memory>

#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"

using tldata::guarded;

// Wraps another name iterator so that each step runs in its own transaction level and through
// guarded(), which is given a neutral answer where the step returns a value. The wrapper owns the
// inner iterator and deletes it here. takeNames drains any such iterator into a vector, so callers
// can change the collection afterwards.
TDBNameIterator::~TDBNameIterator() {
  guarded([&] { delete m_inner; });
}

void TDBNameIterator::reset() {
  if (!m_inner) return;
  tldata::ReadTransaction level;
  guarded([&] { m_inner->reset(); });
}

bool TDBNameIterator::skip(int count) {
  if (!m_inner) return false;
  tldata::ReadTransaction level;
  return guarded(false, [&] { return m_inner->skip(count); });
}

bool TDBNameIterator::hasMoreElements() {
  if (!m_inner) return false;
  tldata::ReadTransaction level;
  return guarded(false, [&] { return m_inner->hasMoreElements(); });
}

CString TDBNameIterator::nextElement() {
  if (!m_inner) return CString();
  // Fetching a name opens an update level, while the other steps open read levels.
  tldata::UpdateTransaction level;
  return guarded(CString(), [&] { return m_inner->nextElement(); });
}

TDBNameIterator* TDBNameIterator::clone() {
  if (!m_inner) return nullptr;
  tldata::ReadTransaction level;
  TStringIterator* copy = guarded<TStringIterator*>(nullptr, [&] { return m_inner->clone(); });
  return copy ? new TDBNameIterator(copy) : nullptr;
}

std::vector<CString> tldata::takeNames(TStringIterator* names) {
  std::vector<CString> all;
  // Takes ownership before the first step, so the iterator is deleted even if copying a name
  // throws.
  std::unique_ptr<TStringIterator> owned(names);
  if (!owned) return all;
  while (owned->hasMoreElements()) all.push_back(owned->nextElement());
  return all;
}
