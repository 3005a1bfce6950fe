// The layout record readers: loading along the resource chain, counting whole records, and the buttons of the button
// and shelf records.
#include "Interface/Utils/CResInfo.h"

#include "Interface/System/Panel/CIconView.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"

namespace {

// Size / 2 counts whole words, so a record of 5 bytes has words 0 and 1 and its last byte is not
// read. A null record or an index outside it gives 0, which a caller can't tell from a stored 0.
WORD wordAt(const BYTE* data, DWORD size, int i) {
  if (!data || i < 0 || DWORD(i) >= size / 2) return 0;
  return WORD(data[2 * i] | (data[2 * i + 1] << 8));
}

// There is no bounds check: the caller must have asked for at least four bytes first, as
// ReadFrameRecord does with GetData(6).
DWORD dwordAt(const BYTE* data) {
  return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
}

// The size of the first state bitmap that loads, 0 x 0 when none does.
CSize firstBitmapSize(const WORD bitmaps[7]) {
  // Ids of 0 and bitmaps that fail to load are passed over: when the list starts 0, 210, 211, the
  // size comes from 210 if it loads, else from 211. The bitmap is loaded only to be measured.
  for (int i = 0; i < 7; ++i) {
    if (!bitmaps[i]) continue;
    LPCSTR name = MAKEINTRESOURCE(bitmaps[i]);
    HBITMAP bitmap = static_cast<HBITMAP>(
        ::LoadImage(AfxFindResourceHandle(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) continue;
    BITMAP bm{};
    ::GetObject(bitmap, sizeof bm, &bm);
    ::DeleteObject(bitmap);
    return CSize(bm.bmWidth, bm.bmHeight);
  }
  return CSize(0, 0);
}

// How much a reference window's client area exceeds the parent's, in device pixels; none without one.
CSize referenceOffset(CWnd* parent, CWnd* reference) {
  if (!reference) return CSize(0, 0);
  CRect mine, theirs;
  parent->GetClientRect(&mine);
  reference->GetClientRect(&theirs);
  // Positive when the reference is larger. A reference of 800 x 600 and a parent of 780 x 560 give
  // 20 x 40; the callers subtract it, so their buttons move 20 left and 40 up.
  return CSize(theirs.Width() - mine.Width(), theirs.Height() - mine.Height());
}

// Steps 4 to 8 of making a button: a logical child of parent at its rectangle, then its window.
bool placeButton(TWnd* parent, CIconView* view, const CRect& rect, int controlId, CDC* dc) {
  // The view joins the parent's list before its window is created, so a failed Create has to take
  // the entry out again. After a false return the caller must not touch the view.
  parent->addChild(view);
  view->setLogicalSpace(rect.Width(), rect.Height());
  view->setLogicalPoint(rect.TopLeft());
  view->setLogicalSize(rect.Size());
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent,
                    UINT(controlId))) {
    // A button that refused its creation deleted itself with its window: only its place in the list is left.
    parent->removeChild(view);
    return false;
  }
  return true;
}

}  // namespace

// ---- CResInfo ----

CResInfo::CResInfo(LPCSTR name) : m_name(name) {}
CResInfo::CResInfo(int id) : m_id(id) {}
// The call is qualified because a destructor can't reach a derived override; each derived class
// releases its own part in its own destructor.
CResInfo::~CResInfo() { CResInfo::FreeInfo(); }

// The body of a pure virtual, for the derived loads to call. It answers null even when the record
// is found: its results are m_hRes and m_size, and locking the data is left to the derived
// readers.
const WORD* CResInfo::LoadInfo() {
  CResInfo::FreeInfo();
  LPCSTR name = m_id ? MAKEINTRESOURCE(m_id) : static_cast<LPCSTR>(m_name);
  HINSTANCE module = TLFindResourceHandle(name, RT_RCDATA);
  // A null module must not reach FindResource, which would then search the executable of the
  // process.
  HRSRC found = module ? ::FindResource(module, name, RT_RCDATA) : nullptr;
  if (!found) return nullptr;
  m_hRes = ::LoadResource(module, found);
  m_size = m_hRes ? ::SizeofResource(module, found) : 0;
  return nullptr;
}

// Resetting both fields lets this run again without effect, as it does when each destructor of a
// derived reader calls its own FreeInfo down to this one.
void CResInfo::FreeInfo() {
  if (m_hRes) ::FreeResource(m_hRes);
  m_hRes = nullptr;
  m_size = 0;
}

// ---- CResDataInfo ----

CResDataInfo::CResDataInfo(LPCSTR name) : CResInfo(name) {}
CResDataInfo::~CResDataInfo() { CResDataInfo::FreeInfo(); }

const WORD* CResDataInfo::LoadInfo() {
  // The base load frees only the base fields, through a qualified call, so the old pointer has to
  // be dropped here.
  m_pData = nullptr;
  CResInfo::LoadInfo();
  if (m_hRes) m_pData = static_cast<const BYTE*>(::LockResource(m_hRes));
  if (!m_pData) m_size = 0;
  return reinterpret_cast<const WORD*>(m_pData);
}

void CResDataInfo::FreeInfo() {
  m_pData = nullptr;
  CResInfo::FreeInfo();
}

WORD CResDataInfo::GetWord(int i) const { return wordAt(m_pData, m_size, i); }

// ---- CResButtonInfo ----

CResButtonInfo::CResButtonInfo(LPCSTR name) : CResDataInfo(name) {}
CResButtonInfo::~CResButtonInfo() { CResButtonInfo::FreeInfo(); }

// Only whole records count: 80 bytes / 38 gives 2, and the 4 bytes left over are ignored. m_views
// gets one null slot for each record, so index i means the same record in both.
const WORD* CResButtonInfo::LoadInfo() {
  const WORD* data = CResDataInfo::LoadInfo();
  m_count = int(m_size / kRecordSize);
  m_views.assign(size_t(m_count), nullptr);
  return data;
}

void CResButtonInfo::FreeInfo() {
  m_views.clear();
  m_count = 0;
  CResDataInfo::FreeInfo();
}

// CreateAllButtons makes its views through this virtual, so an override can supply another kind of
// view. A failed allocation gives null, and that record is skipped.
CIconView* CResButtonInfo::AllocateNewIconView(int parentId, int controlId, int textId, int tooltipId,
                                               const WORD bitmaps[7], const WORD mirrors[7]) {
  return new (std::nothrow) CIconView(parentId, controlId, textId, tooltipId, bitmaps, mirrors, -1);
}

CIconView* CResButtonInfo::AllocateNewIconView(int parentId, int recordIndex) {
  if (recordIndex < 0 || recordIndex >= m_count) return nullptr;
  WORD bitmaps[7], mirrors[7];
  for (int s = 0; s < 7; ++s) {
    bitmaps[s] = recordWord(recordIndex, 3 + s);
    mirrors[s] = recordWord(recordIndex, 10 + s);
  }
  return AllocateNewIconView(parentId, recordWord(recordIndex, 0), recordWord(recordIndex, 1), 0, bitmaps, mirrors);
}

int CResButtonInfo::CreateAllButtons(TWnd* parent, CWnd* reference) {
  if (!parent || !parent->GetSafeHwnd()) return 0;
  CClientDC dc(parent);
  parent->OnPrepareDC(&dc, nullptr);
  const int parentId = parent->GetDlgCtrlID();
  const CSize offset = referenceOffset(parent, reference);
  int made = 0;
  for (int i = 0; i < m_count; ++i) {
    WORD bitmaps[7], mirrors[7];
    for (int s = 0; s < 7; ++s) {
      bitmaps[s] = recordWord(i, 3 + s);
      mirrors[s] = recordWord(i, 10 + s);
    }
    const int controlId = recordWord(i, 0);
    const CSize size = firstBitmapSize(bitmaps);
    // A record none of whose bitmaps loads still gets its button, empty, so that its id is found.
    if (size == CSize(0, 0))
      TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID,
               "No bitmap of the button %1!d! of the record %2 loads: it has no size", controlId, (LPCSTR)m_name);
    // Words 17 and 18 are the last of the record's 19. At x 100, y 50, with a 32 x 32 bitmap and
    // an offset of 20 x 40, the button covers (80, 10) to (112, 42).
    CRect rect(CPoint(recordWord(i, 17), recordWord(i, 18)), size);
    rect.OffsetRect(-offset.cx, -offset.cy);
    CIconView* view = AllocateNewIconView(parentId, controlId, recordWord(i, 1), recordWord(i, 2), bitmaps, mirrors);
    // A record that fails keeps its null slot in m_views and the loop goes on, so the number
    // returned can be below GetCount.
    if (!view) continue;
    if (!placeButton(parent, view, rect, controlId, &dc)) continue;
    view->put_BackgroundWnd(parent->GetSafeHwnd());
    view->logicalResizeAndPos(&dc);
    m_views[size_t(i)] = view;
    ++made;
  }
  return made;
}

// ---- CResShelfInfo ----

CResShelfInfo::CResShelfInfo(LPCSTR name) : CResDataInfo(name) {}
CResShelfInfo::~CResShelfInfo() { CResShelfInfo::FreeInfo(); }

const WORD* CResShelfInfo::LoadInfo() {
  const WORD* data = CResDataInfo::LoadInfo();
  m_count = int(m_size / kRecordSize);
  m_views.assign(size_t(m_count), nullptr);
  return data;
}

void CResShelfInfo::FreeInfo() {
  m_views.clear();
  m_count = 0;
  CResDataInfo::FreeInfo();
}

CIconView* CResShelfInfo::AllocateNewIconView(int parentId, int controlId, int textId, int tooltipId,
                                              const WORD shelfRect[4]) {
  return new (std::nothrow) CShelfIconView(parentId, controlId, textId, tooltipId, shelfRect);
}

int CResShelfInfo::CreateAllButtons(TWnd* parent, CWnd* reference) {
  if (!parent || !parent->GetSafeHwnd()) return 0;
  CClientDC dc(parent);
  const int parentId = parent->GetDlgCtrlID();
  const CSize offset = referenceOffset(parent, reference);
  int made = 0;
  for (int i = 0; i < m_count; ++i) {
    // The button's rectangle is stored as left, top, right, bottom, so no bitmap is needed to size
    // it: 10, 20, 110, 60 is 100 x 40. The shelf's own rectangle is handed on as stored, without
    // the offset.
    CRect rect(recordWord(i, 3), recordWord(i, 4), recordWord(i, 5), recordWord(i, 6));
    rect.OffsetRect(-offset.cx, -offset.cy);
    const WORD shelf[4] = {recordWord(i, 7), recordWord(i, 8), recordWord(i, 9), recordWord(i, 10)};
    const int controlId = recordWord(i, 0);
    CIconView* view = AllocateNewIconView(parentId, controlId, recordWord(i, 1), recordWord(i, 2), shelf);
    if (!view) continue;
    if (!placeButton(parent, view, rect, controlId, &dc)) continue;
    view->logicalResizeAndPos(&dc);
    m_views[size_t(i)] = view;
    ++made;
  }
  return made;
}

// ---- CResFilterInfo ----

CResFilterInfo::CResFilterInfo(LPCSTR name) : CResDataInfo(name) {}
CResFilterInfo::~CResFilterInfo() { CResFilterInfo::FreeInfo(); }

const WORD* CResFilterInfo::LoadInfo() {
  const WORD* data = CResDataInfo::LoadInfo();
  m_count = int(m_size / kRecordSize);
  return data;
}

void CResFilterInfo::FreeInfo() {
  m_count = 0;
  CResDataInfo::FreeInfo();
}

// ---- CResRgbInfo ----

CResRgbInfo::CResRgbInfo(LPCSTR name) : CResDataInfo(name) {}
CResRgbInfo::~CResRgbInfo() { CResRgbInfo::FreeInfo(); }

const WORD* CResRgbInfo::LoadInfo() {
  const WORD* data = CResDataInfo::LoadInfo();
  if (!GetData(kRecordSize)) {
    m_color = kMissingColor;
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID,
             "The colour record %1 is missing or shorter than 6 bytes: white is used", (LPCSTR)m_name);
    return data;
  }
  // The masks keep a high byte from spilling into the neighbouring channel. Words 255, 128, 0 give
  // 0x020080FF: red lowest, and 2 in the top byte for palette-relative.
  const DWORD red = GetWord(0) & 0xFF, green = GetWord(1) & 0xFF, blue = GetWord(2) & 0xFF;
  m_color = 0x02000000 | blue << 16 | green << 8 | red;
  return data;
}

// m_color is left alone, so the colour can still be read after the record is released.
void CResRgbInfo::FreeInfo() { CResDataInfo::FreeInfo(); }

// ---- CResInitNamesInfo ----

CResInitNamesInfo::CResInitNamesInfo(LPCSTR name) : CResInfo(name) {}
CResInitNamesInfo::CResInitNamesInfo(int id) : CResInfo(id) {}
CResInitNamesInfo::~CResInitNamesInfo() { CResInitNamesInfo::FreeInfo(); }

const WORD* CResInitNamesInfo::LoadInfo() {
  m_pData = nullptr;
  CResInfo::LoadInfo();
  if (m_hRes) m_pData = static_cast<const BYTE*>(::LockResource(m_hRes));
  return reinterpret_cast<const WORD*>(m_pData);
}

void CResInitNamesInfo::FreeInfo() {
  m_pData = nullptr;
  CResInfo::FreeInfo();
}

WORD CResInitNamesInfo::entry(int i) const { return wordAt(m_pData, m_size, i); }

CString CResInitNamesInfo::getName(int i) const {
  CString text;
  if (WORD id = entry(i)) text.LoadString(id);
  return text;
}

CResInitNamesInfo* CResInitNamesInfo::getSubNames(int i) const {
  WORD id = entry(i);
  // One number can name both a string and a nested list because they are different resource types.
  // 0 is excluded because a reader with id 0 would be looked up by its name instead.
  return id ? new CResInitNamesInfo(int(id)) : nullptr;
}

// ---- frame records ----

bool ReadFrameRecord(LPCSTR name, COLORREF* color, int* width) {
  CResDataInfo record(name);
  record.LoadInfo();
  const BYTE* data = record.GetData(6);
  if (!data) return false;
  if (color) *color = dwordAt(data);
  if (width) *width = WORD(data[4] | data[5] << 8);
  return true;
}
