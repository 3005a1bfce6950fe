// The wizard factory and the library object.
#include "Interface/Main/TWizardFactory.h"

#include "Interface/Main/TBookWizard.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Modes/TLibraryManager.h"

// Creates the book wizard on request, and new books that are put on a library shelf. CreateWizard
// answers one interface and leaves the output unwritten for others. createBook makes the book,
// lets place look for a shelf, then hands out a reference or destroys the book before committing.
// The result code and the placed flag are separate: S_OK with a zero output means that no shelf
// took the book.
STDMETHODIMP TWizardFactory::CreateWizard(IID riid, void** wizard) {
  if (riid != IID_IBookWizard) return S_FALSE;
  if (!wizard) return E_POINTER;
  CComObject<TBookWizard>* made = nullptr;
  if (FAILED(CComObject<TBookWizard>::CreateInstance(&made)) || !made) return E_OUTOFMEMORY;
  // CreateInstance returns an object with a count of zero; this reference is the caller's.
  made->AddRef();
  *wizard = static_cast<IBookWizard*>(made);
  return S_OK;
}

namespace {

template <class M>
TModelPtr<M> containerAt(TGenericContainerModel* parent, int index) {
  TModelPtr<M> child;
  // Attach adopts the returned pointer without adding a reference. The cast is unchecked, so M
  // must match what that level holds; a null parent gives a null child, which lets lookups be
  // chained.
  if (parent) child.Attach(static_cast<M*>(parent->getContainerAt(index)));
  return child;
}

// Where the indexes ask: -1 for either lets the library choose. Only an explicit case and shelf
// without room is a failure.
HRESULT place(TMediaLibraryModel* library, TBookModel* book, LONG caseIndex, LONG shelfIndex, bool& placed) {
  placed = false;
  if (caseIndex < 0 && shelfIndex < 0) {
    placed = TLibraryManager::placeBook(TContextModel::gContext, book, false) != -1;
    return S_OK;
  }
  // Case -1 with shelf 2 tries shelf 2 of case 0, then of case 1, and stops at the first that
  // takes the book.
  if (caseIndex < 0) {
    for (int i = 0; !placed && i < library->getContainerCount(); ++i) {
      TModelPtr<TGenericContainerModel> bookCase = containerAt<TGenericContainerModel>(library, i);
      TModelPtr<TMediaContainerModel> shelf = containerAt<TMediaContainerModel>(bookCase, shelfIndex);
      placed = shelf && TLibraryManager::placeBookOnShelf(shelf, book);
    }
    return S_OK;
  }
  TModelPtr<TMediaCaseModel> bookCase = containerAt<TMediaCaseModel>(library, caseIndex);
  if (shelfIndex < 0) {
    placed = bookCase && TLibraryManager::placeBookInCase(bookCase, book);
    return S_OK;
  }
  TModelPtr<TMediaContainerModel> shelf = containerAt<TMediaContainerModel>(bookCase, shelfIndex);
  placed = shelf && TLibraryManager::placeBookOnShelf(shelf, book);
  // A missing case or shelf ends here as a null pointer, with the same E_FAIL as a shelf that
  // refuses the book.
  return placed ? S_OK : E_FAIL;
}

}  // namespace

STDMETHODIMP TLibraryGUI::createBook(LONG style, LONG caseIndex, LONG shelfIndex, LONG_PTR* out) {
  if (!out) return E_INVALIDARG;
  *out = 0;
  tldata::UpdateTransaction transaction;
  TModelPtr<TBookModel> book;
  TModelPtr<TMediaLibraryModel> library;
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, false) || !book) return E_FAIL;
  book->setBookStyle(style, false);
  if (!TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false) || !library) {
    // The book already exists at this point, so its removal is committed before the error is
    // returned.
    book->destroy();
    transaction.commit();
    return E_FAIL;
  }
  bool placed = false;
  const HRESULT result = place(library, book, caseIndex, shelfIndex, placed);
  // A book that found no place would stay in the library where nothing shows it.
  if (placed) {
    // The local pointer drops its own reference on return; this extra one passes to the caller,
    // who must release it.
    book->addRef();
    *out = reinterpret_cast<LONG_PTR>(static_cast<TBookModel*>(book));
  } else {
    book->destroy();
  }
  transaction.commit();
  return result;
}
