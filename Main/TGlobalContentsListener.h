// TGlobalContentsListener: the program-wide listener of the contents bag, and the main program's password prompt.
#pragma once
#include <atomic>

#include "Data/Models/IModelSecuritySink.h"
#include "Os/Utils/TPropertyChangeSupport.h"

// Removes a content's cached copies from the "Network" and "Filter" caches when the content leaves the bag.
class TGlobalContentsListener : public TPropertyChangeListener {
 public:
  void propertyChange(TPropertyChangeEvent* event) override;
};

// The password prompt the context asks for a read-protected book, until the main-window library gives
// its dialog: no password can be typed here, so a book is answered with Cancel, never with an empty text
// the context would check and then ask for again.
class TMainPasswordPrompt final : public IModelSecuritySink {
 public:
  virtual ~TMainPasswordPrompt() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_count; }
  STDMETHODIMP_(ULONG) Release() override;
  // E_FAIL without an out pointer or for a model that is not a book; S_FALSE (cancelled) for a book.
  STDMETHODIMP PasswordDialog(LONG_PTR model, BSTR* password) override;

 private:
  std::atomic<ULONG> m_count{1};
};
