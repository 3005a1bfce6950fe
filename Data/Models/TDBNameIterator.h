// TDBNameIterator: names of a persistent collection, each step in a transaction of the library database of its own.
#pragma once
#include <vector>

#include "Collections/TIterator.h"

// Owns the inner iterator (the key iterator of a property map or of a property object's
// fields). Without one every step answers false, empty text or null.
class TDBNameIterator : public TStringIterator {
 public:
  explicit TDBNameIterator(TStringIterator* inner) : m_inner(inner) {}
  ~TDBNameIterator() override;
  TDBNameIterator(const TDBNameIterator&) = delete;
  TDBNameIterator& operator=(const TDBNameIterator&) = delete;

  void reset() override;
  bool skip(int count) override;
  bool hasMoreElements() override;
  CString nextElement() override;
  // A new iterator around a clone of the inner one; null without an inner iterator.
  TDBNameIterator* clone() override;

 private:
  TStringIterator* m_inner;
};

namespace tldata {
// Every name an iterator yields, taken before anything is removed under it; deletes the
// iterator (null gives none).
std::vector<CString> takeNames(TStringIterator* names);
}  // namespace tldata
