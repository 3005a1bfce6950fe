// Source files told apart by their bytes: the office formats the converter reads and the picture formats.
#include <cstring>

#include "Platform/Convert/KitParts.h"

namespace tomelo::convert {
namespace {

bool startsWith(const std::string& s, const char* sig, size_t n) { return s.size() >= n && std::memcmp(s.data(), sig, n) == 0; }

uint16_t le16(const std::string& s, size_t at) {
  return at + 2 <= s.size() ? uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}

bool contains(const std::string& s, const char* text, size_t n) { return s.find(std::string(text, n)) != std::string::npos; }

// A name of the compound file's directory, in UTF-16 as it stores them.
bool hasStream(const std::string& head, const char* name) {
  std::string wide;
  for (const char* p = name; *p; ++p) {
    wide += *p;
    wide += '\0';
  }
  return head.find(wide) != std::string::npos;
}

// The standard metafile header: type 1 or 2, nine words of header, version 0x100 or 0x300.
bool isMetafileHeader(const std::string& s, size_t at) {
  uint16_t type = le16(s, at), size = le16(s, at + 2), version = le16(s, at + 4);
  return (type == 1 || type == 2) && size == 9 && (version == 0x100 || version == 0x300);
}

// A picture file of the old Macintosh drawing format: a 512-byte preamble, then the size, the frame and the
// version opcode (0x1101 for version 1, 0x0011 0x02FF for version 2).
bool isPict(const std::string& s) {
  if (s.size() < 528) return false;
  auto at = [&](size_t i) { return uint8_t(s[i]); };
  return (at(522) == 0x11 && at(523) == 0x01) || (at(522) == 0x00 && at(523) == 0x11 && at(524) == 0x02 && at(525) == 0xFF);
}

// A painting of 576 x 720: a header of a 4-byte version (0, 2 or 3), 38 patterns of 8 bytes and padding to 512,
// then packed rows. Told by its version and the patterns' zero padding.
bool isMacPaint(const std::string& s) {
  if (s.size() < 640 || s[0] || s[1] || s[2]) return false;
  uint8_t version = uint8_t(s[3]);
  if (version != 0 && version != 2 && version != 3) return false;
  for (size_t i = 4 + 38 * 8; i < 512; ++i)
    if (s[i]) return false;
  return true;
}

// The header of a Targa file: colour map type 0 or 1, image type 1-3 or 9-11, a colour map that fits the type,
// a non-zero size and a pixel depth of 8, 15, 16, 24 or 32.
bool isTarga(const std::string& s) {
  if (s.size() < 18) return false;
  auto at = [&](size_t i) { return uint8_t(s[i]); };
  uint8_t mapType = at(1), type = at(2), depth = at(16), descriptor = at(17);
  if (mapType > 1) return false;
  if (!(type >= 1 && type <= 3) && !(type >= 9 && type <= 11)) return false;
  bool mapped = type == 1 || type == 9;
  if (mapped != (mapType == 1)) return false;
  if (mapped) {
    uint8_t entry = at(7);
    if (entry != 15 && entry != 16 && entry != 24 && entry != 32) return false;
    if (le16(s, 5) == 0) return false;
  } else if (le16(s, 5) != 0 || at(7) != 0) {
    return false;
  }
  if (le16(s, 12) == 0 || le16(s, 14) == 0) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  return (descriptor & 0xC0) == 0;
}

// The works suite's MS-DOS files: the word processor's start with a small version byte and 0xFE, the
// spreadsheet's with the worksheet's opening record (type 0 or 0xFF, length 2), the database's with 0x54 after
// 0x20 or 0xFF. Short signatures: they are tried after every other format.
const char* oldWorksExtension(const std::string& s) {
  if (s.size() < 4) return nullptr;
  auto at = [&](size_t i) { return uint8_t(s[i]); };
  if (at(0) < 6 && at(1) == 0xFE) return ".wps";
  if ((at(0) == 0x00 || at(0) == 0xFF) && at(1) == 0x00 && le16(s, 2) == 2) return ".wks";
  if ((at(0) == 0x20 || at(0) == 0xFF) && at(1) == 0x54) return ".wdb";
  return nullptr;
}

}  // namespace

SourceKind identify(const std::string& h) {
  if (startsWith(h, "{\\rtf", 5)) return SourceKind::Rtf;
  if (startsWith(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return SourceKind::OleCompound;
  if (startsWith(h, "PK\x03\x04", 4)) {
    if (contains(h, "word/", 5) || contains(h, "xl/", 3) || contains(h, "ppt/", 4) ||
        contains(h, "application/vnd.oasis.opendocument.", 35))
      return SourceKind::OfficeZip;
    return SourceKind::None;
  }
  if (startsWith(h, "\xFFWPC", 4)) return SourceKind::WordPerfect;
  if (startsWith(h, "BM", 2) && h.size() >= 26) return SourceKind::Bmp;
  if (startsWith(h, "II*\0", 4) || startsWith(h, "MM\0*", 4)) return SourceKind::Tiff;
  if (startsWith(h, "\xD7\xCD\xC6\x9A", 4) ? isMetafileHeader(h, 22) : isMetafileHeader(h, 0)) return SourceKind::Wmf;
  if (startsWith(h, "8BPS\0\1", 6)) return SourceKind::Psd;
  if (isPict(h)) return SourceKind::Pict;
  if (isMacPaint(h)) return SourceKind::MacPaint;
  if (isTarga(h)) return SourceKind::Targa;
  if (oldWorksExtension(h)) return SourceKind::Works;
  return SourceKind::None;
}

bool isPicture(SourceKind kind) { return kind >= SourceKind::Bmp; }

std::string officeExtension(SourceKind kind, const std::string& head) {
  switch (kind) {
    case SourceKind::Rtf: return ".rtf";
    case SourceKind::WordPerfect: return ".wpd";
    case SourceKind::Works: return oldWorksExtension(head) ? oldWorksExtension(head) : "";
    case SourceKind::OleCompound:
      if (hasStream(head, "Workbook") || hasStream(head, "Book")) return ".xls";
      if (hasStream(head, "PowerPoint Document")) return ".ppt";
      if (hasStream(head, "MatOST")) return ".wps";
      return ".doc";
    case SourceKind::OfficeZip:
      if (contains(head, "opendocument.spreadsheet", 24)) return ".ods";
      if (contains(head, "opendocument.presentation", 25)) return ".odp";
      if (contains(head, "opendocument.", 13)) return ".odt";
      if (contains(head, "xl/", 3)) return ".xlsx";
      if (contains(head, "ppt/", 4)) return ".pptx";
      return ".docx";
    default: return "";
  }
}

const char* decoderOf(SourceKind kind) {
  switch (kind) {
    case SourceKind::Bmp: return "BMP";
    case SourceKind::Tiff: return "TIFF";
    case SourceKind::Wmf: return "WMF";
    case SourceKind::Psd: return "PSD";  // decoded by the kit itself: the picture library has no reader for it
    case SourceKind::Pict: return "PICT";
    case SourceKind::MacPaint: return "MAC";
    case SourceKind::Targa: return "TGA";
    default: return nullptr;
  }
}

const char* embeddedDecoderOf(const std::string& b) {
  if (startsWith(b, "\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (startsWith(b, "GIF87a", 6) || startsWith(b, "GIF89a", 6)) return "GIF";
  if (startsWith(b, "\xFF\xD8\xFF", 3)) return "JPEG";
  if (startsWith(b, "BM", 2)) return "BMP";
  if (startsWith(b, "II*\0", 4) || startsWith(b, "MM\0*", 4)) return "TIFF";
  return nullptr;
}

}  // namespace tomelo::convert
