// The frame tree: documents placed under the document that contains their frame, found by browser, address,
// name, point or selection, and the annotation managers of each.
#include "Dom/TWebBrowserTreeRoot.h"

#include <string>

#include "Os/Utils/TUrl.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Gui/WinUser.h"

namespace {

// A null string equals an empty one. The comparison is case-sensitive.
bool sameText(BSTR a, const char16_t* b) {
  const char16_t* x = a ? a : u"";
  const char16_t* y = b ? b : u"";
  return std::u16string_view(x) == std::u16string_view(y);
}

// Adds the reference that the caller must release. A null object is handed out as null with S_OK,
// so callers of the getters have to test the pointer as well as the result.
template <class T>
HRESULT handOut(T* object, T** out) {
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

}  // namespace

// Orders by content, not by pointer, with null equal to empty. Case counts, so two spellings of a
// type get two managers.
bool TWebBrowserTreeRoot::TypeOrder::operator()(const CComBSTR& a, const CComBSTR& b) const {
  const char16_t* x = a.m_str ? a.m_str : u"";
  const char16_t* y = b.m_str ? b.m_str : u"";
  return std::u16string_view(x) < std::u16string_view(y);
}

TWebBrowserTreeRoot::~TWebBrowserTreeRoot() {
  // Managers may live on through references held elsewhere, so they are unbound from this node
  // before anything else is torn down.
  DropManagers();
  m_objects.clear();
  m_frames.clear();
  m_url.Empty();
  m_window.Release();
  m_document.Release();
  m_browser.Release();
}

void TWebBrowserTreeRoot::DropManagers() {
  Managers managers;
  // The map is emptied before the managers are called. A manager that calls back into this node
  // then finds no managers, and can't disturb the loop, which runs over the local map.
  managers.swap(m_managers);
  for (auto& [type, manager] : managers)
    if (manager) manager->SetTreeRoot(nullptr);
}

// Fills in the document and window on demand and keeps them until Reset. A failure changes nothing
// already held, so a later call can pick up where this one stopped.
HRESULT TWebBrowserTreeRoot::EnsureDocument() {
  if (!m_document) {
    CComPtr<IDispatch> document;
    if (!m_browser || FAILED(m_browser->get_Document(&document)) || !document) return E_FAIL;
    CComQIPtr<IHTMLDocument2> html(document.p);
    if (!html) return E_FAIL;
    m_document = html;
  }
  if (!m_window && (FAILED(m_document->get_parentWindow(&m_window)) || !m_window)) return E_FAIL;
  return S_OK;
}

// Places a browser in the tree. S_OK means it was placed, S_FALSE that the tree already has it,
// and a failure that no node here took it; the recursion below depends on these answers.
STDMETHODIMP TWebBrowserTreeRoot::DocumentComplete(IDispatch* browser, BSTR url) {
  CComQIPtr<IWebBrowser2> reported(browser);
  if (!reported) return E_FAIL;
  // A repeated report for this node's own browser changes neither the address nor the document.
  // Reset is what frees the node for a new fill.
  if (m_browser && m_browser.IsEqualObject(reported)) return S_FALSE;
  if (!m_browser) {
    m_browser = reported;
    m_url = url;
    // The result is ignored because the document may not be available yet; placing a frame tries
    // again.
    EnsureDocument();
    return S_OK;
  }
  // A frame already in the tree is not placed twice.
  CComPtr<IWebBrowserTreeRoot> known;
  if (FindByBrowser(reported, &known) == S_OK) return S_FALSE;
  // A frame: placed under the node whose window holds the frame's document.
  CComPtr<IDispatch> parent;
  // For a browser inside a frame, the parent is the document that contains the frame.
  if (FAILED(reported->get_Parent(&parent)) || !parent) return E_FAIL;
  CComQIPtr<IHTMLDocument2> container(parent.p);
  if (!container) return E_FAIL;
  CComPtr<IHTMLWindow2> containerWindow;
  if (FAILED(container->get_parentWindow(&containerWindow)) || !containerWindow) return E_FAIL;
  if (!m_window) EnsureDocument();
  // The windows are compared by COM identity. When this node's window can't be had, there is
  // nothing to compare and the frame is placed here.
  if (!m_window || m_window.IsEqualObject(containerWindow)) {
    CComPtr<IWebBrowserTreeRoot> frame;
    HRESULT hr = CreateInstance(&frame);
    if (FAILED(hr)) return hr;
    // The new node has no browser yet, so this call takes the first branch above and simply fills
    // it.
    hr = frame->DocumentComplete(browser, url);
    if (SUCCEEDED(hr) || !m_window) m_frames.push_back(frame);
    return hr;
  }
  HRESULT hr = E_FAIL;
  // The container isn't this document, so each child tries the same placement in its own subtree
  // until one succeeds. Without children the answer is E_FAIL.
  for (auto& frame : m_frames) {
    hr = frame ? frame->DocumentComplete(browser, url) : E_FAIL;
    if (SUCCEEDED(hr)) return hr;
  }
  return hr;
}

STDMETHODIMP TWebBrowserTreeRoot::GetFrameCount(long* count) {
  if (!count) return E_INVALIDARG;
  *count = long(m_frames.size());
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::GetFrame(long index, IWebBrowserTreeRoot** frame) {
  if (!frame) return E_INVALIDARG;
  *frame = nullptr;
  if (index < 0 || size_t(index) >= m_frames.size()) return E_INVALIDARG;
  if (!m_frames[size_t(index)]) return E_FAIL;
  return handOut(m_frames[size_t(index)].p, frame);
}

STDMETHODIMP TWebBrowserTreeRoot::AddObject(IUnknown* object) {
  // A null object is stored too and counts as an entry. Entries stay until the node is destroyed;
  // Reset doesn't remove them.
  m_objects.emplace_back(object);
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::GetObjectCount(long* count) {
  if (!count) return E_INVALIDARG;
  *count = long(m_objects.size());
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::GetObject(long index, IUnknown** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (index < 0 || size_t(index) >= m_objects.size()) return E_FAIL;
  return handOut(m_objects[size_t(index)].p, object);
}

// Empties the node so that the next DocumentComplete fills it as if new. The managers and added
// objects are kept.
STDMETHODIMP TWebBrowserTreeRoot::Reset() {
  m_browser.Release();
  m_document.Release();
  m_window.Release();
  m_url.Empty();
  // Children are reset before they are let go, since others may still hold references to them.
  for (auto& frame : m_frames)
    if (frame) frame->Reset();
  m_frames.clear();
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::Reload() {
  if (!m_document) return E_FAIL;
  CComPtr<IHTMLLocation> location;
  HRESULT hr = m_document->get_location(&location);
  if (FAILED(hr)) return hr;
  if (!location) return E_FAIL;
  CComBSTR href;
  if (FAILED(hr = location->get_href(&href))) return hr;
  // Assigning the location its own address makes the browser navigate to it again. The managers
  // are dropped only once that was accepted, so a failed reload keeps them.
  if (FAILED(hr = location->put_href(href))) return hr;
  DropManagers();
  return S_OK;
}

// Searches this node first, then the frames depth first. S_FALSE means not found, which is a
// success code, so callers must compare with S_OK rather than use SUCCEEDED.
STDMETHODIMP TWebBrowserTreeRoot::FindByBrowser(IDispatch* browser, IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  CComQIPtr<IWebBrowser2> wanted(browser);
  if (!wanted) return E_FAIL;
  if (m_browser && m_browser.IsEqualObject(wanted)) return handOut<IWebBrowserTreeRoot>(this, node);
  for (auto& frame : m_frames)
    if (frame && frame->FindByBrowser(browser, node) == S_OK) return S_OK;
  return S_FALSE;
}

STDMETHODIMP TWebBrowserTreeRoot::FindByUrl(BSTR url, IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  // Addresses are compared as TUrl objects, not as raw text. A null address on either side never
  // matches.
  if (m_url && url && TUrl(static_cast<LPCWSTR>(url)).equals(TUrl(static_cast<LPCWSTR>(m_url.m_str)), false))
    return handOut<IWebBrowserTreeRoot>(this, node);
  for (auto& frame : m_frames)
    if (frame && frame->FindByUrl(url, node) == S_OK) return S_OK;
  return S_FALSE;
}

namespace {

HRESULT browserWindow(IWebBrowser2* browser, HWND* window) {
  CComQIPtr<IOleWindow> ole(browser);
  if (!ole) return E_FAIL;
  return ole->GetWindow(window);
}

RECT screenClientRect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // Client rectangles start at 0,0, so the rectangle is moved to where that corner lies on screen:
  // 300 by 200 with its corner at 50,80 becomes 50,80 to 350,280.
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  OffsetRect(&r, corner.x, corner.y);
  return r;
}

}  // namespace

// The point is both input and output: on entry in client coordinates of this node's browser
// window, on success in those of the node found. A node without frames returns itself without
// checking that the point lies inside.
STDMETHODIMP TWebBrowserTreeRoot::HitTest(POINT* point, IWebBrowserTreeRoot** node) {
  if (!node || !point) return E_INVALIDARG;
  *node = nullptr;
  if (m_frames.empty()) return handOut<IWebBrowserTreeRoot>(this, node);
  HWND window = nullptr;
  HRESULT hr = browserWindow(m_browser, &window);
  if (!m_browser) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  const RECT view = screenClientRect(window);
  // Screen coordinates are the common ground between this window and the frames' windows.
  POINT screen = *point;
  ClientToScreen(window, &screen);
  for (auto& frame : m_frames) {
    CComPtr<IWebBrowser2> frameBrowser;
    HWND frameWindow = nullptr;
    if (!frame || FAILED(frame->GetBrowser(&frameBrowser)) || !frameBrowser ||
        FAILED(browserWindow(frameBrowser, &frameWindow)) || !frameWindow)
      continue;
    RECT inside;
    const RECT frameRect = screenClientRect(frameWindow);
    // Only the part of a frame inside this view counts, so a point over a scrolled-out part
    // doesn't hit it. PtInRect leaves out the right and bottom edges.
    if (!IntersectRect(&inside, &frameRect, &view) || !PtInRect(&inside, screen)) continue;
    POINT converted = screen;
    ScreenToClient(frameWindow, &converted);
    *point = converted;
    // The call fails when the frame has frames of its own and none contains the point. The frame
    // itself is then the answer, and the point is already in its coordinates.
    if (SUCCEEDED(frame->HitTest(point, node))) return S_OK;
    return handOut(frame.p, node);
  }
  // This node has frames but the point is in none of them. The caller one level up turns this
  // failure into a hit on this node.
  return E_FAIL;
}

template <class Ask>
HRESULT TWebBrowserTreeRoot::AskFrames(IWebBrowserTreeRoot** node, Ask ask) {
  HRESULT hr = E_FAIL;
  for (auto& frame : m_frames) {
    hr = frame ? ask(frame.p) : E_FAIL;
    if (SUCCEEDED(hr)) return hr;
    // A frame that failed may still have left a node behind; it is released so that it neither
    // leaks nor passes for the next frame's answer.
    if (*node) (*node)->Release(), *node = nullptr;
  }
  return hr;
}

// This document's own selection wins over those in its frames, which are asked in order.
STDMETHODIMP TWebBrowserTreeRoot::FindSelection(IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  CComPtr<IHTMLSelectionObject> selection;
  CComBSTR type;
  if (m_document && SUCCEEDED(m_document->get_selection(&selection)) && selection &&
      SUCCEEDED(selection->get_type(&type)) && type) {
    std::u16string t(type.m_str);
    // The type is lowered in ASCII so that "None" and "none" both count as no selection.
    for (auto& c : t) c = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    if (t != u"none") return handOut<IWebBrowserTreeRoot>(this, node);
  }
  return AskFrames(node, [&](IWebBrowserTreeRoot* frame) { return frame->FindSelection(node); });
}

STDMETHODIMP TWebBrowserTreeRoot::FindByFrameName(BSTR name, IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  CComBSTR own;
  // Without a window there is no name to compare, and the search fails here without asking the
  // frames.
  if (!m_window || FAILED(m_window->get_name(&own))) return E_FAIL;
  if (sameText(own, name)) return handOut<IWebBrowserTreeRoot>(this, node);
  return AskFrames(node, [&](IWebBrowserTreeRoot* frame) { return frame->FindByFrameName(name, node); });
}

STDMETHODIMP TWebBrowserTreeRoot::GetBrowser(IWebBrowser2** browser) {
  if (!browser) return E_INVALIDARG;
  return handOut(m_browser.p, browser);
}

STDMETHODIMP TWebBrowserTreeRoot::GetDocument(IHTMLDocument2** document) {
  if (!document) return E_INVALIDARG;
  return handOut(m_document.p, document);
}

STDMETHODIMP TWebBrowserTreeRoot::GetWindow(IHTMLWindow2** window) {
  if (!window) return E_INVALIDARG;
  return handOut(m_window.p, window);
}

STDMETHODIMP TWebBrowserTreeRoot::GetUrl(BSTR* url) {
  if (!url) return E_INVALIDARG;
  *url = m_url.Copy();
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::IsEmpty(BOOL* empty) {
  if (!empty) return E_INVALIDARG;
  *empty = m_browser ? FALSE : TRUE;
  return S_OK;
}

STDMETHODIMP TWebBrowserTreeRoot::HasNoFrames(BOOL* none) {
  if (!none) return E_INVALIDARG;
  *none = m_frames.empty() ? TRUE : FALSE;
  return S_OK;
}

HRESULT TWebBrowserTreeRoot::CreateManager(LPCWSTR progId, IUnknown* outer, DWORD context,
                                           IAnnotationManager** manager) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, outer, context, IID_IAnnotationManager, reinterpret_cast<void**>(manager));
}

// Keeps one manager per type for this node. The type completes the ProgID: "Sticker" gives
// "Tomelo.Manager.Sticker".
STDMETHODIMP TWebBrowserTreeRoot::CreateManagerForType(BSTR type, IAnnotationManager** manager) {
  if (!manager) return E_INVALIDARG;
  *manager = nullptr;
  CComBSTR key(type ? type : u"");
  auto found = m_managers.find(key);
  if (found != m_managers.end()) return handOut(found->second.p, manager);
  std::u16string progId = std::u16string(u"Tomelo.Manager.") + key.m_str;
  CComPtr<IAnnotationManager> created;
  const HRESULT hr = CreateManager(progId.c_str(), nullptr, 7, &created);
  // Only a manager that was created is bound and stored, so after a failure the next call tries
  // again. The map and the caller each hold their own reference.
  if (created) {
    created->SetTreeRoot(this);
    m_managers[key] = created;
  }
  handOut(created.p, manager);
  return hr;
}

STDMETHODIMP TWebBrowserTreeRoot::SetAnnotationsVisible(BOOL visible) {
  for (auto& frame : m_frames)
    if (frame) frame->SetAnnotationsVisible(visible);
  HRESULT hr = S_OK;
  // The result is that of the last manager in type order, or S_OK when there are none; failures of
  // earlier managers and of frames aren't reported.
  for (auto& [type, manager] : m_managers) hr = visible ? manager->ShowAll() : manager->HideAll();
  return hr;
}
