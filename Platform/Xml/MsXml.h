// The XML document object of the browser components: a document parsed from a stream, its elements and their child collections.
#pragma once
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/Storage.h"
#include "Platform/Com/Unknown.h"

TOMELO_GUID(CLSID_XMLDocument, "CFC399AF-D876-11D0-9C10-00C04FC99C8E");

struct IXMLElementCollection;

// The dispatch parts of these objects answer no member: the program calls them through
// their own methods only.
TOMELO_INTERFACE_IID(IXMLElement, "3F7F31AC-E15F-11D0-9C25-00C04FC99C8E");
struct IXMLElement : IDispatch {
  STDMETHOD(get_tagName)(BSTR* name) PURE;
  // S_FALSE and null for the root.
  STDMETHOD(get_parent)(IXMLElement** parent) PURE;
  // VT_BSTR with the value; VT_EMPTY and S_FALSE when the element has no such attribute.
  STDMETHOD(getAttribute)(BSTR name, VARIANT* value) PURE;
  // The element children, in document order.
  STDMETHOD(get_children)(IXMLElementCollection** children) PURE;
  // The text of the element and of its descendants, in document order.
  STDMETHOD(get_text)(BSTR* text) PURE;
};

TOMELO_INTERFACE_IID(IXMLElementCollection, "65725580-9B5D-11D0-9BFE-00C04FC99C8E");
struct IXMLElementCollection : IDispatch {
  STDMETHOD(get_length)(LONG* length) PURE;
  // index: a number (VT_I4, VT_I2 …) from 0; the element as its IDispatch, S_FALSE and null past the end.
  STDMETHOD(item)(VARIANT index, VARIANT unused, IDispatch** element) PURE;
};

// Answers IPersistStreamInit as well: Load parses the whole stream. A document named by a
// DOCTYPE is never loaded, nothing is fetched from the network, and the entities a document
// declares are not expanded (a reference to one stays out of every text); the parser's
// default limits hold.
TOMELO_INTERFACE_IID(IXMLDocument, "F52E2B61-18A1-11D1-B105-00805F49916B");
struct IXMLDocument : IDispatch {
  // S_FALSE and null before a successful load.
  STDMETHOD(get_root)(IXMLElement** root) PURE;
};

namespace tomelo::xml {
// Makes sure the class object of CLSID_XMLDocument is registered in the process.
void RegisterXmlDocumentClass();
}  // namespace tomelo::xml
