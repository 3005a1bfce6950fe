// TDHTMLDocumentVisitor and TDHTMLSaveVisitor: thin COM adaptors from TLDom's visitor calls to the export's functions.
#include "Data/Exchange/DHtml/TDHTMLVisitors.h"

#include <climits>
#include <cstdint>

namespace tlshare {

// Carries a record's address through TLDom's calls as a VARIANT and acts on it in the visitors.
// paramOfRecord packs the address and recordOfParam unpacks it, with null for other types, which
// the visitors take as nothing to do. The document visitor passes documents to the record's
// callback, and the save visitor writes the record's texts to the stream. Only the address
// travels, so the record must outlive the walk or save that uses it.
void* recordOfParam(const VARIANT& param) {
  if (param.vt == VT_I8) return reinterpret_cast<void*>(static_cast<intptr_t>(param.llVal));
  if (param.vt == VT_I4) return reinterpret_cast<void*>(static_cast<intptr_t>(param.lVal));
  return nullptr;
}

VARIANT paramOfRecord(const void* record) {
  VARIANT param;
  VariantInit(&param);
  const auto address = reinterpret_cast<intptr_t>(record);
  // The range is signed, and recordOfParam widens with the sign, so an address stored as VT_I4
  // comes back unchanged.
  if (address >= INT32_MIN && address <= INT32_MAX) {
    param.vt = VT_I4;
    param.lVal = static_cast<LONG>(address);
  } else {
    param.vt = VT_I8;
    param.llVal = static_cast<LONGLONG>(address);
  }
  return param;
}

}  // namespace tlshare

namespace {

// A missing record or callback still gives S_OK; only an element that is no document is an error.
// The reference is released right after the callback, so a callback that keeps the document must
// add its own.
HRESULT handOver(IHTMLDocument2* element, const VARIANT& param) {
  IHTMLDocument2* document = nullptr;
  if (!element || FAILED(element->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document))) ||
      !document)
    return E_INVALIDARG;
  auto* record = static_cast<TDHTMLDocumentVisitRecord*>(tlshare::recordOfParam(param));
  if (record && record->callback) record->callback(document, record->userData);
  document->Release();
  return S_OK;
}

void write(ISequentialStream* out, const CString& text) {
  if (!out || text.IsEmpty()) return;
  ULONG written = 0;
  out->Write(static_cast<LPCSTR>(text), ULONG(text.GetLength()), &written);
}

}  // namespace

STDMETHODIMP TDHTMLDocumentVisitor::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = riid == IID_IUnknown || riid == IID_IDomElementVisitor ? this : nullptr;
  if (!*object) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TDHTMLDocumentVisitor::AddRef() { return ++references; }

STDMETHODIMP_(ULONG) TDHTMLDocumentVisitor::Release() {
  // Kept in a local because the member is gone after delete this.
  const ULONG left = --references;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP TDHTMLDocumentVisitor::VisitDocument(IHTMLDocument2* document, VARIANT param) {
  return handOver(document, param);
}

STDMETHODIMP TDHTMLDocumentVisitor::VisitFrame(IHTMLWindow2*, long, VARIANT) { return S_OK; }

STDMETHODIMP TDHTMLDocumentVisitor::VisitFrameset(IHTMLDocument2* document, long phase, VARIANT param) {
  // Other phases are ignored, so the callback gets a frameset once, not at each phase.
  return phase == 2 ? handOver(document, param) : S_OK;
}

STDMETHODIMP TDHTMLSaveVisitor::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = riid == IID_IUnknown || riid == IID_IDomFrameVisitor ? this : nullptr;
  if (!*object) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TDHTMLSaveVisitor::AddRef() { return ++references; }

STDMETHODIMP_(ULONG) TDHTMLSaveVisitor::Release() {
  const ULONG left = --references;
  if (left == 0) delete this;
  return left;
}

// Phase 1 writes the fixed text and phase 3 the producer's. The producer is called only when both
// of its arguments are set; a null one means that no text is written.
STDMETHODIMP TDHTMLSaveVisitor::WriteHeadPart(IHTMLElement*, long phase, ISequentialStream* out, VARIANT param) {
  auto* record = static_cast<TDHTMLSaveVisitRecord*>(tlshare::recordOfParam(param));
  if (!record) return S_OK;
  if (phase == 1) {
    write(out, record->text);
  } else if (phase == 3 && record->producer && record->first && record->second) {
    CString produced;
    record->producer(produced, record->first, record->second);
    write(out, produced);
  }
  return S_OK;
}

STDMETHODIMP TDHTMLSaveVisitor::GetFrameSrc(IHTMLElement*, BSTR*, VARIANT) { return E_NOTIMPL; }
