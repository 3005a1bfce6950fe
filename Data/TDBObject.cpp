// TDBObject: the property map, the kind test, the creation and destruction helpers and the live-object test.
#include "Data/TDBObject.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

#include "Data/DBCreate.h"
#include "Data/FaultScope.h"
#include "Data/TDBManager.h"
#include "Data/TDBErrors.h"
#include "Data/TDBStringToPtrHashTable.h"
#include "Data/TPropertyObject.h"
#include "Data/Utils/TGlobalsDB.h"

using tldata::guarded;

const CString TDBObject::className("TDBObject");

// The map stays null until createDefaultProperty or putProperty needs it, so every other method
// has to allow for its absence.
TDBObject::TDBObject() : m_properties(nullptr) {}

TDBObject::~TDBObject() noexcept(false) {
  guarded([&] {
    if (m_properties) DB_DESTROY_OBJECT(m_properties);
    m_properties = nullptr;
  });
}

void TDBObject::operator delete(void* storage) { dbFree(storage); }

// This ends the chain of kind tests: each derived class tries its own name and then asks its base.
// A TContent asked for "TDispatchNodeRef" fails on "TContent" and matches one step up.
bool TDBObject::isKindOf(CString name) { return name == className; }

CString TDBObject::getClassName() { return className; }

namespace {

// Reading the map asks the library database's manager to touch it first: for writing
// when the thread's innermost level updates, for reading otherwise.
void touchForReading(const void* map) {
  // Without a manager the touch is left out and the caller goes on to read the map.
  if (TDBManager* manager = TGlobalsDB::getLibraryDBManager()) manager->touch(map);
}

}  // namespace

TStringIterator* TDBObject::getPropertyNames() {
  return guarded<TStringIterator*>(nullptr, [&]() -> TStringIterator* {
    if (!m_properties) return nullptr;
    touchForReading(m_properties);
    return m_properties->createKeysIterator();
  });
}

TPropertyObject* TDBObject::createDefaultProperty() {
  return guarded<TPropertyObject*>(nullptr, [&]() -> TPropertyObject* {
    if (!m_properties) m_properties = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToPtrHashTable);
    if (!m_properties) return nullptr;
    // The lookup comes before the creation, so repeated calls return the same object and settings
    // already stored in it are kept.
    if (auto* found = static_cast<TPropertyObject*>(m_properties->lookup(kDefaultProperty))) return found;
    auto* made = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TPropertyObject);
    if (made) m_properties->setAt(kDefaultProperty, made);
    return made;
  });
}

TPropertyObject* TDBObject::getProperty(CString name) {
  return guarded<TPropertyObject*>(nullptr, [&]() -> TPropertyObject* {
    if (!m_properties) return nullptr;
    touchForReading(m_properties);
    return static_cast<TPropertyObject*>(m_properties->lookup(name));
  });
}

void TDBObject::putProperty(CString name, TPropertyObject* property) {
  guarded([&] {
    // An empty name is refused before the map is created, so such a call leaves the object
    // unchanged.
    if (name.IsEmpty()) return;
    if (!m_properties) m_properties = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TDBStringToPtrHashTable);
    if (m_properties) m_properties->setAt(name, property);
  });
}

void TDBObject::removeProperty(CString name) {
  guarded([&] {
    if (m_properties) m_properties->removeKey(name);
  });
}

// ---- creation and destruction failures ----

void tldata::throwCreationFailure(const vl_vlt::vl_err& error) {
  // The exception is thrown as a pointer, so a handler must catch TException* and not a reference.
  throw makeDBException(error, DB_ERR_GENERIC, DB_CREATE_OBJECT_ERROR_TEXT);
}

void tldata::throwDestructionFailure(const vl_vlt::vl_err& error) {
  throw makeDBException(error, DB_ERR_GENERIC, DB_DESTROY_OBJECT_ERROR_TEXT);
}

// ---- the live-object test ----

namespace {

struct ImageBounds {
  uintptr_t low = 0, high = 0;  // empty while they cannot be found
};

// The span of the loadable segments of the image that holds this function.
ImageBounds findImageBounds() {
  Dl_info info{};
  // Looking up this function's own address finds the image that contains it, whether that is a
  // shared library or the executable. On failure the bounds stay empty and isLiveDBObject answers
  // false for every pointer.
  if (!dladdr(reinterpret_cast<void*>(&findImageBounds), &info) || !info.dli_fbase) return {};
  struct Search {
    uintptr_t base;
    ImageBounds bounds;
  } search{reinterpret_cast<uintptr_t>(info.dli_fbase), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* image, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        uintptr_t low = UINTPTR_MAX, high = 0;
        for (int i = 0; i < image->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = image->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          // dlpi_addr is the load offset added to each segment's address. With offset 0x10000 and
          // segments at 0x0 (size 0x5000) and 0x6000 (size 0x1000), low is 0x10000 and high is
          // 0x17000, one past the last byte.
          low = std::min<uintptr_t>(low, image->dlpi_addr + segment.p_vaddr);
          high = std::max<uintptr_t>(high, image->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        }
        // Returning 0 moves on to the next image and 1 stops the walk. An image without loadable
        // segments keeps low at UINTPTR_MAX and is passed over.
        if (low > s->base || s->base >= high) return 0;
        s->bounds = {low, high};
        return 1;
      },
      &search);
  return search.bounds;
}

constexpr uintptr_t kFreedFill = 0xBABABABABABABABAull;

}  // namespace

bool isLiveDBObject(const void* pointer) {
  // The bounds are worked out on the first call and then kept, as an image does not move while it
  // is loaded.
  static const ImageBounds bounds = findImageBounds();
  if (!pointer || bounds.high == 0) return false;
  return guarded(false, [&] {
    uintptr_t classPointer = 0;
    // The first word is copied out as plain bytes, with no virtual call, because the storage may
    // no longer hold an object. The read is inside guarded so that a failing one counts as not
    // live.
    std::memcpy(&classPointer, pointer, sizeof classPointer);
    return classPointer != kFreedFill && classPointer > bounds.low && classPointer < bounds.high;
  });
}
