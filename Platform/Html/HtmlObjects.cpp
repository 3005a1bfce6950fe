// The document, window, element, collection, style, sheet, range and selection objects over the live tree.
#include "Platform/Html/HtmlObjects.h"

#include <atomic>
#include <cstdio>
#include <charconv>
#include <map>
#include <vector>

#include "Platform/Com/ComText.h"
#include "Platform/Html/Css.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/DomDispatch.h"
#include "Platform/Html/HtmlFacets.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/TextRange.h"
#include "Platform/Html/ViewLink.h"
#include "Platform/Html/WebBrowser.h"

namespace tomelo::html {

// Private: finds the tree behind an object of this component.
TOMELO_INTERFACE_IID(IHtmlNodeAccess, "5C7F2E10-3B1D-4E0A-9C55-1A2B3C4D5E60");
// Both members return plain pointers that carry no count of their own. documentOf and nodeOf
// release the interface before they return such a pointer, so it stays usable only while something
// else holds the object or its tree.
struct IHtmlNodeAccess : IUnknown {
  // For an element object this is its own node, for a range the root of the text it works in, and
  // for a document the document itself. Callers that need an element must test the kind of node
  // before they cast.
  virtual Node* accessNode() = 0;
  virtual Document* accessDocument() = 0;
};

namespace {

// ---- Values -------------------------------------------------------------------------------------------------

std::string utf8(BSTR s) { return s ? com::toUtf8(std::u16string_view(s, SysStringLen(s))) : std::string(); }

// The string is allocated with its length, so embedded zero characters survive, and the caller
// owns it. Empty text gives a BSTR of length zero, not a null one, which keeps "empty" apart from
// "unset".
BSTR bstr(std::string_view s) {
  std::u16string w = com::toUtf16(s);
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

// A null s means "no value" and is answered with a null BSTR and S_OK. The two overloads below end
// here, so an unset attribute and a missing optional look the same to the caller.
HRESULT outString(const std::string* s, BSTR* out) {
  if (!out) return E_POINTER;
  *out = s ? bstr(*s) : nullptr;
  return S_OK;
}

HRESULT outString(const std::string& s, BSTR* out) { return outString(&s, out); }

HRESULT outString(const std::optional<std::string>& s, BSTR* out) { return outString(s ? &*s : nullptr, out); }

// VARIANT_TRUE is -1, not 1, so a C++ bool has to be translated and not just cast.
HRESULT outBool(bool b, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = b ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT outLong(long v, long* out) {
  if (!out) return E_POINTER;
  *out = v;
  return S_OK;
}

// The variant is initialised, not cleared, so whatever it held before is overwritten without being
// freed. Use this only on out parameters and fresh variants.
void setBstrVariant(VARIANT* v, std::string_view s) {
  VariantInit(v);
  v->vt = VT_BSTR;
  v->bstrVal = bstr(s);
}

// The text of a VARIANT as a property value: strings as they are, numbers in decimal, null and empty as none.
std::optional<std::string> variantText(const VARIANT& v) {
  // An optional argument that the caller left out arrives as VT_ERROR, so it counts as no value,
  // just like empty and null.
  if (v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR) return std::nullopt;
  if (v.vt == VT_BSTR) return utf8(v.bstrVal);
  VARIANT t;
  VariantInit(&t);
  // Types that cannot be turned into text, such as an object without a default value, also end as
  // no value. On success the converted BSTR belongs to t and is freed after the copy.
  if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return std::nullopt;
  std::string s = utf8(t.bstrVal);
  VariantClear(&t);
  return s;
}

// Reads the number at the front of a text and ignores what follows: "120px" gives 120, "+7" gives
// 7 and "-5" gives -5. from_chars leaves v alone when there are no digits or the number does not
// fit a long, so "auto" and an overlong number both give 0.
long leadingLong(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Objects here are created with a count of zero, so the AddRef below gives the caller the first
// reference to a new object and one more to an existing one. Passing a null object is allowed and
// answers null with S_OK.
template <class T>
HRESULT handOut(T* object, T** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

// Reference counting shared by every object here.
class Counted {
 public:
  // release() deletes through a Counted pointer, so the destructor has to be virtual for the
  // derived members to be destroyed.
  virtual ~Counted() = default;
  ULONG addRef() { return ULONG(++refs_); }
  // The new count is kept in a local because the object may be gone after the delete, and refs_
  // must not be read again by then. The decrement is atomic, so just one caller sees zero.
  ULONG release() {
    ULONG r = ULONG(--refs_);
    if (r == 0) delete this;
    return r;
  }

 private:
  // The count starts at zero, so a new object must pass through handOut or QueryInterface before
  // anyone releases it. The first AddRef makes it 1.
  std::atomic<long> refs_{0};
};

// An object here can inherit IUnknown along several interface chains. One pair of overrides serves
// them all, so every interface of an object shares the one count in Counted.
#define TOMELO_COUNTED                                            \
  STDMETHODIMP_(ULONG) AddRef() override { return addRef(); }      \
  STDMETHODIMP_(ULONG) Release() override { return release(); }

// QueryInterface of an object with one interface.
#define TOMELO_SIMPLE_QI(Itf)                                                                  \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                              \
    if (!ppv) return E_POINTER;                                                                \
    *ppv = nullptr;                                                                            \
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_##Itf) return E_NOINTERFACE; \
    *ppv = static_cast<Itf*>(this);                                                            \
    AddRef();                                                                                  \
    return S_OK;                                                                               \
  }

// Automation for objects whose members are reached through their interfaces; names answer only the
// expandos set on the object (scripts and hosts attach values that way).
class Expandos {
 public:
  Expandos() = default;
  // VARIANT has no destructor or move of its own, so moving the maps moves the raw values. The
  // source is cleared explicitly so that its destructor cannot free strings and objects that now
  // belong to this object.
  Expandos(Expandos&& other) noexcept : ids_(std::move(other.ids_)), values_(std::move(other.values_)) {
    other.ids_.clear();
    other.values_.clear();
  }
  // The values held so far are freed first, since dropping the map entries alone would leak their
  // strings and references. The self test has to come before that, or an object assigned to itself
  // would lose its values.
  Expandos& operator=(Expandos&& other) noexcept {
    if (this == &other) return *this;
    clearValues();
    ids_ = std::move(other.ids_);
    values_ = std::move(other.values_);
    other.ids_.clear();
    other.values_.clear();
    return *this;
  }
  Expandos(const Expandos&) = delete;
  Expandos& operator=(const Expandos&) = delete;
  bool empty() const { return ids_.empty(); }
  // Just the first name can be a member; further names would be argument names, which expandos do
  // not have. With two names and a known member, out[0] gets the id, out[1] stays DISPID_UNKNOWN
  // and the call reports DISP_E_UNKNOWNNAME. Names are compared exactly, including case.
  HRESULT ids(LPOLESTR* names, UINT count, DISPID* out) {
    if (!names || !out || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
    std::u16string name(names[0] ? names[0] : u"");
    auto it = ids_.find(name);
    if (it == ids_.end()) return DISP_E_UNKNOWNNAME;
    out[0] = it->second;
    return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  // Returns the id of a name and makes one if needed, without giving it a value. Ids count up from
  // kFirst, so the third new name gets 0x10002. This stays unique because single names are never
  // removed; the map is only emptied as a whole when it is moved away.
  DISPID ensure(const std::u16string& name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    DISPID id = DISPID(kFirst + ids_.size());
    ids_[name] = id;
    return id;
  }
  // Names and values are separate maps, so an id can be known but have no value yet, for instance
  // after ensure(). Reading such an id succeeds and gives an empty variant, while an id that no
  // name maps to is DISP_E_MEMBERNOTFOUND.
  HRESULT invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    auto it = values_.find(id);
    bool known = false;
    for (auto& [n, i] : ids_) known |= i == id;
    if (!known) return DISP_E_MEMBERNOTFOUND;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (!params || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
      // A slot that operator[] has just made is zeroed, which is VT_EMPTY, so clearing it is
      // harmless. VariantCopyInd follows a by-reference argument, so the stored value does not
      // point into the caller's variable.
      VARIANT& slot = values_[id];
      VariantClear(&slot);
      return VariantCopyInd(&slot, &params->rgvarg[0]);
    }
    if (!result) return S_OK;
    VariantInit(result);
    return it == values_.end() ? S_OK : VariantCopy(result, &it->second);
  }
  // The pointer is borrowed from the map and ends with the next set, put or move of that value.
  // Null is returned both for an unknown name and for a name without a value.
  const VARIANT* value(const std::u16string& name) const {
    auto i = ids_.find(name);
    if (i == ids_.end()) return nullptr;
    auto v = values_.find(i->second);
    return v == values_.end() ? nullptr : &v->second;
  }
  // VariantCopy duplicates a string and adds a reference to an object, so the caller keeps
  // ownership of v.
  void set(const std::u16string& name, const VARIANT& v) {
    VARIANT& slot = values_[ensure(name)];
    VariantClear(&slot);
    VariantCopy(&slot, &v);
  }
  ~Expandos() { clearValues(); }

 private:
  void clearValues() {
    for (auto& [id, v] : values_) VariantClear(&v);
    values_.clear();
  }
  // Invoke asks isDomMember before it turns to the expandos, so this range has to stay clear of
  // the ids that function accepts. An expando whose id fell among them could be named but never
  // reached.
  static constexpr DISPID kFirst = 0x10000;
  std::map<std::u16string, DISPID> ids_;
  std::map<DISPID, VARIANT> values_;
};

// The stock ready-state property (a READYSTATE number), answered by the document; other objects have none.
inline HRESULT stockReadyState(const void*, WORD, VARIANT*) { return DISP_E_MEMBERNOTFOUND; }
class DocumentObject;
// TOMELO_DISPATCH calls stockReadyState(this, ...) in every class. Overload resolution takes this
// version for a DocumentObject and the const void version for the others. It must be declared
// before the document class, otherwise the document would silently fall back to "not found".
HRESULT stockReadyState(const DocumentObject* document, WORD flags, VARIANT* result);

// Implements IDispatch for an object whose main interface is Primary. Built-in members are looked
// up first and expandos second, so an expando cannot hide a built-in member when a single name is
// asked for. dispatchEx_ and its lambda keep the address of the object, and the lambda lets that
// front create an id for a name not seen before, so an object must stay where it was constructed.
#define TOMELO_DISPATCH(Primary)                                                                                 \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                                        \
    if (!count) return E_POINTER;                                                                              \
    *count = 0;                                                                                                \
    return S_OK;                                                                                               \
  }                                                                                                            \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {                                            \
    if (info) *info = nullptr;                                                                                 \
    return E_NOTIMPL;                                                                                          \
  }                                                                                                            \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {                \
    if (names && ids && count == 1 && (ids[0] = domMemberId(static_cast<Primary*>(this), names[0])) != DISPID_UNKNOWN) \
      return S_OK;                                                                                             \
    return expandos_.ids(names, count, ids);                                                                   \
  }                                                                                                            \
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, \
                      UINT*) override {                                                                        \
    if (id == DISPID_READYSTATE) return stockReadyState(this, flags, result);                                   \
    if (isDomMember(id)) return domInvoke(static_cast<Primary*>(this), id, flags, params, result, excep);     \
    return expandos_.invoke(id, flags, params, result);                                                        \
  }                                                                                                            \
  Expandos expandos_;                                                                                          \
  DispatchExFront dispatchEx_{static_cast<Primary*>(this), [this](const std::u16string& n) { return expandos_.ensure(n); }};

// Members that do not come from attributes, for objects that have none.
struct NoAttributes {
  // These have the same names and signatures as the attribute members of ElementObject, so the
  // same facets can be used on objects without attributes. The getters reset the result before
  // they fail, so a caller that ignores the error does not read an uninitialised value.
  HRESULT getAttrS(const char*, BSTR* v) { return v ? (*v = nullptr, E_NOTIMPL) : E_POINTER; }
  HRESULT putAttrS(const char*, BSTR) { return E_NOTIMPL; }
  HRESULT getAttrV(const char*, VARIANT* v) { return v ? (VariantInit(v), E_NOTIMPL) : E_POINTER; }
  HRESULT putAttrV(const char*, VARIANT) { return E_NOTIMPL; }
  HRESULT getAttrL(const char*, long* v) { return v ? (*v = 0, E_NOTIMPL) : E_POINTER; }
  HRESULT putAttrL(const char*, long) { return E_NOTIMPL; }
  HRESULT getAttrB(const char*, VARIANT_BOOL* v) { return v ? (*v = VARIANT_FALSE, E_NOTIMPL) : E_POINTER; }
  HRESULT putAttrB(const char*, VARIANT_BOOL) { return E_NOTIMPL; }
};

// Declared here because collections hand out elements, while the element class is defined further
// down.
HRESULT elementDispatch(Node* node, IDispatch** out);

// ---- Collections --------------------------------------------------------------------------------------------

enum class Filter { All, Children, Tag, Images, Links, Forms, Anchors, Scripts, Embeds, Named, Applets, FormElements };

// A live list of nodes below a root. Nothing is collected at construction; items() builds the list
// on demand and builds it again once the document's version has changed. The node pointers in the
// lists are plain ones, while root_ and doc_ hold counted references to the tree.
class CollectionObject final : public Counted,
                               public NoAttributes,
                               public facets::HtmlElementCollection<CollectionObject> {
 public:
  // doc_ is read from the member root_, since the parameter has already been moved from. This
  // relies on root_ being declared before doc_, because members are initialised in the order of
  // their declaration.
  CollectionObject(Ref<Node> root, Filter filter, std::string arg = {})
      : root_(std::move(root)), doc_(root_->document()), filter_(filter), arg_(std::move(arg)) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLElementCollection)

  TOMELO_SIMPLE_QI(IHTMLElementCollection)

  STDMETHODIMP get_length(long* value) override { return outLong(long(items().size()), value); }
  STDMETHODIMP toString(BSTR* text) override { return outString(std::string("[object]"), text); }

  // A string name is looked up among ids and names, and any other name is converted to a position.
  // With three radio buttons named "size", item("size") gives a collection of three and
  // item("size", 1) the second button. No match, or a position out of range, answers null with
  // S_OK; a value that cannot be converted to a number is E_INVALIDARG.
  STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const auto& all = items();
    VARIANT n;
    VariantInit(&n);
    // Script engines may pass a reference to a variable, so the name is copied with the reference
    // resolved. The copy can own a string, which is why the branches below fall through to the
    // VariantClear at the end instead of returning.
    VariantCopyInd(&n, &name);
    HRESULT hr = S_OK;
    if (n.vt == VT_BSTR) {
      std::string key = utf8(n.bstrVal);
      std::vector<Node*> hits;
      for (Node* node : all) {
        Element* e = node->asElement();
        if (!e) continue;
        const std::string* id = e->attribute("id");
        const std::string* nm = e->attribute("name");
        if ((id && *id == key) || (nm && *nm == key)) hits.push_back(node);
      }
      VARIANT i;
      VariantInit(&i);
      // An omitted index must be caught before the conversion: VT_EMPTY converts to 0 and would
      // pick the first hit even though the caller asked for all of them.
      bool indexed = index.vt != VT_EMPTY && index.vt != VT_ERROR && SUCCEEDED(VariantChangeType(&i, &index, 0, VT_I4));
      if (indexed) {
        if (i.lVal >= 0 && size_t(i.lVal) < hits.size()) hr = elementDispatch(hits[size_t(i.lVal)], out);
      } else if (hits.size() == 1) {
        hr = elementDispatch(hits[0], out);
      } else if (hits.size() > 1) {
        // Several hits become a collection of their own with a fixed list. fixedUsed_ makes
        // items() return that list as it stands, so unlike other collections this one does not
        // follow later changes of the tree.
        auto* sub = new CollectionObject(root_, filter_, arg_);
        sub->fixed_ = hits;
        sub->fixedUsed_ = true;
        hr = sub->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
      }
    } else if (n.vt != VT_EMPTY && n.vt != VT_ERROR && n.vt != VT_NULL) {
      VARIANT i;
      VariantInit(&i);
      if (FAILED(VariantChangeType(&i, &n, 0, VT_I4))) hr = E_INVALIDARG;
      else if (i.lVal >= 0 && size_t(i.lVal) < all.size()) hr = elementDispatch(all[size_t(i.lVal)], out);
    }
    VariantClear(&n);
    return hr;
  }

  // Narrows this collection instead of searching the root again: calling tags("input") on the
  // elements of a form yields just the inputs among those elements. The name is upper-cased
  // because keep() compares it exactly with tagName().
  STDMETHODIMP tags(VARIANT tagName, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto tag = variantText(tagName);
    if (!tag) return E_INVALIDARG;
    auto* sub = new CollectionObject(root_, Filter::Tag, upperAscii(*tag));
    // The new collection reads from this one each time it rebuilds, so it holds a reference to it,
    // which its destructor gives back.
    sub->base_ = this;
    sub->base_->AddRef();
    return sub->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  }

  ~CollectionObject() override {
    if (base_) base_->Release();
  }

  // Returns a reference to an internal vector, which a later call may refill after the tree has
  // changed. Callers must therefore not alter the tree while they walk the result. A fixed list
  // wins over everything else, then comes the cached list of the current document version.
  const std::vector<Node*>& items() {
    if (fixedUsed_) return fixed_;
    // cached_ is needed beside the version, because a collection that was never filled could
    // otherwise match a document whose version is still 0.
    if (version_ == doc_->version() && cached_) return cache_;
    cache_.clear();
    if (base_) {
      // The base refreshes its own list against the same document version first, so both lists
      // describe the same state of the tree.
      for (Node* n : base_->items())
        if (keep(n)) cache_.push_back(n);
    } else if (filter_ == Filter::Children) {
      // Only direct children count here, and text nodes are left out. Elements and comments are
      // also the two kinds of node that getElementObject accepts, so each entry can be handed out.
      for (const auto& c : root_->childNodes())
        if (c->isElement() || c->isComment()) cache_.push_back(c.get());
    } else {
      // For a document the list it maintains itself is used; for any other root the nodes below it
      // are gathered.
      const auto& all = root_->kind() == NodeKind::Document ? doc_->allElements() : Document::elementsUnder(*root_);
      for (Node* n : all)
        if (keep(n)) cache_.push_back(n);
    }
    version_ = doc_->version();
    cached_ = true;
    return cache_;
  }

 private:
  // Decides whether a node belongs to the collection. e is null for a comment, so each filter that
  // needs an element tests it first.
  bool keep(Node* n) const {
    Element* e = n->asElement();
    switch (filter_) {
      case Filter::All:
      case Filter::Children:
        return true;
      case Filter::Tag:
        // Comments have no tag name and are matched by "!", which is also what
        // ElementObject::get_tagName reports for them.
        return e ? e->tagName() == arg_ : arg_ == "!";
      case Filter::Images:
        return e && e->is("IMG");
      case Filter::Links:
        // An A element counts as a link through its href and as an anchor through its name. One
        // that has both attributes is in both collections, and one that has neither is in neither.
        return e && (e->is("A") || e->is("AREA")) && e->hasAttribute("href");
      case Filter::Forms:
        return e && e->is("FORM");
      case Filter::Anchors:
        return e && e->is("A") && e->hasAttribute("name");
      case Filter::Scripts:
        return e && e->is("SCRIPT");
      case Filter::Embeds:
        return e && e->is("EMBED");
      case Filter::Applets:
        return e && e->is("APPLET");
      case Filter::Named:
        return e && e->attributeOr("name") == arg_;
      case Filter::FormElements:
        return e && (e->is("INPUT") || e->is("SELECT") || e->is("TEXTAREA") || e->is("BUTTON"));
    }
    return false;
  }

  Ref<Node> root_;
  Ref<Document> doc_;
  Filter filter_;
  std::string arg_;
  CollectionObject* base_ = nullptr;
  std::vector<Node*> cache_;
  uint64_t version_ = 0;
  bool cached_ = false;
  std::vector<Node*> fixed_;
  bool fixedUsed_ = false;
};

// Creates the collection and returns it with one reference, taken by QueryInterface. A Tag filter
// expects arg in upper case; a Named filter compares it as given.
HRESULT newCollection(Ref<Node> root, Filter filter, IHTMLElementCollection** out, std::string arg = {}) {
  if (!out) return E_POINTER;
  auto* c = new CollectionObject(std::move(root), filter, std::move(arg));
  return c->QueryInterface(IID_IHTMLElementCollection, reinterpret_cast<void**>(out));
}

// ---- Styles -------------------------------------------------------------------------------------------------

enum class StyleMode { Inline, Rule, Current };

// Stands in for properties that no rule and no inline style sets, when the current style is read.
// SPAN gets "inline" for display and DIV gets "block"; a property not listed here, such as
// "width", gives an empty text.
std::string defaultCurrent(const Element& e, std::string_view property) {
  if (property == "background-color") return "transparent";
  if (property == "color") return "#000000";
  if (property == "visibility") return "inherit";
  if (property == "position") return "static";
  if (property == "display") {
    static const char* const kBlocks[] = {"P", "DIV", "BODY", "HTML", "TABLE", "UL", "OL", "LI", "H1", "H2", "H3",
                                          "H4", "H5", "H6", "FORM", "PRE", "BLOCKQUOTE", "CENTER", "HR", "ADDRESS"};
    for (const char* b : kBlocks)
      if (e.is(b)) return "block";
    return "inline";
  }
  return {};
}

// One class serves the inline style, the style of a sheet rule and the current style. It stores no
// properties: each read and write goes to the element or to its sheet, so several style objects of
// one element agree. mode_ is set at construction and decides which interface the object admits
// to.
class StyleObject final : public Counted,
                          public NoAttributes,
                          public facets::HtmlStyle<StyleObject>,
                          public facets::HtmlRuleStyle<StyleObject>,
                          public facets::HtmlCurrentStyle<StyleObject> {
 public:
  StyleObject(StyleMode mode, Ref<Element> element, size_t rule = 0) : mode_(mode), element_(std::move(element)), rule_(rule) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLStyle)

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The three style interfaces each bring their own IDispatch, so a direct cast would be
    // ambiguous. Taking the one that belongs to the mode also gives the same pointer for IUnknown
    // on every query, which COM requires for comparing identities.
    IDispatch* primary = mode_ == StyleMode::Inline  ? static_cast<IDispatch*>(static_cast<IHTMLStyle*>(this))
                         : mode_ == StyleMode::Rule ? static_cast<IDispatch*>(static_cast<IHTMLRuleStyle*>(this))
                                                     : static_cast<IDispatch*>(static_cast<IHTMLCurrentStyle*>(this));
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = primary;
    else if (riid == IID_IHTMLStyle && mode_ == StyleMode::Inline) *ppv = static_cast<IHTMLStyle*>(this);
    else if (riid == IID_IHTMLRuleStyle && mode_ == StyleMode::Rule) *ppv = static_cast<IHTMLRuleStyle*>(this);
    else if (riid == IID_IHTMLCurrentStyle && mode_ == StyleMode::Current) *ppv = static_cast<IHTMLCurrentStyle*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // Looks up one property by its CSS name, such as "font-size". No value means that the property
  // is not set. In Current mode there is always an answer, because defaultCurrent fills in when
  // the cascade has nothing.
  std::optional<std::string> value(std::string_view property) {
    switch (mode_) {
      case StyleMode::Inline:
        return element_->styleValue(property);
      case StyleMode::Rule: {
        StyleSheet* s = element_->styleSheet();
        // rule_ is a position that is looked up anew on each access. The sheet may have lost rules
        // or be gone since this object was created, so the bound is checked each time.
        if (!s || rule_ >= s->rules().size()) return std::nullopt;
        const Declaration* d = findDeclaration(s->rules()[rule_].decls, property);
        return d ? std::optional<std::string>(d->value) : std::nullopt;
      }
      case StyleMode::Current: {
        auto v = cascadedValue(*element_, property);
        return v ? v : std::optional<std::string>(defaultCurrent(*element_, property));
      }
    }
    return std::nullopt;
  }

  // The current style is the result of the cascade and cannot be written. A rule that is no longer
  // there makes the write fail, whereas reading it just reports no value.
  HRESULT setValue(std::string_view property, std::string_view v) {
    if (mode_ == StyleMode::Current) return E_NOTIMPL;
    if (mode_ == StyleMode::Inline) {
      element_->setStyleValue(property, v);
      return S_OK;
    }
    StyleSheet* s = element_->styleSheet();
    if (!s || rule_ >= s->rules().size()) return E_FAIL;
    s->setRuleValue(rule_, property, v);
    return S_OK;
  }

  HRESULT getStyleS(const char* p, BSTR* out) { return outString(value(p), out); }
  HRESULT putStyleS(const char* p, BSTR v) { return setValue(p, utf8(v)); }
  // An unset property reads as an empty string here, not as null, which differs from the
  // attributes of an element.
  HRESULT getStyleV(const char* p, VARIANT* out) {
    if (!out) return E_POINTER;
    setBstrVariant(out, value(p).value_or(std::string()));
    return S_OK;
  }
  // Null and empty values become an empty text. The number 12 for "width" is stored as "12px",
  // while the string "12" is stored unchanged. z-index and line-height take plain numbers, so 3
  // for z-index stays "3".
  HRESULT putStyleV(const char* p, VARIANT v) {
    std::string text = variantText(v).value_or(std::string());
    // A bare number for a length is in pixels.
    if ((v.vt == VT_I4 || v.vt == VT_I2 || v.vt == VT_R8 || v.vt == VT_R4) && std::string_view(p) != "z-index" &&
        std::string_view(p) != "line-height")
      text += "px";
    return setValue(p, text);
  }
  // "12px" reads as 12; an unset property and a word such as "auto" read as 0.
  HRESULT getStylePxL(const char* p, long* out) { return outLong(leadingLong(value(p).value_or("0")), out); }
  HRESULT putStylePxL(const char* p, long v) { return setValue(p, std::to_string(v) + "px"); }

  // cssText is one member for the inline and rule styles.
  STDMETHODIMP get_cssText(BSTR* out) override {
    if (mode_ == StyleMode::Inline) return outString(element_->cssText(), out);
    StyleSheet* s = element_->styleSheet();
    // Reading the text of a rule that is gone gives a null string and succeeds, while put_cssText
    // below fails for it with E_FAIL.
    if (!s || rule_ >= s->rules().size()) return outString(nullptr, out);
    return outString(formatDeclarations(s->rules()[rule_].decls), out);
  }
  STDMETHODIMP put_cssText(BSTR text) override {
    if (mode_ == StyleMode::Inline) {
      element_->setCssText(utf8(text));
      return S_OK;
    }
    StyleSheet* s = element_->styleSheet();
    if (!s || rule_ >= s->rules().size()) return E_FAIL;
    s->setRuleCssText(rule_, utf8(text));
    return S_OK;
  }
  // Script names are turned into CSS names by putting a hyphen before each capital and
  // lower-casing it, so "backgroundColor" becomes "background-color". A name that is already
  // hyphenated and in lower case passes unchanged. Adding 32 is the distance between upper and
  // lower case in ASCII.
  STDMETHODIMP getAttribute(BSTR name, LONG, VARIANT* out) override {
    std::string n = utf8(name);
    std::string css;
    for (char c : n) {
      if (c >= 'A' && c <= 'Z') {
        css += '-';
        css += char(c + 32);
      } else css += c;
    }
    return getStyleV(css.c_str(), out);
  }
  STDMETHODIMP toString(BSTR* text) override { return outString(std::string("[object]"), text); }

 private:
  StyleMode mode_;
  Ref<Element> element_;  // the element, or for a rule the STYLE element holding the sheet
  size_t rule_;
};

// Itf has to be the interface that belongs to the mode, as StyleObject refuses the other two. The
// default for rule matters only for the modes that do not use it.
template <class Itf>
HRESULT newStyle(StyleMode mode, Ref<Element> e, Itf** out, size_t rule = 0) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Callers pass whatever the node's element is, and that is null for a comment node. Such a node
  // therefore has no style and ends here.
  if (!e) return E_FAIL;
  auto* s = new StyleObject(mode, std::move(e), rule);
  return s->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(out));
}

// ---- Style sheets -------------------------------------------------------------------------------------------

class RuleObject final : public Counted, public NoAttributes, public facets::HtmlStyleSheetRule<RuleObject> {
 public:
  // A rule is remembered as its STYLE element and a position, not as a pointer to the rule, so it
  // can be checked against the sheet on every access.
  RuleObject(Ref<Element> owner, size_t index) : owner_(std::move(owner)), index_(index) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLStyleSheetRule)
  TOMELO_SIMPLE_QI(IHTMLStyleSheetRule)
  STDMETHODIMP get_selectorText(BSTR* out) override {
    StyleSheet* s = owner_->styleSheet();
    if (!s || index_ >= s->rules().size()) return outString(nullptr, out);
    return outString(s->rules()[index_].selector, out);
  }
  STDMETHODIMP put_selectorText(BSTR) override { return E_NOTIMPL; }
  // The style object gets the same owner and position, so it reads and writes the sheet directly
  // and does not depend on this object staying alive.
  STDMETHODIMP get_style(IHTMLRuleStyle** out) override { return newStyle(StyleMode::Rule, owner_, out, index_); }
  STDMETHODIMP get_readOnly(VARIANT_BOOL* out) override { return outBool(false, out); }

 private:
  Ref<Element> owner_;
  size_t index_;
};

// Holds only the STYLE element and asks it for the sheet each time. Length and items therefore
// follow rules added or removed after this object was handed out.
class RulesObject final : public Counted, public NoAttributes, public facets::HtmlStyleSheetRulesCollection<RulesObject> {
 public:
  explicit RulesObject(Ref<Element> owner) : owner_(std::move(owner)) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLStyleSheetRulesCollection)
  TOMELO_SIMPLE_QI(IHTMLStyleSheetRulesCollection)
  STDMETHODIMP get_length(long* out) override {
    StyleSheet* s = owner_->styleSheet();
    return outLong(s ? long(s->rules().size()) : 0, out);
  }
  STDMETHODIMP item(long index, IHTMLStyleSheetRule** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    StyleSheet* s = owner_->styleSheet();
    // A position outside the list is an error here, unlike CollectionObject::item, which answers
    // null with S_OK. The test for a negative index has to come before the cast to the unsigned
    // size_t.
    if (!s || index < 0 || size_t(index) >= s->rules().size()) return E_INVALIDARG;
    return handOut<IHTMLStyleSheetRule>(new RuleObject(owner_, size_t(index)), out);
  }

 private:
  Ref<Element> owner_;
};

// Wraps the sheet of a STYLE element by way of that element. A new object is made for each
// request, so everything that must be shared is kept in the sheet or in the element's attributes
// and not here.
class SheetObject final : public Counted, public NoAttributes, public facets::HtmlStyleSheet<SheetObject> {
 public:
  explicit SheetObject(Ref<Element> owner) : owner_(std::move(owner)) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLStyleSheet)
  TOMELO_SIMPLE_QI(IHTMLStyleSheet)
  StyleSheet* sheet() { return owner_->styleSheet(); }
  STDMETHODIMP addRule(BSTR selector, BSTR style, long index, long* newIndex) override {
    StyleSheet* s = sheet();
    if (!s) return E_FAIL;
    std::string sel = utf8(selector);
    if (sel.empty()) return E_INVALIDARG;
    // The position is passed on to the sheet, which decides where the rule goes and reports the
    // place. The caller may pass null if it does not want to know that place.
    long at = s->addRule(sel, utf8(style), index);
    if (newIndex) *newIndex = at;
    return S_OK;
  }
  STDMETHODIMP removeRule(long index) override {
    StyleSheet* s = sheet();
    // The negative test runs first because of the short circuit; cast to size_t, -1 would become a
    // huge position.
    return s && index >= 0 && s->removeRule(size_t(index)) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP get_rules(IHTMLStyleSheetRulesCollection** out) override {
    return handOut<IHTMLStyleSheetRulesCollection>(new RulesObject(owner_), out);
  }
  STDMETHODIMP get_cssText(BSTR* out) override {
    StyleSheet* s = sheet();
    return outString(s ? s->cssText() : std::string(), out);
  }
  STDMETHODIMP put_cssText(BSTR text) override {
    StyleSheet* s = sheet();
    if (!s) return E_FAIL;
    s->setCssText(utf8(text));
    return S_OK;
  }
  STDMETHODIMP get_disabled(VARIANT_BOOL* out) override {
    StyleSheet* s = sheet();
    return outBool(s && s->disabled, out);
  }
  // disabled is a plain field that tells nobody when it is written, so the document is notified
  // here through changed(). With no sheet there is nothing to switch, and the call still succeeds.
  STDMETHODIMP put_disabled(VARIANT_BOOL v) override {
    if (StyleSheet* s = sheet()) {
      s->disabled = v != VARIANT_FALSE;
      if (Document* d = owner_->document()) d->changed(*owner_);
    }
    return S_OK;
  }
  STDMETHODIMP get_owningElement(IHTMLElement** out) override { return getElementObject(*owner_, out); }
  // href, title and media are plain attributes of the owning element; one that is not set gives a
  // null string.
  STDMETHODIMP get_href(BSTR* out) override { return outString(owner_->attribute("href"), out); }
  STDMETHODIMP put_href(BSTR v) override {
    owner_->setAttribute("href", utf8(v));
    return S_OK;
  }
  STDMETHODIMP get_type(BSTR* out) override { return outString(std::string("text/css"), out); }
  STDMETHODIMP get_title(BSTR* out) override { return outString(owner_->attribute("title"), out); }
  STDMETHODIMP get_media(BSTR* out) override { return outString(owner_->attribute("media"), out); }
  STDMETHODIMP get_readOnly(VARIANT_BOOL* out) override { return outBool(false, out); }

 private:
  Ref<Element> owner_;  // the STYLE element
};

class SheetsObject final : public Counted, public NoAttributes, public facets::HtmlStyleSheetsCollection<SheetsObject> {
 public:
  explicit SheetsObject(Ref<Document> d) : doc_(std::move(d)) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLStyleSheetsCollection)
  TOMELO_SIMPLE_QI(IHTMLStyleSheetsCollection)
  STDMETHODIMP get_length(long* out) override { return outLong(long(doc_->styleSheets().size()), out); }
  // The index may be a number or text that converts to one, such as "1". Text that is not a number
  // is E_INVALIDARG, so sheets cannot be looked up by title here.
  STDMETHODIMP item(VARIANT* index, VARIANT* out) override {
    if (!index || !out) return E_POINTER;
    VariantInit(out);
    VARIANT i;
    VariantInit(&i);
    if (FAILED(VariantChangeType(&i, index, 0, VT_I4))) return E_INVALIDARG;
    auto sheets = doc_->styleSheets();
    if (i.lVal < 0 || size_t(i.lVal) >= sheets.size()) return E_INVALIDARG;
    out->vt = VT_DISPATCH;
    // The intermediate cast names the interface that leads to IDispatch. handOut then takes the
    // one reference that the caller gives back by clearing the variant.
    return handOut<IDispatch>(static_cast<IHTMLStyleSheet*>(new SheetObject(Ref<Element>(sheets[size_t(i.lVal)]->owner()))),
                              &out->pdispVal);
  }

 private:
  Ref<Document> doc_;
};

// ---- Text ranges and the selection --------------------------------------------------------------------------

class RangeObject;
// Declared ahead because the members of RangeObject use it, while its definition needs the
// complete class for the cast.
RangeObject* rangeOf(IHTMLTxtRange* r);

// Turns a command's value into text. The number 255, which is 0x0000FF, has its low byte in the
// red place and gives "#ff0000". Texts such as "red" pass through unchanged, and no value gives an
// empty text.
std::string colorText(const VARIANT& v) {
  if (v.vt == VT_I4 || v.vt == VT_UI4 || v.vt == VT_INT) {
    // A colour number is 0x00BBGGRR.
    unsigned long c = (unsigned long)v.lVal;
    // The result is a hash sign, six digits and the closing zero, eight characters in all. The
    // masks keep each part to two digits, so the buffer is exactly filled and the top byte of the
    // number is ignored.
    char buf[8];
    snprintf(buf, sizeof buf, "#%02lx%02lx%02lx", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
  }
  return variantText(v).value_or(std::string());
}

// The COM face of a TextRange. The positions and the editing live in range_; the methods here
// convert arguments, check that another range belongs to this component and translate the outcome
// into an HRESULT.
class RangeObject final : public Counted, public NoAttributes, public facets::HtmlTxtRange<RangeObject>, public IHtmlNodeAccess {
 public:
  // doc_ is read from the member range_ because the parameter has been moved from, so range_ must
  // stay declared before doc_.
  explicit RangeObject(TextRange range) : range_(std::move(range)), doc_(range_.document()) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLTxtRange)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLTxtRange) *ppv = static_cast<IHTMLTxtRange*>(this);
    else if (riid == IID_IHtmlNodeAccess) *ppv = static_cast<IHtmlNodeAccess*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  Node* accessNode() override { return &range_.root(); }
  Document* accessDocument() override { return doc_.get(); }
  TextRange& range() { return range_; }

  STDMETHODIMP get_text(BSTR* out) override { return outString(range_.text(), out); }
  STDMETHODIMP put_text(BSTR text) override {
    range_.setText(utf8(text));
    return S_OK;
  }
  STDMETHODIMP get_htmlText(BSTR* out) override {
    // The covered text as markup: escaped, breaks as BR.
    std::string t = escapeText(range_.text());
    std::string html;
    // The text was escaped before this loop, so the BR tags added here are not escaped themselves.
    // Only a carriage return followed by a line feed counts as a break, and the extra step skips
    // the line feed. Either character on its own is copied.
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
        html += "<BR>";
        ++i;
      } else html += t[i];
    }
    return outString(html, out);
  }
  STDMETHODIMP parentElement(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Element* e = range_.parentElement();
    return e ? getElementObject(*e, out) : S_OK;
  }
  // The new object gets its own copy of the TextRange, so the two can be moved separately over the
  // same document.
  STDMETHODIMP duplicate(IHTMLTxtRange** out) override { return handOut<IHTMLTxtRange>(new RangeObject(range_), out); }
  STDMETHODIMP inRange(IHTMLTxtRange* other, VARIANT_BOOL* out) override {
    // A range of another implementation gives null here and is refused, because its positions
    // cannot be read.
    RangeObject* o = rangeOf(other);
    if (!o) return E_INVALIDARG;
    return outBool(range_.inRange(o->range_), out);
  }
  STDMETHODIMP isEqual(IHTMLTxtRange* other, VARIANT_BOOL* out) override {
    RangeObject* o = rangeOf(other);
    if (!o) return E_INVALIDARG;
    return outBool(range_.isEqual(o->range_), out);
  }
  STDMETHODIMP scrollIntoView(VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP collapse(VARIANT_BOOL start) override {
    range_.collapse(start != VARIANT_FALSE);
    return S_OK;
  }
  // Widens the range at both ends until it covers whole units. Two helper ranges find the ends,
  // and range_ itself is set only once both are known, so an unknown unit leaves it untouched.
  STDMETHODIMP expand(BSTR unit, VARIANT_BOOL* out) override {
    TextRange::Unit u;
    if (!TextRange::parseUnit(utf8(unit), u)) return E_INVALIDARG;
    size_t s = range_.start(), e = range_.end();
    // To whole units around the range: back to a unit start, forward to the next one.
    TextRange probe = range_;
    probe.set(s, s);
    if (u == TextRange::Unit::TextEdit) probe.set(0, range_.stream().size());
    else {
      probe.moveEnd(u, 1);
      // One step back and one forward show whether s is already a unit start. With units at 0, 4
      // and 8, s = 4 goes to 0 and returns to 4, which is kept. s = 5 goes to 4 and then to 8,
      // which lies past s, so a further step back ends at 4.
      probe.moveStart(u, -1);
      probe.moveStart(u, 1);
      if (probe.start() > s) probe.moveStart(u, -1);
      TextRange tail = range_;
      // The end is searched from the last covered character, not from the end itself. With units
      // at 0, 4 and 8, a range from 4 to 8 starts the search at 7 and stays at 8; starting at 8
      // would take in the next unit. An empty range has no last character and starts where it
      // stands.
      tail.set(e > s ? e - 1 : e, e > s ? e - 1 : e);
      tail.moveEnd(u, 1);
      probe.set(probe.start(), std::max(tail.end(), probe.end()));
    }
    // The answer tells whether anything moved. It is false for a range that already covered whole
    // units, and the call succeeds either way.
    bool changed = probe.start() != s || probe.end() != e;
    range_.set(probe.start(), probe.end());
    if (out) *out = changed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Shared body of move, moveStart and moveEnd, with the TextRange member passed in as how. The
  // count actually moved comes from TextRange, and the caller may pass null for it.
  HRESULT moveBy(BSTR unit, long count, long* moved, long (TextRange::*how)(TextRange::Unit, long)) {
    TextRange::Unit u;
    if (!TextRange::parseUnit(utf8(unit), u)) return E_INVALIDARG;
    long m = (range_.*how)(u, count);
    if (moved) *moved = m;
    return S_OK;
  }
  STDMETHODIMP move(BSTR unit, long count, long* moved) override { return moveBy(unit, count, moved, &TextRange::move); }
  STDMETHODIMP moveStart(BSTR unit, long count, long* moved) override {
    return moveBy(unit, count, moved, &TextRange::moveStart);
  }
  STDMETHODIMP moveEnd(BSTR unit, long count, long* moved) override { return moveBy(unit, count, moved, &TextRange::moveEnd); }
  STDMETHODIMP select() override {
    if (!doc_) return E_FAIL;
    // The selection is stored in the document as two positions. Moving this range afterwards does
    // not move the selection.
    setDocumentSelection(*doc_, true, range_.start(), range_.end());
    return S_OK;
  }
  STDMETHODIMP pasteHTML(BSTR html) override {
    range_.pasteHtml(utf8(html));
    return S_OK;
  }
  STDMETHODIMP moveToElementText(IHTMLElement* element) override {
    Node* n = nodeOf(element);
    // nodeOf also gives nodes for comments and documents, so the kind is checked before the cast
    // to Element.
    if (!n || !n->isElement()) return E_INVALIDARG;
    return range_.moveToElementText(*static_cast<Element*>(n)) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP setEndPoint(BSTR how, IHTMLTxtRange* source) override {
    TextRange::EndPoints h;
    RangeObject* o = rangeOf(source);
    if (!o || !TextRange::parseEndPoints(utf8(how), h)) return E_INVALIDARG;
    return range_.setEndPoint(h, o->range_) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP compareEndPoints(BSTR how, IHTMLTxtRange* source, long* out) override {
    TextRange::EndPoints h;
    RangeObject* o = rangeOf(source);
    // Positions count within the text of one container, so ranges over different containers have
    // no common order and are refused.
    if (!o || !TextRange::parseEndPoints(utf8(how), h) || !range_.sameContainer(o->range_)) return E_INVALIDARG;
    return outLong(range_.compareEndPoints(h, o->range_), out);
  }
  STDMETHODIMP findText(BSTR text, long count, long flags, VARIANT_BOOL* out) override {
    return outBool(range_.findText(utf8(text), count, flags), out);
  }
  // A bookmark is just the two positions, for example "5:12". It records no text, so it leads back
  // to the same place only while the text before and inside the range keeps its length.
  STDMETHODIMP getBookmark(BSTR* out) override {
    return outString(std::to_string(range_.start()) + ":" + std::to_string(range_.end()), out);
  }
  STDMETHODIMP moveToBookmark(BSTR mark, VARIANT_BOOL* out) override {
    std::string m = utf8(mark);
    size_t colon = m.find(':');
    // Text without a colon cannot be a bookmark: the answer is false with S_OK, and the range
    // stays where it was. For "5:12" the parts before and after the colon are read as 5 and 12.
    if (colon == std::string::npos) return outBool(false, out);
    range_.set(size_t(leadingLong(m.substr(0, colon))), size_t(leadingLong(m.substr(colon + 1))));
    return outBool(true, out);
  }
  STDMETHODIMP queryCommandSupported(BSTR c, VARIANT_BOOL* out) override {
    return outBool(TextRange::commandSupported(utf8(c)), out);
  }
  STDMETHODIMP queryCommandEnabled(BSTR c, VARIANT_BOOL* out) override {
    return outBool(TextRange::commandSupported(utf8(c)), out);
  }
  STDMETHODIMP queryCommandState(BSTR, VARIANT_BOOL* out) override { return outBool(false, out); }
  STDMETHODIMP queryCommandIndeterm(BSTR, VARIANT_BOOL* out) override { return outBool(false, out); }
  STDMETHODIMP execCommand(BSTR command, VARIANT_BOOL, VARIANT value, VARIANT_BOOL* out) override {
    std::string c = utf8(command);
    // An unknown command is reported as an error here, whereas the document's execCommand answers
    // false and succeeds.
    if (!TextRange::commandSupported(c)) {
      if (out) *out = VARIANT_FALSE;
      return OLECMDERR_E_NOTSUPPORTED;
    }
    return outBool(range_.execCommand(c, colorText(value)), out);
  }

 private:
  TextRange range_;
  Ref<Document> doc_;
};

// Gets from the public interface back to the object. Null comes back both for a null argument and
// for a foreign range. The pointer carries no count; the caller's own reference to r keeps the
// object alive.
RangeObject* rangeOf(IHTMLTxtRange* r) {
  if (!r) return nullptr;
  IHtmlNodeAccess* a = nullptr;
  if (FAILED(r->QueryInterface(IID_IHtmlNodeAccess, reinterpret_cast<void**>(&a))) || !a) return nullptr;
  a->Release();
  // Only range objects answer the private interface from IHTMLTxtRange.
  return static_cast<RangeObject*>(r);
}

// Holds no selection of its own. The state is doc_->selection, so every selection object of a
// document sees the same one, including changes made by RangeObject::select.
class SelectionObject final : public Counted, public NoAttributes, public facets::HtmlSelectionObject<SelectionObject> {
 public:
  explicit SelectionObject(Ref<Document> d) : doc_(std::move(d)) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLSelectionObject)
  TOMELO_SIMPLE_QI(IHTMLSelectionObject)
  bool hasText() const { return doc_->selection.active && doc_->selection.end > doc_->selection.start; }
  // A selection that is active but empty is a mere insertion point and counts as "None", just like
  // no selection at all.
  STDMETHODIMP get_type(BSTR* out) override { return outString(std::string(hasText() ? "Text" : "None"), out); }
  STDMETHODIMP createRange(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Element* body = doc_->body();
    if (!body) return E_FAIL;
    TextRange r{Ref<Node>(body)};
    // The stored positions refer to the text of the body, so the range is built over the body
    // before they are applied. Without an active selection the range is collapsed to its start.
    if (doc_->selection.active) r.set(doc_->selection.start, doc_->selection.end);
    else r.collapse(true);
    return handOut<IDispatch>(static_cast<IHTMLTxtRange*>(new RangeObject(r)), out);
  }
  STDMETHODIMP empty() override {
    setDocumentSelection(*doc_, false, 0, 0);
    return S_OK;
  }
  STDMETHODIMP clear() override {
    // The positions are used before they are reset below. Once the text is deleted they no longer
    // fit the body, so the selection is dropped in every case.
    if (hasText() && doc_->body()) {
      TextRange r{Ref<Node>(doc_->body())};
      r.set(doc_->selection.start, doc_->selection.end);
      r.setText("");
    }
    setDocumentSelection(*doc_, false, 0, 0);
    return S_OK;
  }

 private:
  Ref<Document> doc_;
};

// ---- Elements -----------------------------------------------------------------------------------------------

bool isTextContainer(const Element& e) {
  // The tags whose elements offer IHTMLTextContainer; ElementObject::QueryInterface asks this.
  return e.is("BODY") || e.is("DIV") || e.is("SPAN") || e.is("TEXTAREA") || e.is("TD") || e.is("TH") ||
         e.is("FIELDSET") || e.is("BUTTON") || e.is("MARQUEE");
}

bool isButtonInput(const Element& e) {
  if (!e.is("INPUT")) return false;
  // The type is compared in lower case, so "SUBMIT" counts too. An INPUT without a type is a text
  // field and therefore no button.
  std::string t = lowerAscii(e.attributeOr("type"));
  return t == "button" || t == "submit" || t == "reset";
}

// One class stands for every tag and for comments. It implements all the element interfaces, and
// QueryInterface offers only those that fit the node. The node points back to its object through
// wrapper, so the same object is handed out as long as someone holds it. Attributes are stored in
// the node; only expandos live here.
class ElementObject final : public Counted,
                            public IHtmlNodeAccess,
                            public facets::HtmlElement<ElementObject>,
                            public facets::HtmlElement2<ElementObject>,
                            public facets::HtmlTextContainer<ElementObject>,
                            public facets::HtmlBodyElement<ElementObject>,
                            public facets::HtmlTitleElement<ElementObject>,
                            public facets::HtmlScriptElement<ElementObject>,
                            public facets::HtmlStyleElement<ElementObject>,
                            public facets::HtmlCommentElement<ElementObject>,
                            public facets::HtmlBaseElement<ElementObject>,
                            public facets::HtmlLinkElement<ElementObject>,
                            public facets::HtmlMetaElement<ElementObject>,
                            public facets::HtmlBGsound<ElementObject>,
                            public facets::HtmlBaseFontElement<ElementObject>,
                            public facets::HtmlFontElement<ElementObject>,
                            public facets::HtmlFrameSetElement<ElementObject>,
                            public facets::HtmlFrameBase<ElementObject>,
                            public facets::HtmlFrameElement<ElementObject>,
                            public facets::HtmlIFrameElement<ElementObject>,
                            public facets::HtmlImgElement<ElementObject>,
                            public facets::HtmlAreaElement<ElementObject>,
                            public facets::HtmlAnchorElement<ElementObject>,
                            public facets::HtmlFormElement<ElementObject>,
                            public facets::HtmlInputElement<ElementObject>,
                            public facets::HtmlInputButtonElement<ElementObject>,
                            public facets::HtmlTextAreaElement<ElementObject>,
                            public facets::HtmlObjectElement<ElementObject> {
 public:
  // What an earlier object of the node was given stays with the node: a host that let go of the element
  // finds its values on it again.
  explicit ElementObject(Node& node) : node_(&node), doc_(node.document()) {
    // The back pointer is not counted. getElementObject relies on it to reuse this object, and the
    // destructor has to take it away again.
    node.wrapper = this;
    if (node.wrapperState) {
      // wrapperState is untyped, so this cast relies on the destructor below storing nothing but
      // an Expandos. After the move the node's copy is dropped, which leaves the values with a
      // single owner.
      expandos_ = std::move(*static_cast<Expandos*>(node.wrapperState.get()));
      node.wrapperState.reset();
    }
  }
  ~ElementObject() override {
    // node_ still holds the node at this point, because members are destroyed after the destructor
    // body. Expandos are stored on the node only if there are any, and the move leaves none behind
    // to be freed twice.
    if (node_->wrapper == this) node_->wrapper = nullptr;
    if (!expandos_.empty()) node_->wrapperState = std::make_shared<Expandos>(std::move(expandos_));
  }
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLElement)

  Node* accessNode() override { return node_.get(); }
  Document* accessDocument() override { return doc_.get(); }
  Element* el() { return node_->asElement(); }
  bool is(const char* tag) { return el() && el()->is(tag); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // e is null for a comment node, so conditions that use it test it first. is() does the same on
    // its own.
    Element* e = el();
#define FACET(Itf, cond) \
  else if (riid == IID_##Itf && (cond)) *ppv = static_cast<Itf*>(this);
    // This if opens the chain that each FACET line continues with an else, so no other statement
    // may come between them. IUnknown and IDispatch always answer with the IHTMLElement pointer,
    // whatever the tag, which keeps the identity of the object stable.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement) *ppv = static_cast<IHTMLElement*>(this);
    else if (riid == IID_IHtmlNodeAccess) *ppv = static_cast<IHtmlNodeAccess*>(this);
    else if (riid == IID_IDispatchEx) *ppv = &dispatchEx_;
    FACET(IHTMLElement2, true)
    FACET(IHTMLCommentElement, node_->isComment())
    FACET(IHTMLTextContainer, e && isTextContainer(*e))
    FACET(IHTMLBodyElement, is("BODY"))
    FACET(IHTMLTitleElement, is("TITLE"))
    FACET(IHTMLScriptElement, is("SCRIPT"))
    FACET(IHTMLStyleElement, is("STYLE"))
    FACET(IHTMLBaseElement, is("BASE"))
    FACET(IHTMLLinkElement, is("LINK"))
    FACET(IHTMLMetaElement, is("META"))
    FACET(IHTMLBGsound, is("BGSOUND"))
    FACET(IHTMLBaseFontElement, is("BASEFONT"))
    FACET(IHTMLFontElement, is("FONT"))
    FACET(IHTMLFrameSetElement, is("FRAMESET"))
    FACET(IHTMLFrameBase, is("FRAME") || is("IFRAME"))
    FACET(IHTMLFrameElement, is("FRAME"))
    FACET(IHTMLIFrameElement, is("IFRAME"))
    FACET(IHTMLImgElement, is("IMG"))
    FACET(IHTMLAreaElement, is("AREA"))
    FACET(IHTMLAnchorElement, is("A"))
    FACET(IHTMLFormElement, is("FORM"))
    FACET(IHTMLInputElement, is("INPUT"))
    FACET(IHTMLInputButtonElement, e && isButtonInput(*e))
    FACET(IHTMLTextAreaElement, is("TEXTAREA"))
    FACET(IHTMLObjectElement, is("OBJECT"))
#undef FACET
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // Attribute-backed members: null for an unset attribute.
  HRESULT getAttrS(const char* name, BSTR* out) { return outString(el() ? el()->attribute(name) : nullptr, out); }
  HRESULT putAttrS(const char* name, BSTR v) {
    // Comment nodes have no attributes. Writing to one fails, while reading an attribute from one
    // gives the same answer as an unset attribute.
    if (!el()) return E_FAIL;
    el()->setAttribute(name, utf8(v));
    return S_OK;
  }
  HRESULT getAttrV(const char* name, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    // Function objects are kept in the expandos under the attribute's name and are looked at
    // before the attribute text.
    if (const VARIANT* handler = expandos_.value(com::toUtf16(name))) return VariantCopy(out, handler);
    const std::string* v = el() ? el()->attribute(name) : nullptr;
    // An unset attribute is VT_NULL here, so a script can tell it from an attribute that is set
    // but empty.
    if (!v) {
      out->vt = VT_NULL;
      return S_OK;
    }
    setBstrVariant(out, *v);
    return S_OK;
  }
  HRESULT putAttrV(const char* name, VARIANT v) {
    if (!el()) return E_FAIL;
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
      // A function object is kept as it is, beside the attributes.
      expandos_.set(com::toUtf16(name), v);
      return S_OK;
    }
    // Null, empty and omitted values remove the attribute; an empty string keeps it with an empty
    // value.
    auto text = variantText(v);
    if (!text) el()->removeAttribute(name);
    else el()->setAttribute(name, *text);
    return S_OK;
  }
  HRESULT getAttrL(const char* name, long* out) {
    const std::string* v = el() ? el()->attribute(name) : nullptr;
    return outLong(v ? leadingLong(*v) : 0, out);
  }
  HRESULT putAttrL(const char* name, long v) {
    if (!el()) return E_FAIL;
    el()->setAttribute(name, std::to_string(v));
    return S_OK;
  }
  HRESULT getAttrB(const char* name, VARIANT_BOOL* out) { return outBool(el() && el()->hasAttribute(name), out); }
  HRESULT putAttrB(const char* name, VARIANT_BOOL v) {
    if (!el()) return E_FAIL;
    // A flag attribute counts by its presence, not by its value. Switching it off must remove it,
    // as even the text "false" would read back as true.
    if (v) el()->setAttribute(name, "");
    else el()->removeAttribute(name);
    return S_OK;
  }

  // IHTMLElement
  STDMETHODIMP get_tagName(BSTR* out) override {
    return outString(std::string(node_->isComment() ? "!" : el()->tagName()), out);
  }
  STDMETHODIMP setAttribute(BSTR name, VARIANT value, LONG) override {
    std::string n = utf8(name);
    // Scripts use the property name className for the attribute class. setAttribute, getAttribute
    // and removeAttribute all map it, so each of them reaches the same attribute.
    if (n.empty() || !el()) return E_INVALIDARG;
    if (equalsNoCase(n, "className")) n = "class";
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
      expandos_.set(com::toUtf16(n), value);
      return S_OK;
    }
    // Null and empty values are stored as an empty attribute here, while putAttrV removes the
    // attribute for them.
    el()->setAttribute(n, variantText(value).value_or(std::string()));
    return S_OK;
  }
  STDMETHODIMP getAttribute(BSTR name, LONG flags, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    // The result is set to null first, so each way of not finding the attribute can simply return
    // S_OK.
    out->vt = VT_NULL;
    std::string n = utf8(name);
    if (!el() || n.empty()) return S_OK;
    if (equalsNoCase(n, "className")) n = "class";
    if (const VARIANT* x = expandos_.value(com::toUtf16(n))) return VariantCopy(out, x);
    const std::string* v = nullptr;
    // Bit 1 of the flags asks for an exact match of upper and lower case, so the names are
    // compared one by one. Without it the element's own lookup decides.
    if (flags & 1) {
      for (const auto& a : el()->attributes())
        if (a.name == n) v = &a.value;
    } else {
      v = el()->attribute(n);
    }
    if (v) setBstrVariant(out, *v);
    return S_OK;
  }
  STDMETHODIMP removeAttribute(BSTR name, LONG, VARIANT_BOOL* out) override {
    std::string n = utf8(name);
    if (equalsNoCase(n, "className")) n = "class";
    return outBool(el() && el()->removeAttribute(n), out);
  }
  STDMETHODIMP get_parentElement(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Element* p = node_->parentElement();
    return p ? getElementObject(*p, out) : S_OK;
  }
  STDMETHODIMP get_style(IHTMLStyle** out) override {
    return newStyle(StyleMode::Inline, Ref<Element>(el()), out);
  }
  STDMETHODIMP get_document(IDispatch** out) override {
    if (!out) return E_POINTER;
    IHTMLDocument2* d = nullptr;
    HRESULT hr = getDocumentObject(*doc_, &d);
    *out = d;
    return hr;
  }
  STDMETHODIMP contains(IHTMLElement* child, VARIANT_BOOL* out) override {
    Node* n = nodeOf(child);
    return outBool(n && n->isInside(node_.get()), out);
  }
  STDMETHODIMP get_sourceIndex(long* out) override {
    // The index is the position in the document's list of all elements and is found by walking
    // that list. A node outside the tree, such as an element just created and not yet placed, gets
    // -1.
    const auto& all = doc_->allElements();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == node_.get()) return outLong(long(i), out);
    return outLong(-1, out);
  }
  // Boxes come from the view; a document without one (headless) answers zeros.
  LayoutBox box(bool* shown = nullptr) {
    LayoutBox b;
    // The layout fills b only if there is a view, the node is an element and the element has a
    // box. Otherwise b keeps its initial values, and shown tells the caller which case it was.
    bool laidOut = doc_->layout && el() && doc_->layout->boxOf(*el(), b);
    if (shown) *shown = laidOut;
    return b;
  }
  STDMETHODIMP get_offsetLeft(long* out) override { return outLong(box().offsetLeft, out); }
  STDMETHODIMP get_offsetTop(long* out) override { return outLong(box().offsetTop, out); }
  STDMETHODIMP get_offsetWidth(long* out) override { return outLong(box().width, out); }
  STDMETHODIMP get_offsetHeight(long* out) override { return outLong(box().height, out); }
  // The view knows the offset parent; without a box the body stands in (none for the body and the root).
  STDMETHODIMP get_offsetParent(IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    bool shown = false;
    LayoutBox b = box(&shown);
    Element* parent = shown ? b.offsetParent : (isDocumentBox() ? nullptr : doc_->body());
    // An element is never reported as its own offset parent; in that case the answer is null with
    // S_OK.
    return parent && parent != el() ? getElementObject(*parent, out) : S_OK;
  }
  STDMETHODIMP get_innerHTML(BSTR* out) override { return outString(innerHtml(*node_), out); }
  STDMETHODIMP put_innerHTML(BSTR v) override {
    // Elements such as BR or IMG cannot have content, so writing any into them fails.
    // put_innerText follows the same rule.
    if (!el() || el()->isVoid()) return E_FAIL;
    setInnerHtml(*el(), utf8(v));
    return S_OK;
  }
  STDMETHODIMP get_innerText(BSTR* out) override { return outString(innerText(*node_), out); }
  STDMETHODIMP put_innerText(BSTR v) override {
    if (!el() || el()->isVoid()) return E_FAIL;
    setInnerText(*el(), utf8(v));
    return S_OK;
  }
  STDMETHODIMP get_outerHTML(BSTR* out) override { return outString(outerHtml(*node_), out); }
  STDMETHODIMP put_outerHTML(BSTR v) override {
    if (!el()) return E_FAIL;
    return setOuterHtml(*el(), utf8(v)) ? S_OK : E_FAIL;
  }
  STDMETHODIMP get_outerText(BSTR* out) override { return get_innerText(out); }
  STDMETHODIMP insertAdjacentHTML(BSTR where, BSTR html) override {
    if (!el()) return E_FAIL;
    return ::tomelo::html::insertAdjacentHtml(*el(), utf8(where), utf8(html)) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP insertAdjacentText(BSTR where, BSTR text) override {
    if (!el()) return E_FAIL;
    // The leading colons select the free function. Without them the name would be found as this
    // very member.
    return ::tomelo::html::insertAdjacentText(*el(), utf8(where), utf8(text)) ? S_OK : E_INVALIDARG;
  }
  STDMETHODIMP get_isTextEdit(VARIANT_BOOL* out) override {
    return outBool(is("BODY") || is("TEXTAREA") || (is("INPUT") && !isButtonInput(*el())), out);
  }
  STDMETHODIMP click() override { return S_OK; }
  STDMETHODIMP scrollIntoView(VARIANT) override { return S_OK; }
  STDMETHODIMP toString(BSTR* out) override { return outString(std::string("[object]"), out); }
  STDMETHODIMP get_children(IDispatch** out) override {
    // The collection comes back as its own interface type and is then passed on as IDispatch. The
    // reference taken by newCollection goes to the caller, so no further AddRef is made.
    IHTMLElementCollection* c = nullptr;
    HRESULT hr = newCollection(node_, Filter::Children, &c);
    if (out) *out = c;
    return hr;
  }
  STDMETHODIMP get_all(IDispatch** out) override {
    IHTMLElementCollection* c = nullptr;
    HRESULT hr = newCollection(node_, Filter::All, &c);
    if (out) *out = c;
    return hr;
  }
  // IHTMLElement2
  STDMETHODIMP get_currentStyle(IHTMLCurrentStyle** out) override {
    return newStyle(StyleMode::Current, Ref<Element>(el()), out);
  }
  STDMETHODIMP getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override {
    return newCollection(node_, Filter::Tag, out, upperAscii(utf8(tag)));
  }
  bool isDocumentBox() { return is("BODY") || is("HTML"); }
  STDMETHODIMP get_scrollWidth(long* out) override {
    int32_t w = box().scrollWidth, h = 0;
    // BODY and HTML stand for the whole page, so the size of the document replaces that of their
    // box. The layout fills both numbers, and just the one asked for is used.
    if (isDocumentBox() && doc_->layout) doc_->layout->documentSize(w, h);
    return outLong(w, out);
  }
  STDMETHODIMP get_scrollHeight(long* out) override {
    int32_t w = 0, h = box().scrollHeight;
    if (isDocumentBox() && doc_->layout) doc_->layout->documentSize(w, h);
    return outLong(h, out);
  }
  STDMETHODIMP get_clientWidth(long* out) override {
    int32_t w = box().clientWidth, h = 0;
    if (isDocumentBox() && doc_->layout) doc_->layout->clientSize(w, h);
    return outLong(w, out);
  }
  STDMETHODIMP get_clientHeight(long* out) override {
    int32_t w = 0, h = box().clientHeight;
    if (isDocumentBox() && doc_->layout) doc_->layout->clientSize(w, h);
    return outLong(h, out);
  }
  STDMETHODIMP get_clientTop(long* out) override { return outLong(0, out); }
  STDMETHODIMP get_clientLeft(long* out) override { return outLong(0, out); }
  STDMETHODIMP get_scrollTop(long* out) override {
    // Only BODY and HTML report a scroll position; other elements, and documents without a view,
    // answer 0.
    int32_t x = 0, y = 0;
    if (isDocumentBox() && doc_->layout) doc_->layout->scrollPosition(x, y);
    return outLong(y, out);
  }
  STDMETHODIMP get_scrollLeft(long* out) override {
    int32_t x = 0, y = 0;
    if (isDocumentBox() && doc_->layout) doc_->layout->scrollPosition(x, y);
    return outLong(x, out);
  }
  STDMETHODIMP put_scrollTop(long v) override {
    int32_t x = 0, y = 0;
    if (!isDocumentBox() || !doc_->layout) return S_OK;
    // scrollTo sets both directions at once, so the current position is read first to keep the
    // horizontal one. put_scrollLeft does the same for the vertical one.
    doc_->layout->scrollPosition(x, y);
    doc_->layout->scrollTo(x, v);
    return S_OK;
  }
  STDMETHODIMP put_scrollLeft(long v) override {
    int32_t x = 0, y = 0;
    if (!isDocumentBox() || !doc_->layout) return S_OK;
    doc_->layout->scrollPosition(x, y);
    doc_->layout->scrollTo(v, y);
    return S_OK;
  }
  // IHTMLBodyElement
  STDMETHODIMP createTextRange(IHTMLTxtRange** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!el()) return E_FAIL;
    return handOut<IHTMLTxtRange>(new RangeObject(TextRange(Ref<Node>(el()))), out);
  }
  // TITLE, SCRIPT and comment texts.
  STDMETHODIMP get_text(BSTR* out) override {
    if (node_->isComment()) return outString(static_cast<CommentNode*>(node_.get())->commentText(), out);
    std::string t;
    // Only text that sits directly below the node is joined; text inside child elements is not
    // included.
    for (const auto& c : node_->childNodes())
      if (c->isText()) t += c->data();
    return outString(t, out);
  }
  STDMETHODIMP put_text(BSTR v) override {
    if (!el()) return E_FAIL;
    while (el()->childCount()) el()->removeChild(0);
    // All children have been removed by now, elements as well as text. An empty string leaves the
    // element without children instead of adding an empty text node.
    std::string t = utf8(v);
    if (!t.empty()) el()->appendChild(doc_->createText(t));
    return S_OK;
  }
  // STYLE and LINK sheets.
  STDMETHODIMP get_styleSheet(IHTMLStyleSheet** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!is("STYLE")) return E_FAIL;
    return handOut<IHTMLStyleSheet>(new SheetObject(Ref<Element>(el())), out);
  }
  STDMETHODIMP get_readyState(BSTR* out) override { return outString(std::string("complete"), out); }
  // IMG: the attribute's numbers, else the laid-out box.
  STDMETHODIMP get_width(long* out) override {
    const std::string* v = el() ? el()->attribute("width") : nullptr;
    return outLong(v ? leadingLong(*v) : box().width, out);
  }
  STDMETHODIMP get_height(long* out) override {
    const std::string* v = el() ? el()->attribute("height") : nullptr;
    return outLong(v ? leadingLong(*v) : box().height, out);
  }
  STDMETHODIMP get_complete(VARIANT_BOOL* out) override { return outBool(true, out); }
  // OBJECT elements are never activated here.
  STDMETHODIMP get_readyState(long* out) override { return outLong(4, out); }
  // Forms.
  STDMETHODIMP get_elements(IDispatch** out) override {
    IHTMLElementCollection* c = nullptr;
    HRESULT hr = newCollection(node_, Filter::FormElements, &c);
    if (out) *out = c;
    return hr;
  }
  STDMETHODIMP get_form(IHTMLFormElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The search goes upwards, so the nearest enclosing FORM wins. An element outside any form
    // gets null with S_OK.
    for (Element* p = node_->parentElement(); p; p = p->parentElement()) {
      if (p->is("FORM")) {
        IHTMLElement* e = nullptr;
        HRESULT hr = getElementObject(*p, &e);
        if (FAILED(hr)) return hr;
        // QueryInterface takes its own reference for the caller, so the one that getElementObject
        // gave to e is released right after, whether or not the query succeeded.
        hr = e->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(out));
        e->Release();
        return hr;
      }
    }
    return S_OK;
  }
  STDMETHODIMP get_type(BSTR* out) override {
    // A missing type reads as "text" and "CHECKBOX" as "checkbox", so scripts can compare with
    // lower-case names.
    if (is("INPUT")) return outString(lowerAscii(el()->attributeOr("type", "text")), out);
    if (is("TEXTAREA")) return outString(std::string("textarea"), out);
    return getAttrS("type", out);
  }
  STDMETHODIMP get_value(BSTR* out) override {
    // A TEXTAREA keeps its value as content and not as an attribute, so its value is its text.
    if (is("TEXTAREA")) return get_text(out);
    return getAttrS("value", out);
  }

 private:
  Ref<Node> node_;
  Ref<Document> doc_;
};

// getElementObject sets e to null before it can fail, so out is null whenever the result is an
// error. out itself must not be null; the collections check that before they call.
HRESULT elementDispatch(Node* node, IDispatch** out) {
  IHTMLElement* e = nullptr;
  HRESULT hr = getElementObject(*node, &e);
  *out = e;
  return hr;
}

// ---- Location, window and document --------------------------------------------------------------------------

class LocationObject final : public Counted, public NoAttributes, public facets::HtmlLocation<LocationObject> {
 public:
  // The host is copied when the object is created. A location object handed out earlier does not
  // notice when setWindowHost installs another host.
  LocationObject(Ref<Document> d, WindowHost* host) : doc_(std::move(d)), host_(host) {}
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLLocation)
  TOMELO_SIMPLE_QI(IHTMLLocation)
  STDMETHODIMP get_href(BSTR* out) override { return outString(doc_->url(), out); }
  // Reading comes from the document's address, but writing asks the host to navigate. Without a
  // host there is nothing that could load a page, so the call fails.
  STDMETHODIMP put_href(BSTR url) override { return host_ ? host_->navigate(url, false) : E_FAIL; }
  STDMETHODIMP assign(BSTR url) override { return put_href(url); }
  STDMETHODIMP replace(BSTR url) override { return host_ ? host_->navigate(url, true) : E_FAIL; }
  STDMETHODIMP reload(VARIANT_BOOL force) override { return host_ ? host_->reload(force != VARIANT_FALSE) : E_FAIL; }
  STDMETHODIMP toString(BSTR* out) override { return get_href(out); }
  // The parts of the address: scheme with its colon, host with port, path, query with "?", fragment with "#".
  struct Parts {
    std::string protocol, host, hostname, port, pathname, search, hash;
  };
  // Splits the address anew on each call. After the scheme, "//h:81/a?b#c" gives hash "#c", search
  // "?b", host "h:81", hostname "h", port "81" and pathname "/a". An address without a colon
  // leaves all parts empty, and "about:blank" has the protocol "about:" and the pathname "blank".
  Parts parts() {
    Parts p;
    std::string_view u = doc_->url();
    size_t colon = u.find(':');
    if (colon == std::string_view::npos) return p;
    p.protocol = std::string(u.substr(0, colon + 1));
    std::string_view rest = u.substr(colon + 1);
    // The fragment is cut off before the query is looked for, since a question mark after the hash
    // sign belongs to the fragment.
    size_t hashAt = rest.find('#');
    if (hashAt != std::string_view::npos) {
      p.hash = std::string(rest.substr(hashAt));
      rest = rest.substr(0, hashAt);
    }
    size_t q = rest.find('?');
    if (q != std::string_view::npos) {
      p.search = std::string(rest.substr(q));
      rest = rest.substr(0, q);
    }
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      size_t slash = rest.find('/');
      // Without a slash, substr takes everything up to the end, so the whole rest is the host and
      // the path stays empty.
      p.host = std::string(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      size_t pc = p.host.rfind(':');
      // Without a port pc is npos, and the host name is then the whole host.
      p.hostname = p.host.substr(0, pc);
      if (pc != std::string::npos) p.port = p.host.substr(pc + 1);
    }
    p.pathname = std::string(rest);
    return p;
  }
  STDMETHODIMP get_protocol(BSTR* out) override { return outString(parts().protocol, out); }
  STDMETHODIMP get_host(BSTR* out) override { return outString(parts().host, out); }
  STDMETHODIMP get_hostname(BSTR* out) override { return outString(parts().hostname, out); }
  STDMETHODIMP get_port(BSTR* out) override { return outString(parts().port, out); }
  STDMETHODIMP get_pathname(BSTR* out) override { return outString(parts().pathname, out); }
  STDMETHODIMP get_search(BSTR* out) override { return outString(parts().search, out); }
  STDMETHODIMP get_hash(BSTR* out) override { return outString(parts().hash, out); }

 private:
  Ref<Document> doc_;
  WindowHost* host_;
};

class DocumentObject;

// The window lives inside its document object and shares its count.
class WindowObject final : public NoAttributes, public facets::HtmlWindow2<WindowObject> {
 public:
  // The owner is a plain pointer. The window is a member of the owner, so a counted reference back
  // would keep the document object alive forever.
  explicit WindowObject(DocumentObject* owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  TOMELO_DISPATCH(IHTMLWindow2)

  STDMETHODIMP get_document(IHTMLDocument2** out) override;
  STDMETHODIMP get_name(BSTR* out) override { return outString(com::toUtf8(name_), out); }
  STDMETHODIMP put_name(BSTR v) override {
    name_ = v ? std::u16string(v, SysStringLen(v)) : std::u16string();
    return S_OK;
  }
  IHTMLWindow2* self() { return this; }
  STDMETHODIMP get_self(IHTMLWindow2** out) override { return handOut<IHTMLWindow2>(this, out); }
  STDMETHODIMP get_window(IHTMLWindow2** out) override { return handOut<IHTMLWindow2>(this, out); }
  // The window is its own frames collection: length and item on it count and return the frames.
  STDMETHODIMP get_frames(IHTMLFramesCollection2** out) override { return handOut<IHTMLFramesCollection2>(this, out); }
  // What the host returns is passed on without AddRef, so it has to come back already counted. If
  // the host has no parent, the window answers itself, and only then is a reference taken here.
  // get_top follows the same pattern.
  STDMETHODIMP get_parent(IHTMLWindow2** out) override {
    if (!out) return E_POINTER;
    *out = host_ ? host_->parentWindow() : nullptr;
    if (!*out) *out = (AddRef(), this);
    return S_OK;
  }
  STDMETHODIMP get_top(IHTMLWindow2** out) override {
    if (!out) return E_POINTER;
    *out = host_ ? host_->topWindow() : nullptr;
    if (!*out) *out = (AddRef(), this);
    return S_OK;
  }
  STDMETHODIMP get_length(long* out) override { return outLong(host_ ? host_->frameCount() : 0, out); }
  STDMETHODIMP item(VARIANT* index, VARIANT* out) override {
    if (!index || !out) return E_POINTER;
    VariantInit(out);
    VARIANT i;
    VariantInit(&i);
    // Without a host there are no frames, so each index is refused, in line with the length of 0
    // reported above.
    if (!host_ || FAILED(VariantChangeType(&i, index, 0, VT_I4))) return E_INVALIDARG;
    IHTMLWindow2* w = host_->frame(i.lVal);
    if (!w) return E_INVALIDARG;
    out->vt = VT_DISPATCH;
    out->pdispVal = w;  // already counted
    return S_OK;
  }
  STDMETHODIMP get_location(IHTMLLocation** out) override;
  STDMETHODIMP navigate(BSTR url) override { return host_ ? host_->navigate(url, false) : E_FAIL; }
  STDMETHODIMP execScript(BSTR code, BSTR language, VARIANT* result) override {
    // The result is initialised before the host is tried, so the caller can clear it even when
    // there is no host or the script fails.
    if (result) VariantInit(result);
    return host_ ? host_->execScript(code, language, result) : E_FAIL;
  }
  STDMETHODIMP get_external(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = host_ ? host_->external() : nullptr;
    // No external object is an error, whereas get_event below treats no current event as a normal
    // answer of null.
    return *out ? S_OK : E_FAIL;
  }
  STDMETHODIMP get_event(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = host_ ? host_->event() : nullptr;
    return S_OK;
  }
  STDMETHODIMP alert(BSTR text) override {
    if (host_) host_->alertBox(text);
    return S_OK;
  }
  STDMETHODIMP scroll(long x, long y) override { return scrollTo(x, y); }
  STDMETHODIMP scrollTo(long x, long y) override;
  STDMETHODIMP scrollBy(long x, long y) override;
  STDMETHODIMP toString(BSTR* out) override { return outString(std::string("[object]"), out); }
  STDMETHODIMP focus() override { return S_OK; }
  STDMETHODIMP blur() override { return S_OK; }

  DocumentObject* owner_;
  // Not owned, and null until setWindowHost is called. Each method that needs the host must test
  // it, as a document can exist without a browser around it.
  WindowHost* host_ = nullptr;
  std::u16string name_;
};

// The COM object of a whole document. It holds the tree, contains the window and keeps the page
// state that the tree does not know, such as readyState. The tree points back to it through
// wrapper, so one tree has one document object at a time.
class DocumentObject final : public Counted,
                             public NoAttributes,
                             public IHtmlNodeAccess,
                             public IOleCommandTarget,
                             public facets::HtmlDocument2<DocumentObject>,
                             public facets::HtmlDocument3<DocumentObject> {
 public:
  // The window gets the address of an object that is still being built, so its constructor may
  // only store the pointer.
  explicit DocumentObject(Document& d) : doc_(&d), window_(this) { d.wrapper = this; }
  ~DocumentObject() override {
    // replaceTree may have moved this object to another tree, and a tree may have received another
    // object, so the back pointer is cleared only if it still points here.
    if (doc_->wrapper == this) doc_->wrapper = nullptr;
  }
  TOMELO_COUNTED
  TOMELO_DISPATCH(IHTMLDocument2)

  Node* accessNode() override { return doc_.get(); }
  Document* accessDocument() override { return doc_.get(); }
  Document& doc() { return *doc_; }
  WindowObject& window() { return window_; }
  // Read as text by get_readyState and as a number by stockReadyState, which knows five states by
  // name.
  std::string readyState = "complete";
  std::unique_ptr<DocumentExtension> extension;

  // A document that loads itself takes the loaded tree in place of its own.
  void replaceTree(Document& tree) {
    // The back pointer of the old tree is cleared first, because the assignment that follows may
    // release the last reference to that tree. Objects handed out earlier, such as collections and
    // locations, hold their own reference and stay with the old tree.
    if (doc_->wrapper == this) doc_->wrapper = nullptr;
    doc_ = Ref<Document>(&tree);
    tree.wrapper = this;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The extension is asked last, so it can add interfaces but not replace the ones above. The
    // reference for whatever it returns is taken on this document by the AddRef below, so its
    // interfaces have to share the document's count.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument2) *ppv = static_cast<IHTMLDocument2*>(this);
    else if (riid == IID_IHTMLDocument3) *ppv = static_cast<IHTMLDocument3*>(this);
    else if (riid == IID_IHtmlNodeAccess) *ppv = static_cast<IHtmlNodeAccess*>(this);
    else if (riid == IID_IOleCommandTarget) *ppv = static_cast<IOleCommandTarget*>(this);
    else if (riid == IID_IDispatchEx) *ppv = &dispatchEx_;
    else if (extension) extension->query(riid, ppv);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IOleCommandTarget: the commands of the browser that shows the document (zoom, print …).
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override {
    // Only the standard commands, which come without a group, are handled. They are passed to the
    // host; without one every command reports status 0, and Exec answers that it is not supported.
    if (group) return OLECMDERR_E_UNKNOWNGROUP;
    if (count && !commands) return E_POINTER;
    WindowHost* host = window_.host_;
    for (ULONG i = 0; i < count; ++i) commands[i].cmdf = host ? host->commandStatus(commands[i].cmdID) : 0;
    if (text) text->cwActual = 0;
    return S_OK;
  }
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out) override {
    if (group) return OLECMDERR_E_UNKNOWNGROUP;
    WindowHost* host = window_.host_;
    return host ? host->execCommand(command, option, in, out) : OLECMDERR_E_NOTSUPPORTED;
  }

  // The collections are created anew on each call and are live, so asking twice gives two objects
  // with the same content. get_plugins and get_embeds use the same filter.
  HRESULT collection(Filter f, IHTMLElementCollection** out) { return newCollection(Ref<Node>(doc_.get()), f, out); }
  STDMETHODIMP get_all(IHTMLElementCollection** out) override { return collection(Filter::All, out); }
  STDMETHODIMP get_images(IHTMLElementCollection** out) override { return collection(Filter::Images, out); }
  STDMETHODIMP get_links(IHTMLElementCollection** out) override { return collection(Filter::Links, out); }
  STDMETHODIMP get_forms(IHTMLElementCollection** out) override { return collection(Filter::Forms, out); }
  STDMETHODIMP get_anchors(IHTMLElementCollection** out) override { return collection(Filter::Anchors, out); }
  STDMETHODIMP get_scripts(IHTMLElementCollection** out) override { return collection(Filter::Scripts, out); }
  STDMETHODIMP get_embeds(IHTMLElementCollection** out) override { return collection(Filter::Embeds, out); }
  STDMETHODIMP get_plugins(IHTMLElementCollection** out) override { return collection(Filter::Embeds, out); }
  STDMETHODIMP get_applets(IHTMLElementCollection** out) override { return collection(Filter::Applets, out); }
  HRESULT elementOut(Element* e, IHTMLElement** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return e ? getElementObject(*e, out) : S_OK;
  }
  STDMETHODIMP get_body(IHTMLElement** out) override { return elementOut(doc_->body(), out); }
  STDMETHODIMP get_documentElement(IHTMLElement** out) override { return elementOut(doc_->documentElement(), out); }
  STDMETHODIMP get_activeElement(IHTMLElement** out) override {
    // When nothing has the focus the body is reported, so the answer is null only for a document
    // without a body.
    Element* active = doc_->activeElement();
    return elementOut(active ? active : doc_->body(), out);
  }
  STDMETHODIMP get_title(BSTR* out) override { return outString(doc_->title(), out); }
  STDMETHODIMP put_title(BSTR v) override {
    Element* title = nullptr;
    for (Node* n : doc_->allElements())
      if (n->isElement() && static_cast<Element*>(n)->is("TITLE")) title = static_cast<Element*>(n);
    // A document without a TITLE gets one at the end of its head. The head holds the new element
    // from then on, so the plain pointer stays valid after t is gone.
    if (!title) {
      Element* head = doc_->head();
      if (!head) return E_FAIL;
      Ref<Element> t = doc_->createElement("TITLE");
      head->appendChild(t);
      title = t.get();
    }
    setInnerText(*title, utf8(v));
    return S_OK;
  }
  STDMETHODIMP get_selection(IHTMLSelectionObject** out) override {
    return handOut<IHTMLSelectionObject>(new SelectionObject(Ref<Document>(doc_.get())), out);
  }
  STDMETHODIMP get_readyState(BSTR* out) override { return outString(readyState, out); }
  STDMETHODIMP get_frames(IHTMLFramesCollection2** out) override {
    return handOut<IHTMLFramesCollection2>(&window_, out);
  }
  STDMETHODIMP get_parentWindow(IHTMLWindow2** out) override { return handOut<IHTMLWindow2>(&window_, out); }
  STDMETHODIMP get_location(IHTMLLocation** out) override {
    return handOut<IHTMLLocation>(new LocationObject(Ref<Document>(doc_.get()), window_.host_), out);
  }
  STDMETHODIMP get_URL(BSTR* out) override { return outString(doc_->url(), out); }
  STDMETHODIMP put_URL(BSTR v) override { return window_.navigate(v); }
  // The first META that names a character set wins, either in its charset attribute or inside
  // content. For "text/html; charset=utf-8" the text after "charset=", which is eight characters
  // long, is returned. Without such a META the answer is "utf-8".
  STDMETHODIMP get_charset(BSTR* out) override {
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (!e || !e->is("META")) continue;
      if (const std::string* cs = e->attribute("charset")) return outString(*cs, out);
      std::string content = lowerAscii(e->attributeOr("content"));
      size_t at = content.find("charset=");
      if (at != std::string::npos) return outString(content.substr(at + 8), out);
    }
    return outString(std::string("utf-8"), out);
  }
  STDMETHODIMP get_mimeType(BSTR* out) override { return outString(std::string("HTML Document"), out); }
  STDMETHODIMP createElement(BSTR tag, IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string t = utf8(tag);
    if (t.empty()) return E_INVALIDARG;
    // The older browser also takes a whole start tag: "<FONT color=red>".
    if (t.front() == '<') {
      // Of the parsed markup only the first node is used, and it has to be an element; leading
      // text or a comment is refused.
      auto nodes = doc_->parseFragment(t, doc_->body());
      if (nodes.empty() || !nodes.front()->isElement()) return E_INVALIDARG;
      floating_.push_back(nodes.front());
      return getElementObject(*nodes.front(), out);
    }
    Ref<Element> e = doc_->createElement(t);
    // A new element has no parent that would hold it. A script may also let go of its object
    // before placing it, so the node is kept here. Values set on it then wait in wrapperState
    // until an object is made for the node again.
    floating_.push_back(Ref<Node>(e.get()));
    return getElementObject(*e, out);
  }
  STDMETHODIMP elementFromPoint(long x, long y, IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without a view there are no positions to search, so the answer is null with S_OK, as it is
    // for a point where the layout finds nothing.
    Element* e = doc_->layout ? doc_->layout->elementFromPoint(x, y) : nullptr;
    return e ? getElementObject(*e, out) : S_OK;
  }
  STDMETHODIMP get_styleSheets(IHTMLStyleSheetsCollection** out) override {
    return handOut<IHTMLStyleSheetsCollection>(new SheetsObject(Ref<Document>(doc_.get())), out);
  }
  STDMETHODIMP createStyleSheet(BSTR href, long index, IHTMLStyleSheet** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    StyleSheet* s = doc_->createStyleSheet(index);
    if (!s) return E_FAIL;
    std::string h = utf8(href);
    if (!h.empty()) s->owner()->setAttribute("href", h);  // recorded; linked sheets are not fetched here
    return handOut<IHTMLStyleSheet>(new SheetObject(Ref<Element>(s->owner())), out);
  }
  STDMETHODIMP queryCommandSupported(BSTR c, VARIANT_BOOL* out) override {
    return outBool(TextRange::commandSupported(utf8(c)), out);
  }
  STDMETHODIMP execCommand(BSTR command, VARIANT_BOOL, VARIANT value, VARIANT_BOOL* out) override {
    // On the document a command works on the selection.
    std::string c = utf8(command);
    // Unsupported commands, a missing body and a missing selection all answer false with S_OK. The
    // selection's positions refer to the body's text, so the range is built over the body as in
    // SelectionObject::createRange.
    if (!TextRange::commandSupported(c) || !doc_->body()) return outBool(false, out);
    TextRange r{Ref<Node>(doc_->body())};
    if (!doc_->selection.active) return outBool(false, out);
    r.set(doc_->selection.start, doc_->selection.end);
    return outBool(r.execCommand(c, colorText(value)), out);
  }
  STDMETHODIMP toString(BSTR* out) override { return outString(std::string("[object]"), out); }
  STDMETHODIMP getElementById(BSTR id, IHTMLElement** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string key = utf8(id);
    // All ids are searched before any name, so an element with the matching id wins even if one
    // with that name comes earlier. Given an INPUT named "q" and, after it, a DIV with the id "q",
    // the DIV is returned.
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (e && e->attributeOr("id") == key) return getElementObject(*e, out);
    }
    for (Node* n : doc_->allElements()) {
      Element* e = n->asElement();
      if (e && e->attributeOr("name") == key) return getElementObject(*e, out);
    }
    return S_OK;
  }
  STDMETHODIMP getElementsByTagName(BSTR tag, IHTMLElementCollection** out) override {
    return newCollection(Ref<Node>(doc_.get()), Filter::Tag, out, upperAscii(utf8(tag)));
  }
  STDMETHODIMP getElementsByName(BSTR name, IHTMLElementCollection** out) override {
    return newCollection(Ref<Node>(doc_.get()), Filter::Named, out, utf8(name));
  }

 private:
  Ref<Document> doc_;
  WindowObject window_;
  // Elements created but not placed yet stay alive with the document object.
  std::vector<Ref<Node>> floating_;
};

STDMETHODIMP WindowObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The frames collection and the window share one pointer. A query for the private node interface
  // is passed to the document, which takes the reference itself, so that branch returns at once
  // instead of counting twice. This is how documentOf also works on a window.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLWindow2 || riid == IID_IHTMLFramesCollection2)
    *ppv = static_cast<IHTMLWindow2*>(this);
  else if (riid == IID_IHtmlNodeAccess) return owner_->QueryInterface(riid, ppv);
  else if (riid == IID_IDispatchEx) *ppv = &dispatchEx_;
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
// The window has no count of its own. Holding the window therefore keeps the whole document object
// alive, and releasing the last window reference can delete the document object with the window
// inside it.
STDMETHODIMP_(ULONG) WindowObject::AddRef() { return owner_->AddRef(); }
STDMETHODIMP_(ULONG) WindowObject::Release() { return owner_->Release(); }
STDMETHODIMP WindowObject::get_document(IHTMLDocument2** out) { return handOut<IHTMLDocument2>(owner_, out); }
STDMETHODIMP WindowObject::get_location(IHTMLLocation** out) { return owner_->get_location(out); }
STDMETHODIMP WindowObject::scrollTo(long x, long y) {
  if (LayoutProvider* l = owner_->doc().layout) l->scrollTo(x, y);
  return S_OK;
}
// The layout only knows absolute positions, so the current one is read first: from 300 down,
// scrolling by -50 goes to 250. Without a view the call does nothing and succeeds.
STDMETHODIMP WindowObject::scrollBy(long x, long y) {
  if (LayoutProvider* l = owner_->doc().layout) {
    int32_t cx = 0, cy = 0;
    l->scrollPosition(cx, cy);
    l->scrollTo(cx + x, cy + y);
  }
  return S_OK;
}

// Accepts any pointer that leads to a tree of this component. The cast holds because a document's
// wrapper is set only by DocumentObject. Null comes back for foreign objects, and the functions
// below then do nothing.
DocumentObject* documentObjectOf(IHTMLDocument2* d) {
  Document* doc = documentOf(d);
  return doc && doc->wrapper ? static_cast<DocumentObject*>(doc->wrapper) : nullptr;
}

// Gives the ready state as a number, so "interactive" is 3. It can only be read; a state text that
// is not in the table counts as complete, which is 4.
HRESULT stockReadyState(const DocumentObject* document, WORD flags, VARIANT* result) {
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (!result) return E_POINTER;
  static const std::map<std::string, long> states{
      {"uninitialized", 0}, {"loading", 1}, {"loaded", 2}, {"interactive", 3}, {"complete", 4}};
  auto it = states.find(document->readyState);
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = it == states.end() ? 4 : it->second;
  return S_OK;
}

}  // namespace

void setDocumentExtension(IHTMLDocument2* document, std::unique_ptr<DocumentExtension> extension) {
  if (DocumentObject* d = documentObjectOf(document)) d->extension = std::move(extension);
}

void replaceDocumentTree(IHTMLDocument2* document, Document& tree) {
  if (DocumentObject* d = documentObjectOf(document)) d->replaceTree(tree);
}

// Reuses the tree's document object or creates it, so repeated calls give the same pointer while
// someone holds it. The wrapper itself is not counted; the caller gets a reference of its own.
HRESULT getDocumentObject(Document& document, IHTMLDocument2** out) {
  if (!out) return E_POINTER;
  auto* d = document.wrapper ? static_cast<DocumentObject*>(document.wrapper) : new DocumentObject(document);
  return handOut<IHTMLDocument2>(d, out);
}

HRESULT getElementObject(Node& node, IHTMLElement** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Text and document nodes have no element object. This check also protects the cast below: the
  // wrapper of a document node is a DocumentObject, not an ElementObject.
  if (!node.isElement() && !node.isComment()) return E_INVALIDARG;
  auto* e = node.wrapper ? static_cast<ElementObject*>(node.wrapper) : new ElementObject(node);
  return handOut<IHTMLElement>(e, out);
}

// Works on any object of this component that answers the private interface, such as elements,
// ranges, windows and documents. The returned pointer is borrowed; the interface is released
// before the return, so the caller must keep the object or the tree alive.
Document* documentOf(IUnknown* object) {
  if (!object) return nullptr;
  IHtmlNodeAccess* a = nullptr;
  if (FAILED(object->QueryInterface(IID_IHtmlNodeAccess, reinterpret_cast<void**>(&a))) || !a) return nullptr;
  Document* d = a->accessDocument();
  a->Release();
  return d;
}

// Same path and same ownership as documentOf. For a range the result is the root of its text,
// which need not be the element closest to the covered text.
Node* nodeOf(IUnknown* object) {
  if (!object) return nullptr;
  IHtmlNodeAccess* a = nullptr;
  if (FAILED(object->QueryInterface(IID_IHtmlNodeAccess, reinterpret_cast<void**>(&a))) || !a) return nullptr;
  Node* n = a->accessNode();
  a->Release();
  return n;
}

// The host is not owned, so whoever sets it must set null or another host before it goes away.
// Location objects that were already handed out keep the host they were created with.
void setWindowHost(IHTMLDocument2* document, WindowHost* host) {
  if (DocumentObject* d = documentObjectOf(document)) d->window().host_ = host;
}

// Drops the expandos that earlier element objects left on their nodes, which also releases the
// objects stored in them. Elements whose object is still in use hold their values in that object
// and are not affected.
void forgetObjectState(Document& document) {
  for (Node* n : document.allElements()) n->wrapperState.reset();
}

WindowHost* windowHostOf(IHTMLDocument2* document) {
  DocumentObject* d = documentObjectOf(document);
  return d ? d->window().host_ : nullptr;
}

// Returns false only when the host says so; without a host, or when no object can be made for the
// target, the default action is allowed. A null target is passed to the host as a null element.
bool firePageEvent(Document& document, Node* target, const EventInit& event) {
  IHTMLDocument2* d = nullptr;
  if (FAILED(getDocumentObject(document, &d)) || !d) return true;
  WindowHost* host = windowHostOf(d);
  IHTMLElement* element = nullptr;
  bool allowed = true;
  // d is held during the call, so the document object survives even if a handler releases every
  // other reference to it. getElementObject refuses text and document nodes, and for those the
  // host is not called.
  if (host && (!target || SUCCEEDED(getElementObject(*target, &element)))) allowed = host->fireEvent(element, event);
  if (element) element->Release();
  d->Release();
  return allowed;
}

void setWindowName(IHTMLDocument2* document, const std::u16string& name) {
  if (DocumentObject* d = documentObjectOf(document)) d->window().name_ = name;
}

void setReadyState(IHTMLDocument2* document, const char* state) {
  // A null state means "complete". The text is stored as given, so it should be one of the names
  // that stockReadyState knows if the numeric state is to match.
  if (DocumentObject* d = documentObjectOf(document)) d->readyState = state ? state : "complete";
}

}  // namespace tomelo::html
