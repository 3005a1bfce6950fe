// TMediaLibraryModel: the model of the library, the root container of cases with its system shelf, its user shelf and the system books by kind.
#pragma once
#include "Data/Models/TGenericContainerModel.h"

class TMediaLibrary;

// One per library database, held by the root "MediaLibrary Root". Models returned carry a
// reference for the caller.
class TMediaLibraryModel : public TGenericContainerModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediaLibraryModel)

 public:
  // Declared for the views; the library has no setter for its shelves, so neither is fired.
  static constexpr char T_SET_SYSTEM_SHELF_PROPERTY[] = "Set System Shelf";
  static constexpr char T_SET_USER_SHELF_PROPERTY[] = "Set User Shelf";

  // The kinds of getSystemBook.
  enum SystemBook { PREFERENCE_BOOK = 0, CATALOG_BOOK = 1, SURF_BOOK = 2, HELP_BOOK = 3 };

  explicit TMediaLibraryModel(TMediaLibrary* library);

  // Destroys the two shelves, then the root, then the cases and itself.
  int destroy() override;

  virtual TMediaShelfModel* getSystemShelf();
  virtual TMediaShelfModel* getUserShelf();
  // The medium the system shelf holds under the kind's key; null for another kind and when
  // the shelf holds none (no library holds a help book of its own).
  virtual TMediumModel* getSystemBook(int kind);

  TMediaLibrary* getDBMediaLibrary();
};
