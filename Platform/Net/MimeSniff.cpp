// FindMimeFromData: signatures, the text test, the registry's types of extensions, and the proposed type.
#include "Platform/Net/MimeSniff.h"

#include <cctype>
#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::net {

namespace {

// Picks a MIME type from three sources: the leading bytes, the URL's extension as registered, and
// the caller's proposal. SniffMimeType ranks them, asking SignatureType first when there is data
// and falling back on the text test and the extension only if the proposal is uninformative.
// FindMimeFromData wraps this for COM callers, converting wide texts to UTF-8 and returning the
// answer in task memory.
struct Signature {
  const char* bytes;
  // Kept explicitly because some signatures hold a zero byte: strlen would see 3 of the 4 bytes of
  // "II*\0".
  size_t length;
  const char* type;
};

// Tried from the top, first match wins, and only at byte 0; RIFF, whose kind lies at byte 8, is
// handled in SignatureType.
const Signature kSignatures[] = {
    {"GIF87a", 6, "image/gif"},
    {"GIF89a", 6, "image/gif"},
    {"\x89PNG\r\n\x1a\n", 8, "image/png"},
    {"\xff\xd8\xff", 3, "image/jpeg"},
    {"BM", 2, "image/bmp"},
    {"II*\0", 4, "image/tiff"},
    {"MM\0*", 4, "image/tiff"},
    {"%PDF-", 5, "application/pdf"},
    {"PK\x03\x04", 4, "application/x-zip-compressed"},
    {"\x1f\x8b", 2, "application/x-gzip"},
    {"%!", 2, "application/postscript"},
    {"{\\rtf", 5, "text/richtext"},
    {"MThd", 4, "audio/mid"},
};

bool startsWith(std::string_view data, const char* bytes, size_t length) {
  return data.size() >= length && std::memcmp(data.data(), bytes, length) == 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Bytes from 0x80 up pass, so UTF-8 and older code pages count as text, while a zero byte makes
// the data binary. Empty data is text.
bool isText(std::string_view data) {
  for (unsigned char c : data)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) return false;
  return true;
}

// Markup a page opens with (after blanks), compared without regard to case.
bool opensWithMarkup(std::string_view data) {
  size_t i = 0;
  if (startsWith(data, "\xef\xbb\xbf", 3)) i = 3;
  while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
  // Sixteen bytes cover the longest tag below, "<!doctype html" with 14.
  std::string head = lower(data.substr(i, 16));
  // The closing character in "<p>", "<p " and "<a " keeps "<pre" and "<abbr" from matching.
  static const char* const kTags[] = {"<!doctype html", "<html", "<head", "<body", "<title", "<script", "<style",
                                      "<table", "<frameset", "<iframe", "<div", "<p>", "<p ", "<br", "<h1",
                                      "<a ", "<font", "<img", "<!--", "<meta", "<link"};
  for (const char* tag : kTags)
    if (head.rfind(tag, 0) == 0) return true;
  return false;
}

bool saysNothing(std::string_view type) {
  std::string t = lower(type);
  return t.empty() || t == "application/octet-stream" || t == "application/unknown" || t == "unknown/unknown" ||
         t == "*/*";
}

}  // namespace

std::string SignatureType(std::string_view data) {
  for (const Signature& s : kSignatures)
    if (startsWith(data, s.bytes, s.length)) return s.type;
  // Twelve bytes are the RIFF mark, a four-byte size and the four-byte kind; other kinds fall
  // through.
  if (data.size() >= 12 && startsWith(data, "RIFF", 4)) {
    std::string_view kind = data.substr(8, 4);
    if (kind == "WAVE") return "audio/wav";
    if (kind == "AVI ") return "video/avi";
  }
  std::string_view rest = startsWith(data, "\xef\xbb\xbf", 3) ? data.substr(3) : data;
  if (startsWith(rest, "<?xml", 5)) return "text/xml";
  return {};
}

std::string TextOrBinaryType(std::string_view data) {
  if (!isText(data)) return "application/octet-stream";
  return opensWithMarkup(data) ? "text/html" : "text/plain";
}

std::string TypeOfUrlExtension(std::string_view url) {
  // The query and fragment go first, so the dot in "?f=a.gif" is not taken for an extension.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext = lower(path.substr(dot));
  // A backslash would make the registry call open a subkey instead of an extension's key.
  if (ext.size() < 2 || ext.find('\\') != std::string::npos) return {};
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ext.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char text[256] = {};
  // One byte less than the zeroed buffer is offered, so the text ends in a zero even if the stored
  // value has none.
  DWORD type = 0, size = sizeof(text) - 1;
  LSTATUS st = RegQueryValueEx(h, "Content Type", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(h);
  if (st != ERROR_SUCCESS || type != REG_SZ) return {};
  return text;
}

std::string SniffMimeType(std::string_view data, bool haveData, std::string_view url, std::string_view proposed) {
  // Without data a registered extension outranks the proposal.
  if (!haveData) {
    std::string byName = url.empty() ? std::string() : TypeOfUrlExtension(url);
    return byName.empty() ? std::string(proposed) : byName;
  }
  std::string signature = SignatureType(data);
  if (!saysNothing(proposed)) {
    std::string p = lower(proposed);
    // "text/plain" on data starting "%PDF-" becomes application/pdf, but a proposed
    // "application/json" stands whatever the bytes show.
    bool mayBeContradicted = p.rfind("text/", 0) == 0 || p.rfind("image/", 0) == 0;
    // Text types read as text keep their proposed name; a signature says more than a text or picture label.
    if (!signature.empty() && mayBeContradicted && signature.rfind("text/", 0) != 0) return signature;
    return std::string(proposed);
  }
  if (!signature.empty()) return signature;
  std::string byData = TextOrBinaryType(data);
  // The extension is asked only about binary data; readable text keeps the type its content shows.
  if (byData == "application/octet-stream" && !url.empty()) {
    std::string byName = TypeOfUrlExtension(url);
    if (!byName.empty()) return byName;
  }
  return byData;
}

}  // namespace tomelo::net

STDAPI FindMimeFromData(IUnknown*, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposedMime, DWORD, LPWSTR* mimeOut,
                        DWORD) {
  if (!mimeOut) return E_INVALIDARG;
  *mimeOut = nullptr;
  bool haveData = buffer && size;
  if (!haveData && !url) return E_INVALIDARG;
  std::string narrowUrl = url ? tomelo::com::toUtf8(url) : std::string();
  std::string proposed = proposedMime ? tomelo::com::toUtf8(proposedMime) : std::string();
  std::string_view data = haveData ? std::string_view(static_cast<const char*>(buffer), size) : std::string_view();
  std::string type = tomelo::net::SniffMimeType(data, haveData, narrowUrl, proposed);
  // Happens only without data, when neither the extension nor the proposal gives a type.
  if (type.empty()) return E_FAIL;
  std::u16string wide = tomelo::com::toUtf16(type);
  // One unit more for the terminating zero, which the copy below takes from c_str.
  size_t bytes = (wide.size() + 1) * sizeof(char16_t);
  *mimeOut = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*mimeOut) return E_OUTOFMEMORY;
  std::memcpy(*mimeOut, wide.c_str(), bytes);
  return S_OK;
}
