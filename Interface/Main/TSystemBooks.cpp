// The system books of the library, found through the library model.
#include "Interface/Main/TSystemBooks.h"

#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"

// Finds the library's system books by kind, and the kind of a given book by asking for them in
// turn. A missing library, a missing medium or one that is no book all give a null pointer.
TModelPtr<TBookModel> GetSystemBook(int kind) {
  TModelPtr<TBookModel> book;
  TModelPtr<TMediaLibraryModel> library;
  if (!TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false) || !library) return book;
  TMediumModel* medium = library->getSystemBook(kind);
  if (!medium) return book;
  if (medium->isKindOf(T_BOOK_MODEL_NAME)) book = static_cast<TBookModel*>(medium);
  medium->release();
  return book;
}

int GetSystemBookKind(TBookModel* book) {
  if (!book) return -1;
  // Each round looks the book up afresh; the first match wins.
  for (int kind = TMediaLibraryModel::PREFERENCE_BOOK; kind <= TMediaLibraryModel::HELP_BOOK; ++kind)
    if (GetSystemBook(kind) == book) return kind;
  return -1;
}
