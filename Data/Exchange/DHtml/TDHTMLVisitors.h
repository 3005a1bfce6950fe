// TDHTMLDocumentVisitor and TDHTMLSaveVisitor: the export's adaptors of TLDom's frame walk and document save.
#pragma once
#include "Dom/TLDom.h"
#include "Platform/Mfc/CString.h"

typedef void (*TDHTMLDocumentCallback)(IHTMLDocument2* document, void* userData);
// Gives the text to write after the HEAD element's end tag.
typedef void (*TDHTMLTextProducer)(CString& text, void* first, void* second);

// The walk's user value points to this record (a VARIANT of VT_I8, or VT_I4 when the address fits).
struct TDHTMLDocumentVisitRecord {
  TDHTMLDocumentCallback callback = nullptr;
  void* userData = nullptr;
};

// The save's user value points to this record: text is written right after "<HEAD …>", the
// producer's text right after "</HEAD>".
struct TDHTMLSaveVisitRecord {
  CString text;
  void* first = nullptr;
  TDHTMLTextProducer producer = nullptr;
  void* second = nullptr;
};

namespace tlshare {
// The record address a user value carries; null for any other VARIANT.
void* recordOfParam(const VARIANT& param);
VARIANT paramOfRecord(const void* record);
}  // namespace tlshare

// Hands each document to the record's callback: a frameless document when it is visited, a
// frameset document when it is left (after its frames).
class TDHTMLDocumentVisitor final : public IDomElementVisitor {
 public:
  // A new visitor with one reference for the caller.
  static TDHTMLDocumentVisitor* create() { return new TDHTMLDocumentVisitor; }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP VisitDocument(IHTMLDocument2* document, VARIANT param) override;
  STDMETHODIMP VisitFrame(IHTMLWindow2* frame, long phase, VARIANT param) override;
  STDMETHODIMP VisitFrameset(IHTMLDocument2* document, long phase, VARIANT param) override;

 private:
  TDHTMLDocumentVisitor() = default;
  ~TDHTMLDocumentVisitor() = default;
  ULONG references = 1;
};

// Writes the record's texts into the HTML being saved.
class TDHTMLSaveVisitor final : public IDomFrameVisitor {
 public:
  static TDHTMLSaveVisitor* create() { return new TDHTMLSaveVisitor; }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP WriteHeadPart(IHTMLElement* head, long phase, ISequentialStream* out, VARIANT param) override;
  // Not used by the export: the frame keeps its own src.
  STDMETHODIMP GetFrameSrc(IHTMLElement* frame, BSTR* src, VARIANT param) override;

 private:
  TDHTMLSaveVisitor() = default;
  ~TDHTMLSaveVisitor() = default;
  ULONG references = 1;
};
