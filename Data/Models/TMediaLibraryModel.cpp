// TMediaLibraryModel: the library's two shelves, its system books found by key, and its destruction with its root.
#include "Data/Models/TMediaLibraryModel.h"

#include "Data/Models/RelatedModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMedium.h"

// Wraps the persistent library object and hands out models of its two shelves and of the books
// filed under fixed keys on the system shelf. Each getter passes readModel a lambda that picks the
// persistent object, so the choice is made inside the guarded read. Destruction uses the same
// getters first, because it needs the shelf models in hand before it changes the library's own
// references to them.
TLDATA_IMPLEMENT_MODEL_CLASS(TMediaLibraryModel, TGenericContainerModel, T_MEDIA_LIBRARY_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TMediaLibraryModel, TMediaLibrary, T_MEDIA_LIBRARY_MODEL_NAME);

namespace {

constexpr char kLibraryRoot[] = "MediaLibrary Root";

// The system shelf's keys by kind.
constexpr const char* kSystemBookKeys[] = {tldata::kPreferenceBook, tldata::kCatalogBook, tldata::kSurfBook,
                                           "Help Book"};

}  // namespace

TMediaLibraryModel::TMediaLibraryModel(TMediaLibrary* library) : TGenericContainerModel(library) {}

TMediaLibrary* TMediaLibraryModel::getDBMediaLibrary() { return static_cast<TMediaLibrary*>(dbObject()); }

TMediaShelfModel* TMediaLibraryModel::getSystemShelf() {
  return tldata::readModel<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME,
                                             [&] { return getDBMediaLibrary()->getSystemShelf(); });
}

TMediaShelfModel* TMediaLibraryModel::getUserShelf() {
  return tldata::readModel<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME, [&] { return getDBMediaLibrary()->getUserShelf(); });
}

TMediumModel* TMediaLibraryModel::getSystemBook(int kind) {
  // Guards the index into kSystemBookKeys: kind 3 reads "Help Book", while -1 or 4 gives null
  // before the array is touched.
  if (kind < PREFERENCE_BOOK || kind > HELP_BOOK) return nullptr;
  return tldata::readModel<TMediumModel>(T_MEDIUM_MODEL_NAME, [&]() -> TMedium* {
    TMediaShelf* shelf = getDBMediaLibrary()->getSystemShelf();
    return shelf ? shelf->findMediumByKey(kSystemBookKeys[kind]) : nullptr;
  });
}

int TMediaLibraryModel::destroy() {
  // Fetched before forgetShelves, since both getters read the shelves from the library itself.
  TMediaShelfModel* shelves[] = {getUserShelf(), getSystemShelf()};
  tldata::updateGuarded([&] { getDBMediaLibrary()->forgetShelves(); });
  for (TMediaShelfModel* shelf : shelves) {
    if (!shelf) continue;
    shelf->destroy();
    // Gives back the reference that the getter returned for this array.
    shelf->release();
  }
  tldata::destroyRootHolding(kLibraryRoot, getDBObject());
  return TGenericContainerModel::destroy();
}
