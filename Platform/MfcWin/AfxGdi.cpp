// The GDI wrappers: temporary objects for handles, the paint and client DCs, and the memory DC helper.
#include <map>
#include <memory>
#include <mutex>

#include "Platform/MfcWin/AfxWin.h"

// Wraps GDI handles in objects that release them, and lends temporary objects to raw handles. A
// creating call stores its result through Attach, and the destructor deletes whatever handle is
// still held. FromHandle instead looks in the calling thread's map and makes a wrapper the first
// time a handle is seen; DeleteTempMap later drops the map, blanking the wrappers first. The
// paint, client and window DCs give their handle back to the window and detach it, so the CDC
// destructor finds nothing to delete.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNCREATE(CPen, CGdiObject)
IMPLEMENT_DYNCREATE(CBrush, CGdiObject)
IMPLEMENT_DYNCREATE(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CPalette, CGdiObject)
IMPLEMENT_DYNCREATE(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {
// Temporary objects belong to the thread that asked for them (one thread's idle clean-up never deletes
// what another still uses). The maps are never destroyed: windows destroyed as their thread ends may still
// paint, after the thread's other locals are gone.
struct GdiMaps {
  std::mutex mutex;
  std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
  std::map<HDC, std::unique_ptr<CDC>> dcs;
};
GdiMaps& gdiMaps() {
  // Only the pointer is thread-local, so the thread's end runs no destructor on the maps
  // themselves.
  thread_local GdiMaps* maps = new GdiMaps;
  return *maps;
}

// The temporary object of a handle is of the class its type calls for.
std::unique_ptr<CGdiObject> objectFor(HGDIOBJ h) {
  // The typed FromHandle calls downcast without a check, so this choice of class is what makes
  // their casts valid.
  switch (GetObjectType(h)) {
    case OBJ_PEN: return std::make_unique<CPen>();
    case OBJ_BRUSH: return std::make_unique<CBrush>();
    case OBJ_FONT: return std::make_unique<CFont>();
    case OBJ_BITMAP: return std::make_unique<CBitmap>();
    case OBJ_PAL: return std::make_unique<CPalette>();
    case OBJ_REGION: return std::make_unique<CRgn>();
    default: return std::make_unique<CGdiObject>();
  }
}
}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  // Detaching first leaves the object empty, so a second call, or the destructor later on, does
  // not delete the same handle twice.
  HGDIOBJ h = Detach();
  return h ? ::DeleteObject(h) : FALSE;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  if (!object) return nullptr;
  std::lock_guard<std::mutex> lock(gdiMaps().mutex);
  auto& slot = gdiMaps().objects[object];
  if (!slot) {
    slot = objectFor(object);
    slot->m_hObject = object;
  }
  return slot.get();
}

void CGdiObject::DeleteTempMap() {
  std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
  {
    std::lock_guard<std::mutex> lock(gdiMaps().mutex);
    // The swap empties the thread's map under the lock; the wrappers are destroyed after it is
    // released.
    objects.swap(gdiMaps().objects);
  }
  for (auto& [h, o] : objects) o->m_hObject = nullptr;  // temporaries never own their handle
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->GetSafeHandle())));
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR face, CDC* dc) {
  return Attach(::CreatePointFont(pointSize, face, dc ? dc->m_hDC : nullptr));
}

BOOL CBitmap::LoadBitmap(LPCSTR name) { return Attach(::LoadBitmap(AfxFindResourceHandle(name, RT_BITMAP), name)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CSize CBitmap::GetBitmapDimension() const {
  // Zeroed so that a GetObject that writes nothing yields 0 by 0.
  BITMAP bm{};
  GetBitmap(&bm);
  return CSize(bm.bmWidth, bm.bmHeight);
}

BOOL CPalette::CreateHalftonePalette(CDC* dc) { return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr)); }

CDC::~CDC() {
  if (m_hDC) DeleteDC();
}

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  std::lock_guard<std::mutex> lock(gdiMaps().mutex);
  auto& slot = gdiMaps().dcs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = slot->m_hAttribDC = dc;
  }
  return slot.get();
}

void CDC::DeleteTempMap() {
  std::map<HDC, std::unique_ptr<CDC>> dcs;
  {
    std::lock_guard<std::mutex> lock(gdiMaps().mutex);
    dcs.swap(gdiMaps().dcs);
  }
  // Both handles are cleared before the map dies, otherwise ~CDC would call DeleteDC on a borrowed
  // DC.
  for (auto& [h, d] : dcs) d->m_hDC = d->m_hAttribDC = nullptr;
}

BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::DeleteDC() {
  HDC dc = Detach();
  return dc ? ::DeleteDC(dc) : FALSE;
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  // ExtTextOut with ETO_OPAQUE and no text paints the rectangle in the background colour, so no
  // brush is needed; the DC's previous colour is then put back.
  const COLORREF old = ::SetBkColor(m_hDC, color);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, w - 1, 1, topLeft);
  FillSolidRect(x, y, 1, h - 1, topLeft);
  // Negative extents grow back from the far edge. For x 0, y 0, w 10, h 5 this passes {10, 0, 9,
  // 5}, which is column 9, and the next call {0, 5, 10, 4}, which is row 4. The first two calls
  // stop one pixel short, so the top right and bottom left corners take the bottomRight colour.
  FillSolidRect(x + w, y, -1, h, bottomRight);
  FillSolidRect(x, y + h, w, -1, bottomRight);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint has ended the DC's use; a handle still held here would go to DeleteDC in the CDC
  // destructor.
  Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach hands over the DC and empties the object in one step, which keeps the base destructor
// from deleting a DC that must be released.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

