// The wizard factory and the library object. The book wizards and the library manager that would
// do their work belong to other parts of the program, which are not in this library yet: until
// then both operations answer E_NOTIMPL (after their argument checks), never a made-up object.
#include "Interface/Main/TWizardFactory.h"

STDMETHODIMP TWizardFactory::CreateWizard(REFIID, void** wizard) {
  if (!wizard) return E_POINTER;
  *wizard = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TLibraryGUI::createBook(LONG, LONG, LONG, LONG_PTR* book) {
  if (!book) return E_INVALIDARG;
  *book = 0;
  return E_NOTIMPL;
}
