// OLE drag and drop inside the process: the class library's drop source, data source, data object and drop target, and files other programs drop handed to the targets.
//
// Invariants:
// 1. Every medium handed out by GetData is the reader's to release: blocks are copied, never shared.
#include <algorithm>
#include <cstring>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Text.h"

namespace {


// Returns a new movable block that the caller owns, or null when the source can't be locked or
// memory runs out. The size is that of the block, which may be larger than the data once asked
// for.
HGLOBAL copyBlock(HGLOBAL block) {
  const SIZE_T size = GlobalSize(block);
  const void* from = GlobalLock(block);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy) {
    memcpy(GlobalLock(copy), from, size);
    GlobalUnlock(copy);
  }
  GlobalUnlock(block);
  return copy;
}

// Aspect and medium match when they share a bit, not only when equal: a request for TYMED_HGLOBAL
// | TYMED_ISTREAM finds an entry held as TYMED_HGLOBAL. An index of -1 on either side matches any
// index. The target device isn't compared.
bool sameFormat(const FORMATETC& a, const FORMATETC& b) {
  return a.cfFormat == b.cfFormat && (a.dwAspect & b.dwAspect) && (a.tymed & b.tymed) && (a.lindex == b.lindex || a.lindex == -1 || b.lindex == -1);
}

// A given description wins entirely, including its own format and medium; the other two arguments
// are then ignored.
FORMATETC defaultFormat(CLIPFORMAT format, LPFORMATETC given, DWORD tymed) {
  if (given) return *given;
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// Enumerates a copy of the formats the source had when asked.
class FormatEnumerator final : public IEnumFORMATETC {
 public:
  explicit FormatEnumerator(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}
  virtual ~FormatEnumerator() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
      *out = static_cast<IEnumFORMATETC*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    // The count starts at one for the creator, so the last Release, not the creator, deletes the
    // enumerator.
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG count, FORMATETC* items, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && at_ < formats_.size()) items[n++] = formats_[at_++];
    if (fetched) *fetched = n;
    // S_FALSE reports a short batch. With three formats, asking for two at a time gives two with
    // S_OK, then one with S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    at_ = std::min(formats_.size(), at_ + count);
    return at_ < formats_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFORMATETC** clone) override {
    if (!clone) return E_POINTER;
    auto* c = new FormatEnumerator(formats_);
    // The clone continues from the same place and moves on independently afterwards.
    c->at_ = at_;
    *clone = c;
    return S_OK;
  }

 private:
  std::vector<FORMATETC> formats_;
  size_t at_ = 0;
  ULONG refs_ = 1;
};

// The shared QueryInterface of objects with one interface besides IUnknown. Both ids yield the
// same pointer, with a reference for the caller.
template <class Interface, class Owner>
HRESULT answerInterface(Owner* self, REFIID iid, REFIID own, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == own) {
    *out = static_cast<Interface*>(self);
    self->AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The drop of another program's data on the drop target of the window under the point: entered, then dropped
// when the target takes it. False when no target is there.
bool dropOnTarget(HWND under, POINT screen, COleDataSource& data) {
  HWND owner = nullptr;
  IDropTarget* target = tomelo::ole::dropTargetOf(under, &owner);
  if (!target) return false;
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  const POINTL at{screen.x, screen.y};
  // Held for the whole exchange, since a handler may revoke its window's registration while it
  // runs.
  target->AddRef();
  DWORD effect = all;
  // The entry is closed by exactly one further call: Drop when the target accepted an effect,
  // otherwise DragLeave.
  if (target->DragEnter(data.GetDataObject(), 0, at, &effect) == S_OK && (effect & all)) {
    // DragEnter narrowed the value to the target's choice, while Drop expects the full set the
    // source allows.
    effect = all;
    target->Drop(data.GetDataObject(), 0, at, &effect);
  } else {
    target->DragLeave();
  }
  target->Release();
  return true;
}

// Files dropped by another program: a drop target of the window under the point gets them as CF_HDROP.
bool dropFilesOnTarget(HWND under, POINT screen, const std::vector<std::string>& paths) {
  HWND owner = nullptr;
  // Looked up before any data is built, and also for the owner: the drop point in the block is
  // relative to the window that registered the target.
  if (!tomelo::ole::dropTargetOf(under, &owner)) return false;
  POINT client = screen;
  ::ScreenToClient(owner, &client);
  // A data source on the stack isn't deleted by its last release; its destructor frees the cached
  // blocks.
  COleDataSource data;
  data.CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles(paths, client));
  return dropOnTarget(under, screen, data);
}

// Copies bytes as they are, so callers count the terminator in the size: "abc" is passed as 4
// bytes.
HGLOBAL textBlock(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block) {
    memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
  }
  return block;
}

// An address another program dropped arrives as the shell's URL format with its text, as a link dragged
// inside the program does; a text as CF_TEXT (UTF-8) and CF_UNICODETEXT.
bool dropDataOnTarget(HWND under, POINT screen, const std::string& url, const std::string& text) {
  if (!tomelo::ole::dropTargetOf(under, nullptr)) return false;
  COleDataSource data;
  if (!url.empty()) {
    const CLIPFORMAT shellUrl = CLIPFORMAT(::RegisterClipboardFormat("UniformResourceLocator"));
    data.CacheGlobalData(shellUrl, textBlock(url.c_str(), url.size() + 1));
    data.CacheGlobalData(CF_TEXT, textBlock(url.c_str(), url.size() + 1));
  } else {
    const std::u16string wide = tomelo::Utf8ToUtf16(text);
    data.CacheGlobalData(CF_TEXT, textBlock(text.c_str(), text.size() + 1));
    // The size is in bytes: two UTF-16 units and the terminator make (2 + 1) * 2 = 6.
    data.CacheGlobalData(CF_UNICODETEXT, textBlock(wide.c_str(), (wide.size() + 1) * sizeof(char16_t)));
  }
  return dropOnTarget(under, screen, data);
}

// The bridges are installed during static initialization; the comma expression only supplies a
// value for the constant.
[[maybe_unused]] const bool fileDropsBridged = (tomelo::ole::setFileDropBridge(dropFilesOnTarget), true);
[[maybe_unused]] const bool dataDropsBridged = (tomelo::gui::SetDataDropHandler(dropDataOnTarget), true);

}  // namespace


HRESULT OleInitialize(LPVOID) { return S_OK; }
void OleUninitialize() {}
BOOL AfxOleInit() { return TRUE; }

// Picks the effect the keys ask for: Ctrl with Shift links, Ctrl copies, anything else moves. Only
// the move falls back to a copy: with just DROPEFFECT_COPY allowed, no keys gives a copy, while
// Ctrl with just DROPEFFECT_MOVE allowed gives none.
DROPEFFECT tomelo::mfc::effectForKeys(DWORD keys, DROPEFFECT allowed) {
  DROPEFFECT want = DROPEFFECT_MOVE;
  if ((keys & MK_CONTROL) && (keys & MK_SHIFT)) want = DROPEFFECT_LINK;
  else if (keys & MK_CONTROL) want = DROPEFFECT_COPY;
  if (allowed & want) return want;
  if (want == DROPEFFECT_MOVE && (allowed & DROPEFFECT_COPY)) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

// ---- drop source ----

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Escape is tested first, so it cancels even when the button is released at the same moment.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
  return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

UINT COleDropSource::nDragMinDist = 2;
UINT COleDropSource::nDragDelay = 200;

// Decides between a click and a drag in a message loop of its own. The drag starts when the mouse
// leaves m_rectStartDrag or a button is still held after nDragDelay. Releasing the button, Escape
// or WM_QUIT ends the wait with FALSE.
BOOL COleDropSource::OnBeginDrag(CWnd* wnd) {
  m_bDragStarted = FALSE;
  HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
  HWND previousCapture = ::GetCapture();
  // With the capture, moves and the release are still seen when the mouse leaves the window.
  if (hwnd && previousCapture != hwnd) ::SetCapture(hwnd);
  const DWORD start = static_cast<DWORD>(::GetMessageTime());  // of the press that began it
  // Its tick wakes WaitMessage, so the delay is noticed even when the mouse rests.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, nDragDelay, nullptr);
  auto held = [] { return (tomelo::ole::keyStateNow() & (MK_LBUTTON | MK_RBUTTON)) != 0; };
  for (bool waiting = true; waiting;) {
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // With nothing more to come, a button still held is a drag, as the delay would make it.
      if (tomelo::headless::IsHeadless()) {
        m_bDragStarted = held();
        break;
      }
      ::WaitMessage();
      continue;
    }
    switch (msg.message) {
      // Posted again so that the program's outer loop still sees the quit.
      case WM_QUIT: ::PostQuitMessage(static_cast<int>(msg.wParam)); waiting = false; break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_NCLBUTTONUP:
      case WM_NCRBUTTONUP: waiting = false; break;  // a click, not a drag
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        // Both the message's point and the rectangle are in screen coordinates.
        if (!::PtInRect(&m_rectStartDrag, msg.pt)) {
          m_bDragStarted = TRUE;
          waiting = false;
        }
        break;
      case WM_KEYDOWN:
        if (msg.wParam == VK_ESCAPE) waiting = false;
        break;
      case WM_TIMER:
        // The loop's own tick has done its work by arriving; other timers go on to their windows.
        if (msg.hwnd || msg.wParam != timer) ::DispatchMessage(&msg);
        break;
      default:
        // Remaining key messages are swallowed during the wait, while painting and the like go on.
        if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) ::DispatchMessage(&msg);
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x000000C8 is
    // 216 ms, past a delay of 200.
    if (waiting && static_cast<DWORD>(msg.time - start) >= nDragDelay && held()) {
      m_bDragStarted = TRUE;
      waiting = false;
    }
  }
  ::KillTimer(nullptr, timer);
  // The capture is given back only if this call took it and nobody has taken it since.
  if (hwnd && ::GetCapture() == hwnd && previousCapture != hwnd) {
    if (previousCapture && ::IsWindow(previousCapture)) ::SetCapture(previousCapture);
    else ::ReleaseCapture();
  }
  return m_bDragStarted;
}

STDMETHODIMP COleDropSource::XDropSource::QueryInterface(REFIID iid, void** out) {
  return answerInterface<IDropSource>(this, iid, IID_IDropSource, out);
}

// ---- data source ----

namespace {
// Address of the latest block from the class's operator new, kept per thread. The constructor
// compares it with this to tell a heap object from one on the stack or inside another object.
thread_local void* gNewSource = nullptr;
}

void* COleDataSource::operator new(size_t size) {
  void* p = ::operator new(size);
  gNewSource = p;
  return p;
}

void COleDataSource::operator delete(void* p) { ::operator delete(p); }

COleDataSource::COleDataSource() {
  m_xDataObject.owner = this;
  m_onHeap = gNewSource == this;  // made with new: the last release deletes it
  // Cleared so that a later object at the same address, made without new, isn't taken for a heap
  // object.
  gNewSource = nullptr;
}

COleDataSource::~COleDataSource() { Empty(); }

// Only an object made with new goes away at zero. The count is returned from a local because the
// object may be gone by then.
DWORD COleDataSource::InternalRelease() {
  const DWORD n = --m_dwRef;
  if (n == 0 && m_onHeap) delete this;
  return n;
}

void COleDataSource::Empty() {
  for (Entry& e : m_entries)
    if (e.medium.tymed != TYMED_NULL) ReleaseStgMedium(&e.medium);
  m_entries.clear();
}

COleDataSource::Entry* COleDataSource::Find(const FORMATETC& format) {
  for (Entry& e : m_entries)
    if (sameFormat(e.format, format)) return &e;
  return nullptr;
}

// The block passes to the data source, which frees it when it is replaced or emptied; the caller
// must not free it.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL block, LPFORMATETC formatEtc) {
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  CacheData(format, &medium, formatEtc);
}

// Takes over the medium by plain copy. A matching entry has its old medium released and replaced,
// so a format cached twice keeps the later data and its place in the order.
void COleDataSource::CacheData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc) {
  if (!medium) return;
  const FORMATETC f = defaultFormat(format, formatEtc, medium->tymed);
  if (Entry* old = Find(f)) {
    if (old->medium.tymed != TYMED_NULL) ReleaseStgMedium(&old->medium);
    old->medium = *medium;
    return;
  }
  m_entries.push_back(Entry{f, *medium});
}

// Records a promise: an entry without a medium, for which GetData calls OnRenderData. A format
// that is already present is left alone, so cached data isn't lost.
void COleDataSource::DelayRenderData(CLIPFORMAT format, LPFORMATETC formatEtc) {
  const FORMATETC f = defaultFormat(format, formatEtc, TYMED_HGLOBAL);
  if (!Find(f)) {
    STGMEDIUM none{};
    m_entries.push_back(Entry{f, none});
  }
}

// The general hook falls back on OnRenderGlobalData, and only when the reader accepts global
// memory. With no pUnkForRelease set, the rendered block becomes the reader's to free.
BOOL COleDataSource::OnRenderData(LPFORMATETC formatEtc, LPSTGMEDIUM medium) {
  if (!(formatEtc->tymed & TYMED_HGLOBAL)) return FALSE;
  HGLOBAL block = nullptr;
  if (!OnRenderGlobalData(formatEtc, &block) || !block) return FALSE;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  medium->pUnkForRelease = nullptr;
  return TRUE;
}

// First waits in OnBeginDrag for a real drag, then runs the system's drag loop with the inner data
// object and drop source. A click, a cancel or a failure all return DROPEFFECT_NONE, so a caller
// can delete moved data only on DROPEFFECT_MOVE.
DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT startRect, COleDropSource* dropSource) {
  COleDropSource standard;
  COleDropSource* source = dropSource ? dropSource : &standard;
  // The inner interface object reaches the overridable methods through this pointer, so it must be
  // set before the drag.
  source->m_xDropSource.owner = source;
  if (startRect) {
    source->m_rectStartDrag = *startRect;
  } else {
    // Around the press that began it: the position of the message being handled.
    const DWORD pos = ::GetMessagePos();
    // Signed extraction, because a monitor left of or above the main one has negative coordinates.
    const POINT at{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    const int d = static_cast<int>(COleDropSource::nDragMinDist);
    // The right and bottom edges lie outside a RECT, hence the extra one: with d = 2 and a press
    // at x = 100 the range is 98 to 103, which holds 98 through 102.
    source->m_rectStartDrag = RECT{at.x - d, at.y - d, at.x + d + 1, at.y + d + 1};
  }
  // The drag waits in the window that has the mouse (else the main window) until it really starts.
  CWnd* wnd = CWnd::GetCapture();
  if (!wnd) wnd = AfxGetMainWnd();
  if (!source->OnBeginDrag(wnd)) return DROPEFFECT_NONE;
  DWORD effect = DROPEFFECT_NONE;
  // Keeps the source alive when others release it during the drag. After the matching release only
  // locals are used, since the object may be gone.
  InternalAddRef();
  const HRESULT hr = ::DoDragDrop(&m_xDataObject, &source->m_xDropSource, effects, &effect);
  InternalRelease();
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// Puts rendered copies on the clipboard at once, promised formats included, so the clipboard
// doesn't depend on this object afterwards.
void COleDataSource::SetClipboard() {
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  for (Entry& e : m_entries) {
    STGMEDIUM medium{};
    FORMATETC f = e.format;
    if (m_xDataObject.GetData(&f, &medium) != S_OK) continue;
    // On success the clipboard owns the block. When it refuses, the block is still ours and is
    // released.
    if (medium.tymed == TYMED_HGLOBAL && !::SetClipboardData(e.format.cfFormat, medium.hGlobal)) ReleaseStgMedium(&medium);
    else if (medium.tymed != TYMED_HGLOBAL) ReleaseStgMedium(&medium);
  }
  ::CloseClipboard();
}

STDMETHODIMP COleDataSource::XDataObject::QueryInterface(REFIID iid, void** out) {
  return answerInterface<IDataObject>(this, iid, IID_IDataObject, out);
}

// Finds the first matching entry and hands out its data: a promise is rendered anew for each
// request, a block is copied, a stream is shared. Other media are refused.
STDMETHODIMP COleDataSource::XDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  *medium = STGMEDIUM{};
  Entry* e = owner->Find(*format);
  if (!e) return DV_E_FORMATETC;
  if (e->medium.tymed == TYMED_NULL) {
    // The renderer gets a copy of the entry's own format, so it can't change the list.
    FORMATETC f = e->format;
    return owner->OnRenderData(&f, medium) ? S_OK : DV_E_FORMATETC;
  }
  if (e->medium.tymed == TYMED_HGLOBAL) {
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copyBlock(e->medium.hGlobal);
    return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
  }
  if (e->medium.tymed == TYMED_ISTREAM && e->medium.pstm) {
    *medium = e->medium;
    // The same stream with another reference: readers share its position too.
    medium->pstm->AddRef();
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  return DV_E_TYMED;
}

// Answers from the list alone. A promised format counts as available although rendering it may
// still fail.
STDMETHODIMP COleDataSource::XDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_POINTER;
  return owner->Find(*format) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

// With release set, the medium changes owner and is kept as it is. Without it the caller keeps its
// medium, so a copy is stored, which is possible here only for global memory.
STDMETHODIMP COleDataSource::XDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_POINTER;
  STGMEDIUM kept = *medium;
  if (!release) {
    if (medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    kept.hGlobal = copyBlock(medium->hGlobal);
    kept.pUnkForRelease = nullptr;
  }
  owner->CacheData(format->cfFormat, &kept, format);
  return S_OK;
}

STDMETHODIMP COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (!formats) return E_POINTER;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> list;
  // Promised formats are listed along with the cached ones.
  for (const Entry& e : owner->m_entries) list.push_back(e.format);
  *formats = new FormatEnumerator(std::move(list));
  return S_OK;
}

// ---- data object ----

void COleDataObject::Attach(IDataObject* data, BOOL autoRelease) {
  Release();
  m_lpDataObject = data;
  m_bAutoRelease = autoRelease;
}

// Gives the object up without releasing it, so a reference held through Attach becomes the
// caller's. The running enumeration ends.
IDataObject* COleDataObject::Detach() {
  IDataObject* d = m_lpDataObject;
  m_lpDataObject = nullptr;
  if (m_lpEnumerator) {
    m_lpEnumerator->Release();
    m_lpEnumerator = nullptr;
  }
  return d;
}

void COleDataObject::Release() {
  if (m_lpEnumerator) {
    m_lpEnumerator->Release();
    m_lpEnumerator = nullptr;
  }
  // The enumerator is always ours, but the data object is released only when its reference was
  // handed over.
  if (m_lpDataObject && m_bAutoRelease) m_lpDataObject->Release();
  m_lpDataObject = nullptr;
}

namespace {
// The clipboard's formats as a data object: a copy of what is there when it is read.
COleDataSource* clipboardSnapshot() {
  auto* source = new COleDataSource;
  if (!::OpenClipboard(nullptr)) {
    delete source;
    return nullptr;
  }
  // Zero starts the enumeration, each format then leads to the next, and zero comes back at the
  // end.
  for (UINT f = 0; (f = ::EnumClipboardFormats(f)) != 0;) {
    HGLOBAL block = ::GetClipboardData(f);
    // Bitmaps and palettes are GDI handles, not memory blocks. They are tested first so that
    // GlobalSize isn't called on them.
    if (f == CF_BITMAP || f == CF_PALETTE || !block || GlobalSize(block) == 0) continue;
    if (HGLOBAL copy = copyBlock(block)) source->CacheGlobalData(static_cast<CLIPFORMAT>(f), copy);
  }
  ::CloseClipboard();
  return source;
}
}  // namespace

// Copies the object's data to the clipboard right away and keeps no reference to it. Null data
// just empties the clipboard.
HRESULT OleSetClipboard(IDataObject* data) {
  if (!::OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  ::EmptyClipboard();
  IEnumFORMATETC* formats = nullptr;
  if (data && data->EnumFormatEtc(DATADIR_GET, &formats) == S_OK && formats) {
    FORMATETC f{};
    ULONG fetched = 0;
    while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1) {
      // Only memory blocks are placed, so the request is narrowed to them; a format the object
      // can't give that way is skipped.
      f.tymed = TYMED_HGLOBAL;
      STGMEDIUM medium{};
      if (data->GetData(&f, &medium) != S_OK) continue;
      // A block with a pUnkForRelease belongs to someone else and can't be given to the clipboard.
      // It falls through to the release below, as a refused block does.
      if (medium.tymed == TYMED_HGLOBAL && !medium.pUnkForRelease && ::SetClipboardData(f.cfFormat, medium.hGlobal)) continue;
      ReleaseStgMedium(&medium);
    }
    formats->Release();
  }
  ::CloseClipboard();
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (!data) return E_POINTER;
  COleDataSource* snapshot = clipboardSnapshot();
  *data = snapshot ? snapshot->GetDataObject() : nullptr;  // the caller's reference: its Release deletes it
  return snapshot ? S_OK : CLIPBRD_E_CANT_OPEN;
}

HRESULT OleFlushClipboard() { return S_OK; }  // what is on the clipboard is already a copy

BOOL COleDataObject::AttachClipboard() {
  COleDataSource* snapshot = clipboardSnapshot();
  if (!snapshot) return FALSE;
  // The reader holds the only reference: releasing it deletes the snapshot.
  Attach(snapshot->GetDataObject(), TRUE);
  return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc) {
  if (!m_lpDataObject) return FALSE;
  // Without a description three kinds of medium are offered, and sharing one of them with an entry
  // is enough.
  FORMATETC f = defaultFormat(format, formatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI);
  return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc) {
  if (!m_lpDataObject || !medium) return FALSE;
  FORMATETC f = defaultFormat(format, formatEtc, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI);
  return m_lpDataObject->GetData(&f, medium) == S_OK;
}

// Returns a block the caller must free, or null.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc) {
  if (!m_lpDataObject) return nullptr;
  FORMATETC f = defaultFormat(format, formatEtc, TYMED_HGLOBAL);
  // Narrowed even when the caller's description names other media, since only a memory block can
  // be returned.
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium{};
  if (m_lpDataObject->GetData(&f, &medium) != S_OK) return nullptr;
  if (medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&medium);
    return nullptr;
  }
  if (!medium.pUnkForRelease) return medium.hGlobal;
  HGLOBAL copy = copyBlock(medium.hGlobal);  // the block stays its owner's: the caller gets its own
  ReleaseStgMedium(&medium);
  return copy;
}

// Must come before GetNextFormat; calling it again starts over with a fresh enumerator.
void COleDataObject::BeginEnumFormats() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

// FALSE means the end of the list, and also that no enumeration was begun.
BOOL COleDataObject::GetNextFormat(LPFORMATETC formatEtc) {
  if (!m_lpEnumerator || !formatEtc) return FALSE;
  ULONG fetched = 0;
  return m_lpEnumerator->Next(1, formatEtc, &fetched) == S_OK && fetched == 1;
}

IDataObject* COleDataObject::GetIDataObject(BOOL addRef) {
  if (m_lpDataObject && addRef) m_lpDataObject->AddRef();
  return m_lpDataObject;
}

// ---- drop target ----

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  if (!wnd || !wnd->GetSafeHwnd()) return FALSE;
  // Set before registering, because every callback reaches this object through it.
  m_xDropTarget.owner = this;
  if (::RegisterDragDrop(wnd->m_hWnd, &m_xDropTarget) != S_OK) return FALSE;
  // Stored only after success, so Revoke touches nothing but a registration made here.
  m_hWnd = wnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd) return;
  ::RevokeDragDrop(m_hWnd);
  m_hWnd = nullptr;
}

// By default entering is treated like the first move over the window.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragOver(wnd, data, keyState, point);
}

// Scrolls while the mouse is in a band along the edge of a window with scroll bars. With an inset
// of 11 and a client height of 200, the bands are y 0 to 10 and y 189 to 199. Outside them it
// returns none, and the drag goes to the normal handlers.
DROPEFFECT COleDropTarget::OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point) {
  const DWORD style = wnd->GetStyle();
  if (!(style & (WS_VSCROLL | WS_HSCROLL))) return DROPEFFECT_NONE;
  CRect client;
  wnd->GetClientRect(&client);
  CRect inner = client;
  // A negative inflation shrinks the rectangle on all four sides.
  inner.InflateRect(-m_nScrollInset, -m_nScrollInset);
  if (!client.PtInRect(point) || inner.PtInRect(point)) return DROPEFFECT_NONE;
  const DWORD now = tomelo::gui::tickCount();
  // At most one step per delay, however often the drag loop calls. Unsigned subtraction keeps this
  // right across a wrap of the tick count.
  if (now - m_dwLastScrollTick >= m_nScrollDelay) {
    m_dwLastScrollTick = now;
    if (style & WS_VSCROLL) {
      if (point.y < inner.top) wnd->SendMessage(WM_VSCROLL, SB_LINEUP);
      else if (point.y >= inner.bottom) wnd->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    }
    if (style & WS_HSCROLL) {
      if (point.x < inner.left) wnd->SendMessage(WM_HSCROLL, SB_LINELEFT);
      else if (point.x >= inner.right) wnd->SendMessage(WM_HSCROLL, SB_LINERIGHT);
    }
  }
  // The scroll bit is set even when the delay held the step back, so the callers treat the whole
  // band as scrolling.
  return DROPEFFECT_SCROLL | tomelo::mfc::effectForKeys(keyState, DROPEFFECT_COPY | DROPEFFECT_MOVE);
}

STDMETHODIMP COleDropTarget::XDropTarget::QueryInterface(REFIID iid, void** out) {
  return answerInterface<IDropTarget>(this, iid, IID_IDropTarget, out);
}

namespace {
CPoint clientPoint(HWND hwnd, POINTL screen) {
  POINT p{screen.x, screen.y};
  ::ScreenToClient(hwnd, &p);
  return CPoint(p.x, p.y);
}
}  // namespace

// On entry the effect holds what the source allows, on return what the target chose. In the scroll
// band OnDragEnter isn't called.
STDMETHODIMP COleDropTarget::XDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  if (!effect) return E_POINTER;
  COleDropTarget& t = *owner;
  CWnd* wnd = CWnd::FromHandle(t.m_hWnd);
  // Attach takes a reference over, and the caller keeps its own, so one is added. The object is
  // held until DragLeave or Drop.
  if (data) data->AddRef();
  t.m_dataObject.Attach(data, TRUE);
  const CPoint point = clientPoint(t.m_hWnd, screen);
  DWORD result = t.OnDragScroll(wnd, keyState, point);
  if (!(result & DROPEFFECT_SCROLL)) result = t.OnDragEnter(wnd, &t.m_dataObject, keyState, point);
  *effect &= result | DROPEFFECT_SCROLL;
  // Sources needn't offer the scroll bit, so the mask may have removed it. Allowed copy | move (3)
  // with a result of scroll | move leaves 2, and this line restores the scroll bit.
  if (result & DROPEFFECT_SCROLL) *effect |= DROPEFFECT_SCROLL;
  return S_OK;
}

// COM passes no data here, so the object attached by DragEnter is used.
STDMETHODIMP COleDropTarget::XDropTarget::DragOver(DWORD keyState, POINTL screen, DWORD* effect) {
  if (!effect) return E_POINTER;
  COleDropTarget& t = *owner;
  CWnd* wnd = CWnd::FromHandle(t.m_hWnd);
  const CPoint point = clientPoint(t.m_hWnd, screen);
  DWORD result = t.OnDragScroll(wnd, keyState, point);
  if (!(result & DROPEFFECT_SCROLL)) result = t.OnDragOver(wnd, &t.m_dataObject, keyState, point);
  *effect &= result | DROPEFFECT_SCROLL;
  if (result & DROPEFFECT_SCROLL) *effect |= DROPEFFECT_SCROLL;
  return S_OK;
}

STDMETHODIMP COleDropTarget::XDropTarget::DragLeave() {
  COleDropTarget& t = *owner;
  t.OnDragLeave(CWnd::FromHandle(t.m_hWnd));
  t.m_dataObject.Release();
  return S_OK;
}

STDMETHODIMP COleDropTarget::XDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) {
  if (!effect) return E_POINTER;
  COleDropTarget& t = *owner;
  CWnd* wnd = CWnd::FromHandle(t.m_hWnd);
  // The object is normally the one from DragEnter and already attached; only a different one
  // replaces it.
  if (data && data != t.m_dataObject.GetIDataObject(FALSE)) {
    data->AddRef();
    t.m_dataObject.Attach(data, TRUE);
  }
  const CPoint point = clientPoint(t.m_hWnd, screen);
  const DWORD allowed = *effect;
  // Asked again, because keys and position may have changed since the last move. The answer is
  // limited to what the source allows.
  DWORD chosen = t.OnDragOver(wnd, &t.m_dataObject, keyState, point) & allowed;
  DWORD done = t.OnDropEx(wnd, &t.m_dataObject, chosen, allowed, point);
  // -1 from OnDropEx means it didn't handle the drop. OnDrop then gets it, but only if there is an
  // effect to carry out, and its failure reports none.
  if (done == static_cast<DWORD>(-1)) done = (chosen && t.OnDrop(wnd, &t.m_dataObject, chosen, point)) ? chosen : DROPEFFECT_NONE;
  *effect = done & allowed;
  // The end of a drop also runs the leave handler, so feedback cleared there disappears in both
  // cases. The data is released last because the handlers above use it.
  t.OnDragLeave(wnd);
  t.m_dataObject.Release();
  return S_OK;
}

// ---- the drop registration of a tab row (TCS_EX_REGISTERDROP) ----

namespace {

// Asks the parent with TCN_GETOBJECT when a drag enters the row; a drop target the parent gives takes the drag,
// else the row accepts nothing.
class TabRowTarget final : public IDropTarget {
 public:
  explicit TabRowTarget(HWND tabs) : m_tabs(tabs) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != IID_IUnknown) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL screen, DWORD* effect) override {
    if (!effect) return E_POINTER;
    // A target left from an earlier drag is released before the parent is asked again.
    releaseGiven();
    NMOBJECTNOTIFY notify{};
    notify.hdr.hwndFrom = m_tabs;
    notify.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_tabs));
    notify.hdr.code = TCN_GETOBJECT;
    TCHITTESTINFO hit{};
    hit.pt = POINT{screen.x, screen.y};
    ::ScreenToClient(m_tabs, &hit.pt);
    // The tab under the mouse, or -1 for none, so the parent can choose a target by tab.
    notify.iItem = static_cast<int>(::SendMessage(m_tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // Set to failure beforehand, so a parent that ignores the notification counts as giving no
    // target.
    notify.hResult = E_NOINTERFACE;
    if (HWND parent = ::GetParent(m_tabs))
      ::SendMessage(parent, WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
    // The reference the parent put in the structure is taken over here and given back by
    // releaseGiven. The untyped pointer is used as an IDropTarget without a query.
    if (notify.hResult == S_OK && notify.pObject) m_given = static_cast<IDropTarget*>(notify.pObject);
    if (m_given) return m_given->DragEnter(data, keys, screen, effect);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD keys, POINTL screen, DWORD* effect) override {
    if (!effect) return E_POINTER;
    if (m_given) return m_given->DragOver(keys, screen, effect);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override {
    if (m_given) m_given->DragLeave();
    releaseGiven();
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL screen, DWORD* effect) override {
    if (!effect) return E_POINTER;
    HRESULT hr = S_OK;
    if (m_given) hr = m_given->Drop(data, keys, screen, effect);
    else *effect = DROPEFFECT_NONE;
    // A drop ends the drag without a DragLeave, so the parent's target is let go here.
    releaseGiven();
    return hr;
  }

 private:
  // Private, so the object can be destroyed only through its own Release.
  ~TabRowTarget() { releaseGiven(); }
  void releaseGiven() {
    if (m_given) m_given->Release();
    m_given = nullptr;
  }
  HWND m_tabs;
  IDropTarget* m_given = nullptr;
  ULONG m_refs = 1;
};

// Turning it off revokes the registration, and with it goes the reference that kept the target
// alive.
void registerTabRow(HWND tabs, bool on) {
  if (!on) {
    ::RevokeDragDrop(tabs);
    return;
  }
  auto* target = new TabRowTarget(tabs);
  ::RegisterDragDrop(tabs, target);
  // The registration holds its own reference, so the creator's is given up. If registering failed,
  // this was the last one and the target is deleted.
  target->Release();
}

// Filled while the libraries load: the tab control reaches the OLE layer only through this entry.
const bool gTabRowRegistrar = [] {
  tomelo::gui::SetTabDropRegistrar(&registerTabRow);
  return true;
}();

}  // namespace
