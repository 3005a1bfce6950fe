// TMediaLibrary: the root container, with its cases, its system shelf of system books and its user shelf.
#pragma once
#include "Data/TGenericContainer.h"

class TMediaShelf;

// The keys of the system books on the system shelf, in the shelf's order; each book's
// default property object holds BOOL "SystemBook" true.
namespace tldata {
inline constexpr const char kSurfBook[] = "Surf Book";
inline constexpr const char kCatalogBook[] = "Catalog Book";
inline constexpr const char kPreferenceBook[] = "Preference Book";
}  // namespace tldata

// Made once per library database, inside the caller's update transaction. It owns its two
// shelves, not the books on them.
class TMediaLibrary : public TGenericContainer {
  TLDATA_DECLARE_DBCLASS(TMediaLibrary)

 public:
  TMediaLibrary();
  explicit TMediaLibrary(TDBProbeTag tag) : TGenericContainer(tag) {}
  ~TMediaLibrary() noexcept(false) override;

  TMediaShelf* getSystemShelf();
  TMediaShelf* getUserShelf();
  // The library lets its two shelves go without destroying them: whoever destroys them takes
  // them over first, so that the library never destroys a shelf a second time.
  void forgetShelves();

 private:
  friend struct TLDataLayouts;
  TMediaShelf* m_systemShelf = nullptr;
  TMediaShelf* m_userShelf = nullptr;
};
