// The XML document object on libxml2: parsing from a stream, elements, attributes, texts and child collections.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Xml/MsXml.h"

namespace tomelo::xml {
namespace {

// Parses an XML stream with libxml2 and serves the tree through COM-style objects. The class
// factory makes a Document, whose Load reads and parses the stream; get_root then hands out the
// first Element, from which parents, attributes, text and Collections of children are reached.
// Load must succeed before get_root finds anything. Each Element and Collection holds bare node
// pointers into the tree plus a shared DocHolder, so the tree is freed only when the last of them
// and the Document have let go of it.
struct DocHolder {
  xmlDocPtr doc = nullptr;
  ~DocHolder() {
    if (doc) xmlFreeDoc(doc);
  }
};
using SharedDoc = std::shared_ptr<DocHolder>;

// The BSTR belongs to whoever receives it, so each getter passes its ownership on to the caller.
BSTR allocText(const std::string& text) {
  const std::u16string wide = com::toUtf16(text);
  return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

// Text and CDATA of the descendants; an entity reference adds nothing.
void collectText(xmlNodePtr node, std::string& out) {
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) out += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      // Descending at the child's place keeps document order: <a>x<b>y</b>z</a> gives "xyz". The
      // depth follows the document's nesting, which the parser's default limits bound.
      collectText(child, out);
    }
  }
}

// An attribute's value as written, an undeclared or unexpanded entity kept as its reference.
std::string attributeValue(xmlAttrPtr attribute) {
  std::string value;
  // libxml2 keeps a value as a list of nodes: x&e;y, with e declared in the document, is text "x",
  // reference "e" and text "y", joined here to "x&e;y" again.
  for (xmlNodePtr part = attribute->children; part; part = part->next) {
    if (part->type == XML_TEXT_NODE && part->content) value += reinterpret_cast<const char*>(part->content);
    else if (part->type == XML_ENTITY_REF_NODE && part->name)
      value += std::string("&") + reinterpret_cast<const char*>(part->name) + ";";
  }
  return value;
}

template <class Itf>
class Object : public Itf {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  // Virtual so that the delete in Release also runs the derived destructor, which drops the share
  // of the document.
  virtual ~Object() = default;
  HRESULT answer(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != __uuidof(Itf)) return E_NOINTERFACE;
    *ppv = static_cast<Itf*>(this);
    AddRef();
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, so a new object is handed to a caller without a further AddRef.
  std::atomic<ULONG> refs_{1};
};

class Element final : public Object<IXMLElement> {
 public:
  Element(SharedDoc doc, xmlNodePtr node) : doc_(std::move(doc)), node_(node) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return answer(riid, ppv); }

  STDMETHODIMP get_tagName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = allocText(reinterpret_cast<const char*>(node_->name));
    return S_OK;
  }
  // Each call builds a new Element, so two pointers to the same node differ and cannot be compared
  // to tell nodes apart.
  STDMETHODIMP get_parent(IXMLElement** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    // The root's parent in libxml2 is the document node, not an element.
    if (!node_->parent || node_->parent->type != XML_ELEMENT_NODE) return S_FALSE;
    *parent = new Element(doc_, node_->parent);
    return S_OK;
  }
  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override {
    if (!value) return E_POINTER;
    // Overwrites without freeing, so the caller must not pass a VARIANT that still owns something.
    VariantInit(value);
    const std::string wanted = com::toUtf8(name);
    for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next) {
      if (wanted != reinterpret_cast<const char*>(attribute->name)) continue;
      value->vt = VT_BSTR;
      value->bstrVal = allocText(attributeValue(attribute));
      return S_OK;
    }
    return S_FALSE;
  }
  STDMETHODIMP get_children(IXMLElementCollection** children) override;
  STDMETHODIMP get_text(BSTR* text) override {
    if (!text) return E_POINTER;
    std::string all;
    collectText(node_, all);
    *text = allocText(all);
    return S_OK;
  }

 private:
  SharedDoc doc_;
  // Owned by the tree; valid only while doc_ holds it.
  xmlNodePtr node_;
};

class Collection final : public Object<IXMLElementCollection> {
 public:
  Collection(SharedDoc doc, std::vector<xmlNodePtr> nodes) : doc_(std::move(doc)), nodes_(std::move(nodes)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return answer(riid, ppv); }

  STDMETHODIMP get_length(LONG* length) override {
    if (!length) return E_POINTER;
    *length = LONG(nodes_.size());
    return S_OK;
  }
  STDMETHODIMP item(VARIANT index, VARIANT, IDispatch** element) override {
    if (!element) return E_POINTER;
    *element = nullptr;
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, &index, 0, VT_I4))) return E_INVALIDARG;
    // With three children, 0 to 2 are answered, while 3 or -1 gives S_FALSE rather than an error.
    if (number.lVal < 0 || size_t(number.lVal) >= nodes_.size()) return S_FALSE;
    *element = new Element(doc_, nodes_[size_t(number.lVal)]);
    return S_OK;
  }

 private:
  SharedDoc doc_;
  std::vector<xmlNodePtr> nodes_;
};

// Defined here because it needs Collection complete. Text, comments and other non-element nodes
// are left out, so they take no index.
STDMETHODIMP Element::get_children(IXMLElementCollection** children) {
  if (!children) return E_POINTER;
  std::vector<xmlNodePtr> elements;
  for (xmlNodePtr child = node_->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) elements.push_back(child);
  *children = new Collection(doc_, std::move(elements));
  return S_OK;
}

class Document final : public Object<IXMLDocument>, public IPersistStreamInit {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is left to answer(), so it gives the same pointer whichever interface is asked; a
    // null ppv gets its E_POINTER there too.
    if (ppv && (riid == IID_IPersistStreamInit || riid == IID_IPersist)) {
      *ppv = static_cast<IPersistStreamInit*>(this);
      AddRef();
      return S_OK;
    }
    return answer(riid, ppv);
  }
  // Both bases declare AddRef and Release; these overrides send both to the one counter.
  STDMETHODIMP_(ULONG) AddRef() override { return Object<IXMLDocument>::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Object<IXMLDocument>::Release(); }

  STDMETHODIMP get_root(IXMLElement** root) override {
    if (!root) return E_POINTER;
    *root = nullptr;
    xmlNodePtr node = doc_ && doc_->doc ? xmlDocGetRootElement(doc_->doc) : nullptr;
    if (!node) return S_FALSE;
    *root = new Element(doc_, node);
    return S_OK;
  }

  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_XMLDocument;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    std::string bytes;
    char chunk[65536];
    for (;;) {
      ULONG read = 0;
      HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
      if (FAILED(hr)) return hr;
      bytes.append(chunk, read);
      // Tested after the append, so a short last read is kept: 70000 bytes may arrive as 65536 and
      // then 4464.
      if (read == 0 || hr == S_FALSE) break;
    }
    auto parsed = std::make_shared<DocHolder>();
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Without XML_PARSE_NOENT, references to declared entities stay nodes of their own, which
    // collectText skips and attributeValue writes back.
    parsed->doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, options);
    if (!parsed->doc || !xmlDocGetRootElement(parsed->doc)) return E_FAIL;
    // Replaced only now, so a failed load keeps the previous document. Elements handed out earlier
    // keep their own share of the old tree.
    doc_ = std::move(parsed);
    return S_OK;
  }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_FAIL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override {
    if (size) size->QuadPart = 0;
    return E_FAIL;
  }
  STDMETHODIMP InitNew() override {
    doc_.reset();
    return S_OK;
  }

 private:
  SharedDoc doc_;
};

HRESULT CreateXmlDocument(REFIID riid, void** ppv) {
  auto* document = new Document;
  HRESULT hr = document->QueryInterface(riid, ppv);
  // Drops the creator's reference: after a successful query the caller's remains, after a failed
  // one the object is deleted.
  document->Release();
  return hr;
}

// Its initializer registers the class during static initialization, before any explicit call is
// needed.
[[maybe_unused]] const bool registered = (RegisterXmlDocumentClass(), true);

}  // namespace

void RegisterXmlDocumentClass() {
  static com::BuiltinClassFactory theClass(&CreateXmlDocument);
  // A local static is initialized once, so repeated calls register the class a single time.
  static const DWORD cookie = [] {
    DWORD c = 0;
    CoRegisterClassObject(CLSID_XMLDocument, &theClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c);
    return c;
  }();
  (void)cookie;
}

}  // namespace tomelo::xml
