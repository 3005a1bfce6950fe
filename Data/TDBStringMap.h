// What the two persistent text-keyed maps share: entry positions checked against the live map, and its live iterators.
#pragma once
#include "Data/FaultScope.h"
#include "Engine/Mfc/VLTMap.h"

#include <type_traits>

namespace tldata {

// Map is CVLTMapStringToPtr or CVLTMapStringToString. A position is the entry itself;
// an iterator keeps the key of the entry it stands on and finds that entry again at every
// step, so an entry removed under it ends the walk instead of being read after release.
template <class Map, class Value>
class StringMapWrapper : public Map {
 public:
  using ValueType = Value;

  explicit StringMapWrapper(int blockSize) : Map(blockSize) {}

  // The first entry in the map's order, null when the map is empty.
  POSITION firstEntry() const { return reinterpret_cast<POSITION>(this->FirstFrom(0)); }
  // The entry of key now, null when the key is gone.
  POSITION entryOf(const CString& key) const {
    UINT bucket;
    return reinterpret_cast<POSITION>(this->GetAssocAt(key, bucket));
  }
  // Reads the entry at entry (either out may be null); answers the following entry.
  POSITION readEntry(POSITION entry, CString* key, Value* value) const {
    auto* a = reinterpret_cast<decltype(this->FirstFrom(0))>(entry);
    if (key) *key = static_cast<LPCSTR>(a->key);
    if (value) *value = ValueOf(a->value);
    return reinterpret_cast<POSITION>(a->pNext ? a->pNext : this->FirstFrom(a->nHashValue + 1));
  }

  // An empty key is refused: nothing is stored and every answer is the empty value.
  Value findValue(const CString& key) const {
    Value value{};
    if (!key.IsEmpty()) this->Lookup(key, value);
    return value;
  }
  // The value stored before, empty when none.
  Value storeValue(const CString& key, const Value& value) {
    Value old{};
    if (key.IsEmpty()) return old;
    this->Lookup(key, old);
    this->SetAt(key, ArgOf(value));
    return old;
  }
  // The removed value, empty when the key was absent.
  Value takeValue(const CString& key) {
    Value old{};
    if (key.IsEmpty() || !this->Lookup(key, old)) return Value{};
    this->RemoveKey(key);
    return old;
  }

 private:
  static void* ArgOf(void* value) { return value; }
  static LPCSTR ArgOf(const CString& value) { return value; }
  static void* ValueOf(void* value) { return value; }
  static CString ValueOf(const CVLTString& value) { return CString(static_cast<LPCSTR>(value)); }
};

// Keys (Keys true) or values of a wrapped map.
template <class Interface, class Wrapper, bool Keys, class Derived>
class MapIterator : public Interface {
  using Value = typename Wrapper::ValueType;
  using Element = std::conditional_t<Keys, CString, Value>;

 public:
  explicit MapIterator(Wrapper* map) : m_map(map) { reset(); }

  void reset() override {
    guarded([&] {
      m_entry = m_map->firstEntry();
      if (m_entry) m_map->readEntry(m_entry, &m_key, static_cast<Value*>(nullptr));
    });
  }
  // Steps over count entries; false without moving when the end comes first.
  bool skip(int count) override {
    return guarded(false, [&] {
      if (count < 0) return false;
      POSITION entry = current();
      CString key = m_key;
      for (int i = 0; i < count; ++i) {
        if (!entry) return false;
        entry = m_map->readEntry(entry, nullptr, static_cast<Value*>(nullptr));
        if (entry) m_map->readEntry(entry, &key, static_cast<Value*>(nullptr));
      }
      m_entry = entry;
      m_key = key;
      return true;
    });
  }
  bool hasMoreElements() override {
    return guarded(false, [&] { return current() != nullptr; });
  }
  Element nextElement() override {
    return guarded(Element(), [&]() -> Element {
      POSITION entry = current();
      if (!entry) return Element();
      CString key;
      Value value{};
      m_entry = m_map->readEntry(entry, &key, &value);
      if (m_entry) m_map->readEntry(m_entry, &m_key, static_cast<Value*>(nullptr));
      if constexpr (Keys)
        return key;
      else
        return value;
    });
  }
  // A clone starts from the first entry.
  Interface* clone() override { return new Derived(m_map); }

 private:
  POSITION current() {
    if (m_entry) m_entry = m_map->entryOf(m_key);
    return m_entry;
  }

  Wrapper* m_map;
  POSITION m_entry = nullptr;
  CString m_key;
};

}  // namespace tldata
