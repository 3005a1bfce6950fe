// The image viewer control: reads its picture through GraphicsMagick and paints it over its background colour.
#include "Interface/Modes/TSimpleImgVwrCtrl.h"

#include <magick/api.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Platform/Convert/MagickStart.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Variant.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

namespace {

// The answer of a picture property given a picture that cannot be read.
constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A017CL);

// Pictures larger than this are refused rather than decoded (256 MB of pixels).
constexpr double kMaxPixels = 64.0 * 1024 * 1024;
// Compared with the file's length before the buffer is allocated, so an oversized file costs no
// memory.
constexpr std::streamsize kMaxFileBytes = 256 << 20;

// Only the three formats the viewer shows, chosen by the bytes' signature, never by the library's own guess.
const char* formatOf(const std::string& bytes) {
  // The length test comes first, so memcmp does not read past the end of very short data.
  auto starts = [&](const char* signature, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
  };
  if (starts("BM", 2)) return "BMP";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
  if (starts("\xFF\xD8\xFF", 3)) return "JPEG";
  // Without a known signature decode gives up before the picture library is started.
  return nullptr;
}

// The length comes from seeking to the end. A failed tellg gives -1 and an empty file 0, so the
// one test on size refuses both; a read that falls short is also a failure.
bool readFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamsize size = in.tellg();
  if (size <= 0 || size > kMaxFileBytes) return false;
  in.seekg(0);
  bytes.resize(size_t(size));
  return bool(in.read(bytes.data(), size));
}

// A bitmap resource holds no file header: one is put in front so that it reads as a BMP file.
void addBitmapFileHeader(std::string& bytes) {
  // The highest field read below ends at byte 35, so a block of at least 40 bytes covers them all.
  // A shorter one is left as it was.
  if (bytes.size() < 40) return;
  auto dword = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  const uint32_t headerSize = dword(0);
  const unsigned bitCount = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
  uint32_t colours = dword(32);
  // A count of zero stands for the full palette: 256 entries at 8 bits, 16 at 4 bits. Above 8 bits
  // zero means no palette.
  if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
  // Only the 40-byte header has its three colour masks, 4 bytes each, behind it; longer headers
  // contain them, so they are already counted in headerSize.
  const uint32_t masks = dword(16) == 3 && headerSize == 40 ? 12 : 0;  // BI_BITFIELDS
  // Where the pixels begin, counted from the start of the file. An 8-bit picture with a 40-byte
  // header and a zero colour count gives 14 + 40 + 0 + 256 * 4 = 1078.
  const uint32_t offset = 14 + headerSize + masks + colours * 4;
  const uint32_t total = uint32_t(14 + bytes.size());
  std::string header = "BM";
  // Three little-endian numbers after the two letters: file length, reserved zero and pixel
  // offset, which makes 2 + 12 = 14 bytes, the size already counted in total and offset.
  for (uint32_t value : {total, 0u, offset})
    for (int i = 0; i < 4; ++i) header += char((value >> (8 * i)) & 0xFF);
  bytes.insert(0, header);
}

bool readResource(const char* address, std::string& bytes) {
  tomelo::win32::ResUrl url;
  if (!tomelo::win32::SplitResUrl(address, url)) return false;
  // Loaded as data only: the module's resources can be read without running its start-up code.
  HMODULE module = LoadLibraryEx(url.module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return false;
  HRSRC found = ::FindResource(module, url.name.c_str(), url.type.c_str());
  HGLOBAL handle = found ? ::LoadResource(module, found) : nullptr;
  const auto* data = handle ? static_cast<const char*>(::LockResource(handle)) : nullptr;
  // The bytes are copied here because the resource's memory belongs to the module and is gone
  // after FreeLibrary.
  if (data) bytes.assign(data, ::SizeofResource(module, found));
  FreeLibrary(module);
  // Type 2 is RT_BITMAP, stored without a file header; other types are taken as complete picture
  // files. If nothing was found, bytes is still empty and the header is not added.
  if (url.type == "#2") addBitmapFileHeader(bytes);
  return !bytes.empty();
}

// The first picture of the bytes as rows of blue, green, red and a spare byte, top row first.
bool decode(const std::string& bytes, std::vector<unsigned char>& pixels, CSize& size) {
  const char* format = formatOf(bytes);
  if (!format) return false;
  tomelo::convert::startPictureLibrary();
  ExceptionInfo error;
  GetExceptionInfo(&error);
  ImageInfo* info = CloneImageInfo(nullptr);
  // The format found from the signature is given to the library by name and affirmed, so the
  // decoder matches what formatOf accepted.
  std::strncpy(info->magick, format, sizeof(info->magick) - 1);
  info->affirm = 1;
  Image* picture = BlobToImage(info, bytes.data(), bytes.size(), &error);
  // The product is taken in double so that large dimensions cannot overflow it. 8192 x 8192 is
  // exactly the limit and passes; the limit also keeps both dimensions within int for the casts
  // below.
  bool ok = picture && picture->columns > 0 && picture->rows > 0 &&
            double(picture->columns) * double(picture->rows) <= kMaxPixels;
  if (ok) {
    size = CSize(int(picture->columns), int(picture->rows));
    // Four bytes a pixel and no padding between rows: a 3 x 2 picture takes 24 bytes. This is the
    // layout CreateBitmap expects at 32 bits.
    pixels.resize(size_t(size.cx) * size_t(size.cy) * 4);
    ok = DispatchImage(picture, 0, 0, picture->columns, picture->rows, "BGRA", CharPixel, pixels.data(), &error) ==
         MagickPass;
  }
  // A GIF may hold several frames, so the whole list is freed although only its head was used.
  if (picture) DestroyImageList(picture);
  DestroyImageInfo(info);
  DestroyExceptionInfo(&error);
  return ok;
}

// The program's own pictures by their internal address ("internal://neutral/1011"): the HTML-type resource of that
// number in the neutral, the current language or the current look pack, as a "res:" address; "" for any other.
std::string internalResource(const CString& source) {
  // A prefix and the function that fills in the path of the module holding those resources.
  struct Row {
    const char* prefix;
    bool (*pack)(CString&);
  };
  static const Row rows[] = {{"internal://neutral/", &TLanguage::GetNeutralLanguageDllPath},
                             {"internal://language/", &TLanguage::GetCurrentLanguageDllPath},
                             {"internal://skin/", &TLookAndFeel::GetCurrentLookAndFeelDllPath}};
  for (const Row& row : rows) {
    const int length = int(std::strlen(row.prefix));
    if (source.Left(length).CompareNoCase(row.prefix) != 0) continue;
    const CString name = source.Mid(length);
    CString pack;
    // A slash in the name would add another part to the address built below, so such a name is
    // refused, as is one whose module path is not known.
    if (name.IsEmpty() || name.Find('/') >= 0 || !row.pack(pack) || pack.IsEmpty()) return "";
    return "res://" + std::string(static_cast<LPCSTR>(pack)) + "/23/" + static_cast<LPCSTR>(name);
  }
  return "";
}

// The registration's cookie; zero also means that the class is not registered.
DWORD gClassCookie = 0;

// The factory's callback. A successful query adds the caller's reference, and the release then
// drops the one the control was created with; after a failed query that release destroys the
// control.
HRESULT makeControl(REFIID riid, void** ppv) {
  auto* control = new TSimpleImgVwrCtrl;
  const HRESULT hr = HRESULT(control->ExternalQueryInterface(&riid, ppv));
  control->ExternalRelease();
  return hr;
}

}  // namespace

IMPLEMENT_DYNAMIC(TSimpleImgVwrCtrl, COleControl)

BEGIN_MESSAGE_MAP(TSimpleImgVwrCtrl, COleControl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

bool TSimpleImgVwrCtrl::registerClass() {
  // Static because COM keeps using the factory after this function returns, until the class is
  // revoked.
  static tomelo::com::BuiltinClassFactory factory(&makeControl);
  if (gClassCookie) return true;
  // A failed registration leaves the cookie at zero, so a later call tries again.
  return CoRegisterClassObject(CLSID_TSimpleImgVwrCtrl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               &gClassCookie) == S_OK;
}

void TSimpleImgVwrCtrl::revokeClass() {
  if (!gClassCookie) return;
  CoRevokeClassObject(gClassCookie);
  // Clearing the cookie makes a second revoke harmless and lets registerClass register anew.
  gClassCookie = 0;
}

TSimpleImgVwrCtrl::TSimpleImgVwrCtrl() { InitializeIIDs(&IID_IDispatch, nullptr); }

TSimpleImgVwrCtrl::~TSimpleImgVwrCtrl() = default;

// A picture that cannot be read leaves only the background.
bool TSimpleImgVwrCtrl::setPicture(const CString& source) {
  // The name is stored before anything is read, so getPicture returns it even after a failure. The
  // old bitmap and size go at the same time, so nothing of the previous picture can be painted.
  m_picture = source;
  m_bitmap.DeleteObject();
  m_size = CSize();
  std::string bytes;
  // Internal addresses are tried first, then "res:" addresses; everything else is taken as a file
  // path.
  const std::string internal = internalResource(source);
  const bool resource = source.Left(4).CompareNoCase("res:") == 0;
  const bool read = !internal.empty() ? readResource(internal.c_str(), bytes)
                    : resource        ? readResource(source, bytes)
                                      : readFile(source, bytes);
  if (!source.IsEmpty() && read) {
    std::vector<unsigned char> pixels;
    CSize size;
    // The size is set only once the bitmap exists, so a size above zero tells pictureRect that
    // there is something to draw.
    if (decode(bytes, pixels, size) && m_bitmap.CreateBitmap(size.cx, size.cy, 1, 32, pixels.data())) m_size = size;
  }
  if (m_hWnd) Invalidate();
  return source.IsEmpty() || m_bitmap.m_hObject;
}

CRect TSimpleImgVwrCtrl::pictureRect(const CRect& client) const {
  if (m_size.cx <= 0 || m_size.cy <= 0) return CRect();
  if (m_sizeMode == kStretched) return client;
  CSize size = m_size;
  if (m_sizeMode == kFitted) {
    // The smaller ratio makes both sides fit. A 400 x 200 picture in a 200 x 200 window gets
    // min(0.5, 1.0) = 0.5 and becomes 200 x 100; adding 0.5 rounds to the nearest pixel.
    const double scale = std::min(double(client.Width()) / m_size.cx, double(client.Height()) / m_size.cy);
    size = CSize(int(m_size.cx * scale + 0.5), int(m_size.cy * scale + 0.5));
  }
  CPoint at = client.TopLeft();
  // That 200 x 100 picture is moved down by 50. A picture larger than the window gets a negative
  // offset, so it is cut equally on both sides.
  if (m_alignment == kCentred) at += CSize((client.Width() - size.cx) / 2, (client.Height() - size.cy) / 2);
  if (m_alignment == kBottomRight) at = CPoint(client.right - size.cx, client.bottom - size.cy);
  return CRect(at, size);
}

void TSimpleImgVwrCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  paint(&dc, client);
}

void TSimpleImgVwrCtrl::paint(CDC* dc, const CRect& client) {
  // The whole area is filled here because OnEraseBkgnd leaves the erasing to this method.
  dc->FillSolidRect(&client, m_background);
  const CRect target = pictureRect(client);
  if (target.IsRectEmpty() || !m_bitmap.m_hObject) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(&m_bitmap);
  dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchBlt(target.left, target.top, target.Width(), target.Height(), &memory, 0, 0, m_size.cx, m_size.cy,
                 SRCCOPY);
  // The bitmap must leave the memory DC, since GDI does not delete a bitmap that is still selected
  // and setPicture deletes it later.
  memory.SelectObject(old);
}

HRESULT TSimpleImgVwrCtrl::InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                          UINT*) {
  // Relies on the property ids being consecutive, from kPicture to kAlignment.
  if (id < kPicture || id > kAlignment) return DISP_E_MEMBERNOTFOUND;
  const VARTYPE type = id == kPicture ? VT_BSTR : VT_I4;
  if (flags & DISPATCH_PROPERTYPUT) {
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    VariantInit(&value);
    // Converts into a local variant, so the caller's argument stays as it was and a number given
    // as text, such as "2", is accepted.
    if (FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, type))) return DISP_E_TYPEMISMATCH;
    // The picture is kept even when it cannot be read; the caller learns of it by the result.
    HRESULT hr = S_OK;
    switch (id) {
      case kPicture:
        if (!setPicture(tomelo::com::toUtf8(value.bstrVal).c_str())) hr = CTL_E_INVALIDPICTURE;
        break;
      case kBackgroundColor: m_background = COLORREF(value.lVal); break;
      // Stored as given: pictureRect treats a mode other than stretched or fitted as natural size,
      // and an unknown alignment as top left.
      case kSizeMode: m_sizeMode = value.lVal; break;
      default: m_alignment = value.lVal; break;
    }
    VariantClear(&value);
    if (m_hWnd) Invalidate();
    return hr;
  }
  if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
  // The result is initialised without being cleared, so it must not hold a value that still needs
  // freeing. A returned string belongs to the caller.
  VariantInit(result);
  result->vt = type;
  switch (id) {
    case kPicture: result->bstrVal = SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(m_picture)).c_str()); break;
    case kBackgroundColor: result->lVal = LONG(m_background); break;
    case kSizeMode: result->lVal = m_sizeMode; break;
    default: result->lVal = m_alignment; break;
  }
  return S_OK;
}
