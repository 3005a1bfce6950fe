// The conversion kit's inner parts: format identification, the office converter, pictures and the page template.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tomelo::convert {

// What a source file is, told by its bytes alone.
enum class SourceKind {
  None,
  Rtf,
  OleCompound,  // the binary office formats (word processing, spreadsheet, presentation, Works)
  OfficeZip,    // the zip office formats
  WordPerfect,
  Works,        // the MS-DOS files of the works suite, before it used compound files
  Bmp,
  Tiff,
  Wmf,
  Psd,
  Pict,
  MacPaint,
  Targa,
};

SourceKind identify(const std::string& head);
bool isPicture(SourceKind kind);
// The extension the office converter is given the file under (it names the import filter to try first).
std::string officeExtension(SourceKind kind, const std::string& head);
// The picture library's decoder for a picture kind, or for the bytes of a picture inside a document
// (PNG, GIF, JPEG, BMP, TIFF); null when there is none.
const char* decoderOf(SourceKind kind);
const char* embeddedDecoderOf(const std::string& bytes);

// A picture to be written beside the page.
struct Picture {
  std::string bytes;
  const char* decoder = nullptr;  // forced decoder of the picture library; "JPEG" for a JPEG
};

// The document as the page template sees it.
struct Content {
  std::string title;   // plain text
  std::string author;  // plain text
  std::vector<std::string> sections;  // HTML; a picture appears as <img src="kit-picture:N">
  std::vector<Picture> pictures;
};

// The marker by which a section names picture n until its file exists.
std::string pictureMarker(size_t n);

// The picture library: `bytes` decoded with the forced decoder (never by its own guess), refused above
// 64 million pixels, written as "GIF" or "JPEG" (quality 1 to 100). False with nothing written on failure.
bool convertPicture(const Picture& picture, const char* outFormat, int quality, std::string& out);
// Whether the picture decodes under the bound (the header alone is read where the decoder allows).
bool checkPicture(const Picture& picture);

// The office converter, run once for one document. `profile` is the private profile folder, `work` a private
// empty folder; the source is copied there under a fixed name. The converter's page and its pictures are read
// back from `work` only (plain files, no link followed). False on any failure, a time-out included.
struct OfficeSettings {
  std::string program;  // the converter to run
  int timeoutMs = 60000;
};
OfficeSettings officeSettings();
bool makeOfficeProfile(const std::string& profile);
bool convertOffice(const OfficeSettings& settings, const std::string& profile, const std::string& source,
                   SourceKind kind, const std::string& head, Content& out);

// The converter's HTML page taken apart: title, author, sections and the pictures it shows (read through
// `readPicture`, which answers false for a reference it will not follow; such a picture is left out).
void takeApartPage(const std::string& page, Content& out,
                   const std::function<bool(const std::string& ref, std::string& bytes)>& readPicture);

// The page built from a template text (the kit's template language, see Template.cpp); without a template the
// built-in one.
std::string renderPage(const std::string& templ, const Content& content);

// Private folders of the kit (mode 0700, below $TMPDIR or /tmp); empty on failure.
std::string makePrivateFolder(const char* prefix);
void removeTree(const std::string& folder);
bool readPlainFile(const std::string& path, std::string& out, size_t limit);
bool writeFileBytes(const std::string& path, const std::string& bytes);

std::string escapeHtml(const std::string& text);

}  // namespace tomelo::convert
