// Resolving a link into a frame of a stored frameset: the walk's visitor that stores each enclosing frameset
// anew, and the save's visitor that points the target frame at the link.
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Mfc/CString.h"

// The document's address: its BASE href resolved against its location (extended form), else the location.
HRESULT DocumentBaseUrl(IHTMLDocument2* document, CString& url);

class TFrameTargetVisitor : public CComObjectRootEx<CComMultiThreadModel>, public IDomElementVisitor {
 public:
  BEGIN_COM_MAP(TFrameTargetVisitor)
    COM_INTERFACE_ENTRY(IDomElementVisitor)
  END_COM_MAP()

  // name null: the target document's address is given (or unknown, and nothing is found).
  void Setup(BSTR name, const CString& newFrameAddress, LONG newId, const CString& targetAddress);
  bool Stored() const { return m_state == 1; }

  STDMETHOD(VisitDocument)(IHTMLDocument2* document, VARIANT param) override;
  STDMETHOD(VisitFrame)(IHTMLWindow2* frame, long phase, VARIANT param) override;
  STDMETHOD(VisitFrameset)(IHTMLDocument2* document, long phase, VARIANT param) override;

 private:
  bool NameIs(BSTR name) const;
  HRESULT StoreFrameset(IHTMLDocument2* document);

  CComBSTR m_name;
  CString m_newFrame;
  LONG m_newId = 0;
  CString m_target;
  unsigned m_state : 2 = 0;
};

class TFrameSrcVisitor : public CComObjectRootEx<CComMultiThreadModel>, public IDomFrameVisitor {
 public:
  BEGIN_COM_MAP(TFrameSrcVisitor)
    COM_INTERFACE_ENTRY(IDomFrameVisitor)
  END_COM_MAP()

  void Setup(const CString& base, const CString& oldFrame, const CString& newFrame);
  bool Replaced() const { return m_replaced; }

  STDMETHOD(WriteHeadPart)(IHTMLElement* head, long phase, ISequentialStream* out, VARIANT param) override;
  STDMETHOD(GetFrameSrc)(IHTMLElement* frame, BSTR* src, VARIANT param) override;

 private:
  CString m_base, m_old, m_new;
  bool m_replaced = false;
};
