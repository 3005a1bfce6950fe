// What the annotation managers share: the manager's list, the server-wide register of every annotation
// placed, the frame an annotation belongs to, and the colour table.
#pragma once

#include <vector>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"

class TAnnotationManager {
 public:
  using List = std::vector<CComPtr<IAnnotationProperties>>;

  TAnnotationManager() = default;
  TAnnotationManager(const TAnnotationManager&) = delete;
  TAnnotationManager& operator=(const TAnnotationManager&) = delete;
  virtual ~TAnnotationManager();

  HRESULT AddAnnotation(IAnnotationProperties* props);
  // S_OK when it was in this manager's list; its first entry in the register goes either way.
  HRESULT RemoveAnnotation(IUnknown* object);
  HRESULT FindAnnotationById(long id, IAnnotationProperties** out);
  static HRESULT FindGlobalAnnotation(long id, IAnnotationProperties** out);
  // S_OK: the annotation lives in the frame node handed out; E_FAIL: in this manager's own document.
  HRESULT FindAnnotationNode(IAnnotationProperties* props, IWebBrowserTreeRoot** node);

  static HRESULT ColorToHtml(long index, BSTR* html);
  static HRESULT ColorNameFromHtml(BSTR html, BSTR* name);
  static HRESULT ColorHtmlFromName(BSTR name, BSTR* html);

  // How many entries the register holds (the server-wide list of every annotation a manager added).
  static size_t RegisterSize();

 protected:
  // Binds to node (null: unbinds, and this manager's entries leave the register).
  HRESULT BindTreeRoot(IWebBrowserTreeRoot* node);
  HRESULT Enumerate(IUnknown* owner, IEnumUnknown** out);
  HRESULT UpdateList(IUnknown* removed, IAnnotationProperties* added);
  // The node's URL, null when unbound.
  CComBSTR NodeUrl() const;

  CComPtr<IHTMLDocument2> m_document;
  IWebBrowserTreeRoot* m_node = nullptr;  // the node owns the manager
  List m_annotations;

 private:
  void LeaveRegister();

  bool m_registered = true;  // this manager's entries are in the register
};

// The five methods every manager answers, over the shared part.
template <class Itf>
class TAnnotationManagerImpl : public Itf, public TAnnotationManager {
 public:
  STDMETHOD(EnumAnnotations)(IEnumUnknown** annotations) override {
    return Enumerate(static_cast<Itf*>(this), annotations);
  }
  STDMETHOD(UpdateAnnotationList)(IUnknown* removed, IAnnotationProperties* added) override {
    return UpdateList(removed, added);
  }
  STDMETHOD(SetTreeRoot)(IWebBrowserTreeRoot* node) override { return BindTreeRoot(node); }
};

// A string property, null when it is missing.
CComBSTR GetStringProperty(IAnnotationProperties* props, const char16_t* name);
// A long property; fallback when it is missing.
long GetLongProperty(IAnnotationProperties* props, const char16_t* name, long fallback = 0);
HRESULT SetLongProperty(IAnnotationProperties* props, const char16_t* name, long value);
HRESULT SetStringProperty(IAnnotationProperties* props, const char16_t* name, BSTR value);
