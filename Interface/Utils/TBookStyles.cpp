// TBookStyles: the style table read from "BOOK_STYLE_NUMBER" and one "BOOK_STYLE_%d" record a style.
#include "Interface/Utils/TBookStyles.h"

#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TErr.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"

// Loads the look pack's book styles into one static table and answers lookups by style number.
// init reads the count record first, because its two numbers set the range of style records to
// read; it then measures each closed bitmap and builds a style from record and size. The table
// owns the styles, so a pointer from a lookup dies with exit or with a later init that reads the
// same number.
int TBookStyles::gNB_BOOK_STYLE = 0;
int TBookStyles::gNB_SYSTEM_BOOK_STYLE = 0;
std::map<WORD, TBookStyle*> TBookStyles::gStyles;

namespace {

// Low byte first, read bytewise so that the record needs no alignment: 0x34 0x12 gives 0x1234.
WORD wordAt(const BYTE* data, int offset) { return WORD(data[offset] | data[offset + 1] << 8); }
DWORD dwordAt(const BYTE* data, int offset) {
  return DWORD(data[offset]) | DWORD(data[offset + 1]) << 8 | DWORD(data[offset + 2]) << 16 |
         DWORD(data[offset + 3]) << 24;
}

// Id 0 stands for no image, so the getters of masks and the opened image can return null.
TBackGround* imageOrNull(int id) { return id ? new TBackGround(UINT(id)) : nullptr; }

// The size of the bitmap through the class library's lookup (every module of the chain); false when it does not load.
bool bitmapSize(WORD id, CSize& size) {
  if (!id) return false;
  LPCSTR name = MAKEINTRESOURCE(id);
  HBITMAP bitmap = static_cast<HBITMAP>(
      ::LoadImage(AfxFindResourceHandle(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return false;
  BITMAP bm{};
  const bool read = ::GetObject(bitmap, sizeof bm, &bm) != 0;
  ::DeleteObject(bitmap);
  size = CSize(bm.bmWidth, bm.bmHeight);
  return read;
}

}  // namespace

// The closed image is made without a test for id 0, because init has already refused a record
// whose closed bitmap does not load. The halves are cut, not rounded: a width of 75 gives 37.
TBookStyle::TBookStyle(const BYTE* record, CSize closedSize)
    : m_halfWidth(int(closedSize.cx * 0.5)),
      m_halfHeight(int(closedSize.cy * 0.5)),
      m_closedImageId(wordAt(record, 0)),
      m_openedImageId(wordAt(record, 4)),
      m_closedMaskId(wordAt(record, 2)),
      m_openedMaskId(wordAt(record, 6)),
      m_pClosedImage(new TBackGround(UINT(m_closedImageId))),
      m_pClosedMask(imageOrNull(m_closedMaskId)),
      m_pOpenedImage(imageOrNull(m_openedImageId)),
      m_pOpenedMask(imageOrNull(m_openedMaskId)),
      m_width(closedSize.cx),
      m_height(closedSize.cy),
      m_closedTitleColor(dwordAt(record, 8)),
      m_openedTitleColor(dwordAt(record, 12)),
      m_closedTitleFont(wordAt(record, 48)),
      m_openedTitleFont(wordAt(record, 50)) {
  for (int i = 0; i < 4; ++i) {
    // The cast to a signed type keeps negative box values: 0xFFFFFFFF becomes -1.
    m_closedBox[i] = int32_t(dwordAt(record, 16 + 4 * i));
    m_openedBox[i] = int32_t(dwordAt(record, 32 + 4 * i));
  }
}

TBookStyle::~TBookStyle() {
  delete m_pClosedImage;
  delete m_pOpenedImage;
  delete m_pClosedMask;
  delete m_pOpenedMask;
}

bool TBookStyles::init(HINSTANCE lookModule) {
  const BYTE* count = TLookAndFeelRes::readRecord(lookModule, "BOOK_STYLE_NUMBER", kCountRecordSize);
  if (!count) return false;
  gNB_BOOK_STYLE = wordAt(count, 0);
  gNB_SYSTEM_BOOK_STYLE = wordAt(count, 2);
  // System styles have the negative numbers: counts of 5 and 2 read BOOK_STYLE_-2 up to
  // BOOK_STYLE_4.
  for (int n = -gNB_SYSTEM_BOOK_STYLE; n < gNB_BOOK_STYLE; ++n) {
    CString name;
    name.Format("BOOK_STYLE_%d", n);
    const BYTE* record = TLookAndFeelRes::readRecord(lookModule, name, kStyleRecordSize);
    if (!record) return false;
    CSize size;
    if (!bitmapSize(wordAt(record, 0), size)) {
      TL_TRACE(TErr::D_LOG | TErr::D_OUT | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID,
               "The closed book bitmap %1!d! of the look pack's record %2 does not load.", int(wordAt(record, 0)),
               (LPCSTR)name);
      return false;
    }
    // A new key starts with a null slot, which delete accepts; on a repeated init the older style
    // is freed here.
    TBookStyle*& slot = gStyles[WORD(n)];
    delete slot;
    slot = new TBookStyle(record, size);
  }
  return true;
}

void TBookStyles::exit() {
  for (auto& entry : gStyles) delete entry.second;
  gStyles.clear();
  gNB_BOOK_STYLE = 0;
  gNB_SYSTEM_BOOK_STYLE = 0;
}

TBookStyle* TBookStyles::findBookStyle(int style) {
  // The key is cut to a WORD just as in init, so style -1 is stored and found as 65535.
  auto found = gStyles.find(WORD(style));
  return found == gStyles.end() ? nullptr : found->second;
}

TBookStyle* TBookStyles::getBookStyle(int style) {
  if (TBookStyle* found = findBookStyle(style)) return found;
  return findBookStyle(0);
}
