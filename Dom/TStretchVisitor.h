// Stretching: the factor that shrinks a page into its view, and the visitor that scales each element by it.
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Mfc/CString.h"

// Below 1 when the page's content (its scroll width and a margin) is wider than width (0: the body's own);
// never below 0.2.
float ComputeStretchFactor(IHTMLDocument2* document, long width);
// Each run of digits not followed by "%" times the factor, truncated; everything else as it stands.
CString ScaleLengthList(const CString& text, float factor);
// Scales one element by the VT_R4 factor: E_INVALIDARG for another type, S_FALSE for 0.
HRESULT ScaleElement(IHTMLElement* element, const VARIANT& factor);

class TStretchVisitor : public CComObjectRootEx<CComMultiThreadModel>, public IDomElementVisitor {
 public:
  BEGIN_COM_MAP(TStretchVisitor)
    COM_INTERFACE_ENTRY(IDomElementVisitor)
  END_COM_MAP()

  void SetCallback(IDomContinueCallback* callback) { m_callback = callback; }

  STDMETHOD(VisitDocument)(IHTMLDocument2* document, VARIANT param) override;
  STDMETHOD(VisitFrame)(IHTMLWindow2* frame, long phase, VARIANT param) override;
  STDMETHOD(VisitFrameset)(IHTMLDocument2* document, long phase, VARIANT param) override;

 private:
  CComPtr<IDomContinueCallback> m_callback;
};
