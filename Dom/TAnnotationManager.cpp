// The managers' shared part: lists, the register, the frame of an annotation, the colour table.
#include "Dom/TAnnotationManager.h"

#include "Dom/DomHelpers.h"

#include <string>

#include "Os/Utils/TUrl.h"

namespace {

using tldom::sameObject;

// Every annotation any manager of this server placed; the sticker callback finds its annotation here.
TAnnotationManager::List& Register() {
  // Built on first use and shared by all managers. An entry holds a reference, so a registered
  // annotation stays alive until its entry is removed.
  static TAnnotationManager::List entries;
  return entries;
}

// Returns right after the erase, which invalidates the iterator. The erase also drops the list's
// reference, possibly the last one. An object listed twice needs two calls.
bool removeFirst(TAnnotationManager::List& list, IUnknown* object) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!sameObject(*it, object)) continue;
    list.erase(it);
    return true;
  }
  return false;
}

struct Color {
  long index;
  const char16_t* html;
  const char16_t* name;
};
// Yellow must stay in row 0, which ColorToHtml uses for an index it does not find.
constexpr Color kColors[] = {
    {1, u"#FEFEAB", u"yellow"}, {2, u"#ABFEAB", u"green"}, {3, u"#ABDFFE", u"blue"}, {4, u"#FEABFE", u"pink"}};

// The match is exact, case included: "#fefeab" is not "#FEFEAB". A null text matches nothing.
bool same(BSTR text, const char16_t* wanted) { return text && std::u16string_view(text) == wanted; }

// The list itself, walked by position, with its manager kept alive.
class TAnnotationEnum : public CComObjectRootEx<CComMultiThreadModel>, public IEnumUnknown {
 public:
  BEGIN_COM_MAP(TAnnotationEnum)
    COM_INTERFACE_ENTRY(IEnumUnknown)
  END_COM_MAP()

  void Init(IUnknown* owner, TAnnotationManager::List* list, size_t at) {
    m_owner = owner;
    m_list = list;
    m_at = at;
  }
  // Hands out up to count items, each with a reference the caller must release. With two
  // annotations and m_at at 1, Next(3) gives one item, sets fetched to 1 and answers S_FALSE.
  // Positions are read from the live list, so an annotation added during the walk is still
  // reached.
  STDMETHOD(Next)(ULONG count, IUnknown** items, ULONG* fetched) override {
    // The count may be left out only for a single item, where S_OK or S_FALSE already tells
    // whether one was given.
    if (!items || (count != 1 && !fetched)) return E_INVALIDARG;
    ULONG given = 0;
    while (given < count && m_at < m_list->size()) {
      IAnnotationProperties* p = (*m_list)[m_at++];
      items[given] = p;
      if (p) p->AddRef();
      ++given;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // Landing exactly on the end still counts as success: with two annotations and m_at at 1,
  // Skip(1) answers S_OK and Skip(2) answers S_FALSE. Next then finds nothing until Reset.
  STDMETHOD(Skip)(ULONG count) override {
    m_at += count;
    return m_at <= m_list->size() ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    m_at = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumUnknown** copy) override {
    if (!copy) return E_INVALIDARG;
    CComObject<TAnnotationEnum>* other = nullptr;
    HRESULT hr = CComObject<TAnnotationEnum>::CreateInstance(&other);
    if (FAILED(hr)) return hr;
    other->Init(m_owner, m_list, m_at);
    // CreateInstance returns an object with no references; this one becomes the caller's.
    other->AddRef();
    *copy = other;
    return S_OK;
  }

 private:
  CComPtr<IUnknown> m_owner;
  // A bare pointer into the manager, valid only because m_owner keeps that manager alive.
  TAnnotationManager::List* m_list = nullptr;
  size_t m_at = 0;
};

}  // namespace

// A failed read is not reported; the value simply stays null.
CComBSTR GetStringProperty(IAnnotationProperties* props, const char16_t* name) {
  CComBSTR value;
  if (props) props->GetString(CComBSTR(name), &value);
  return value;
}

// Anything but S_OK counts as missing, S_FALSE included, even if the call wrote to value.
long GetLongProperty(IAnnotationProperties* props, const char16_t* name, long fallback) {
  long value = fallback;
  if (!props || props->GetLong(CComBSTR(name), &value) != S_OK) return fallback;
  return value;
}

HRESULT SetLongProperty(IAnnotationProperties* props, const char16_t* name, long value) {
  return props ? props->SetLong(CComBSTR(name), value) : E_INVALIDARG;
}

HRESULT SetStringProperty(IAnnotationProperties* props, const char16_t* name, BSTR value) {
  return props ? props->SetString(CComBSTR(name), value) : E_INVALIDARG;
}

// Must run in the destructor body, while m_annotations still exists to name the entries to take
// out.
TAnnotationManager::~TAnnotationManager() { LeaveRegister(); }

// The register held on to a manager's annotations after the manager was gone, so that a page restored
// again bound its stickers to the objects of the earlier restore; a manager's entries go with it.
void TAnnotationManager::LeaveRegister() {
  // The flag makes a second call harmless, as when a manager is unbound and then destroyed. It
  // stays false, so annotations added later go into the manager's own list alone.
  if (!m_registered) return;
  m_registered = false;
  for (auto& props : m_annotations) removeFirst(Register(), props);
}

size_t TAnnotationManager::RegisterSize() { return Register().size(); }

HRESULT TAnnotationManager::BindTreeRoot(IWebBrowserTreeRoot* node) {
  // Let go of by its node: the caller may still read the list (the pieces of a split), but the sticker
  // callbacks of a page restored again must not find these objects.
  if (!node) {
    LeaveRegister();
    m_node = nullptr;
    m_document.Release();
    return S_OK;
  }
  m_node = node;
  // The old document is let go first because CComPtr expects to be empty when its address is
  // passed out. If GetDocument fails, the manager stays bound to the node without a document.
  m_document.Release();
  return node->GetDocument(&m_document);
}

HRESULT TAnnotationManager::Enumerate(IUnknown* owner, IEnumUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TAnnotationEnum>* walk = nullptr;
  HRESULT hr = CComObject<TAnnotationEnum>::CreateInstance(&walk);
  if (FAILED(hr)) return hr;
  walk->Init(owner, &m_annotations, 0);
  walk->AddRef();
  *out = walk;
  return S_OK;
}

// Removing comes first, so an object passed as both ends up in the list; the other way round, a
// new one would be added and taken out again. The result is that of the last step done, so an add
// hides the S_FALSE of a removal that found nothing.
HRESULT TAnnotationManager::UpdateList(IUnknown* removed, IAnnotationProperties* added) {
  HRESULT hr = S_OK;
  if (removed) hr = RemoveAnnotation(removed);
  if (added) hr = AddAnnotation(added);
  return hr;
}

CComBSTR TAnnotationManager::NodeUrl() const {
  CComBSTR url;
  if (m_node) m_node->GetUrl(&url);
  return url;
}

HRESULT TAnnotationManager::AddAnnotation(IAnnotationProperties* props) {
  m_annotations.emplace_back(props);
  if (m_registered) Register().emplace_back(props);
  return S_OK;
}

HRESULT TAnnotationManager::RemoveAnnotation(IUnknown* object) {
  // The lists may hold the last references to object, and the second removal still compares
  // against it.
  CComPtr<IUnknown> keep(object);
  const bool mine = removeFirst(m_annotations, object);
  removeFirst(Register(), object);
  return mine ? S_OK : S_FALSE;
}

HRESULT TAnnotationManager::FindAnnotationById(long id, IAnnotationProperties** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  for (auto& props : m_annotations) {
    long value = 0;
    if (!props || props->GetLong(CComBSTR(u"id"), &value) != S_OK || value != id) continue;
    return props.CopyTo(out);
  }
  // Not found is S_FALSE here but E_FAIL in FindGlobalAnnotation, so callers cannot test both the
  // same way.
  return S_FALSE;
}

HRESULT TAnnotationManager::FindGlobalAnnotation(long id, IAnnotationProperties** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  for (auto& props : Register()) {
    long value = 0;
    if (!props || FAILED(props->GetLong(CComBSTR(u"id"), &value)) || value != id) continue;
    return props->QueryInterface(IID_IAnnotationProperties, reinterpret_cast<void**>(out));
  }
  return E_FAIL;
}

// Looks by the annotation's URL when it has one, otherwise by its position. A successful position
// lookup stores the URL found, so the next call takes the URL path.
HRESULT TAnnotationManager::FindAnnotationNode(IAnnotationProperties* props, IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  if (!props || !m_node) return E_FAIL;
  CComBSTR url = GetStringProperty(props, u"url");
  if (url && url.Length()) {
    CComBSTR own = NodeUrl();
    if (own && TUrl(static_cast<LPCWSTR>(url.m_str)).equals(TUrl(static_cast<LPCWSTR>(own.m_str)), false))
      return E_FAIL;
    // S_FALSE from the search becomes E_FAIL, since S_OK promises the caller a node.
    return m_node->FindByUrl(url, node) == S_OK ? S_OK : E_FAIL;
  }
  POINT point{LONG(GetLongProperty(props, u"x")), LONG(GetLongProperty(props, u"y"))};
  // HitTest may rewrite the point, so the original is kept to detect that. If (300, 200) comes
  // back as (20, 50), the annotation's x and y become 20 and 50.
  const POINT asked = point;
  HRESULT hr = m_node->HitTest(&point, node);
  if (FAILED(hr)) return hr;
  if (point.x != asked.x || point.y != asked.y) {
    SetLongProperty(props, u"x", point.x);
    SetLongProperty(props, u"y", point.y);
  }
  if (!*node) return E_FAIL;
  CComBSTR found;
  (*node)->GetUrl(&found);
  SetStringProperty(props, u"url", found);
  return S_OK;
}

HRESULT TAnnotationManager::ColorToHtml(long index, BSTR* html) {
  if (!html) return E_INVALIDARG;
  // An unknown index falls back to the first row: 3 gives "#ABDFFE", while 0 or 9 gives "#FEFEAB".
  // The two lookups below answer E_FAIL instead.
  const Color* color = &kColors[0];
  for (const auto& c : kColors)
    if (c.index == index) color = &c;
  *html = SysAllocString(color->html);
  return *html ? S_OK : E_FAIL;
}

HRESULT TAnnotationManager::ColorNameFromHtml(BSTR html, BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  for (const auto& c : kColors)
    if (same(html, c.html)) return (*name = SysAllocString(c.name)) ? S_OK : E_FAIL;
  return E_FAIL;
}

HRESULT TAnnotationManager::ColorHtmlFromName(BSTR name, BSTR* html) {
  if (!html) return E_INVALIDARG;
  *html = nullptr;
  for (const auto& c : kColors)
    if (same(name, c.name)) return (*html = SysAllocString(c.html)) ? S_OK : E_FAIL;
  return E_FAIL;
}
