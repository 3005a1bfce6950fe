// TMediaLibrary: its two shelves and the three system books made with it.
#include "Data/TMediaLibrary.h"

#include "Data/FaultScope.h"
#include "Data/LibraryLists.h"
#include "Data/TBook.h"
#include "Data/TPropertyObject.h"

using tldata::guarded;

TLDATA_IMPLEMENT_DBCLASS(TMediaLibrary, TGenericContainer)

TMediaLibrary::TMediaLibrary() {
  guarded([&] {
    // The system shelf has to exist before the loop, which puts the three books on it in the order
    // of the keys.
    m_systemShelf = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TMediaShelf);
    for (const char* key : {tldata::kSurfBook, tldata::kCatalogBook, tldata::kPreferenceBook}) {
      auto* book = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TBook);
      m_systemShelf->addMedium(book, key);
      // The mark goes into the book's default property object, and a book that yields none is left
      // unmarked.
      if (TPropertyObject* defaults = book->createDefaultProperty()) defaults->putBool("SystemBook", true);
    }
    m_userShelf = DB_CREATE_OBJECT_IN_SAME_DB_AS(this, TMediaShelf);
  });
}

TMediaLibrary::~TMediaLibrary() noexcept(false) {
  // Only the shelves are destroyed, not the system books made in the constructor. After
  // forgetShelves both fields are null.
  guarded([&] {
    tldata::destroyOwned(m_systemShelf);
    tldata::destroyOwned(m_userShelf);
  });
}

TMediaShelf* TMediaLibrary::getSystemShelf() {
  return guarded<TMediaShelf*>(nullptr, [&] { return m_systemShelf; });
}

TMediaShelf* TMediaLibrary::getUserShelf() {
  return guarded<TMediaShelf*>(nullptr, [&] { return m_userShelf; });
}

void TMediaLibrary::forgetShelves() {
  // Clears the fields only; the shelves themselves live on.
  guarded([&] {
    m_systemShelf = nullptr;
    m_userShelf = nullptr;
  });
}
