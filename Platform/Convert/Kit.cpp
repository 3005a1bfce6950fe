// The conversion kit's nine calls: documents opened and identified, exports run through the caller's callback.
//
// Documents are read when they are opened: an office document through the office converter, a picture by
// checking it with its own decoder; a file of any other kind, or one that does not convert in time, fails
// DAOpenDocument. An export writes the pictures first, each where the callback says (or beside the main file),
// then the main page from the template. DACloseDocument answers the failure of any export of the document.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Convert/ConvertKit.h"
#include "Platform/Convert/KitParts.h"

// Turns one source file into an HTML page with picture files, behind C calls that pass handles
// instead of pointers. DAOpenDocument, refused before DAInit, fills a Document's content;
// EXOpenExport ties an Export to it, and EXRunExport has runExport put links in place of the
// picture markers and write the files. All calls share one Kit, whose mutex guards the maps, the
// start count and the profile but is not held during a conversion or an export run. An export and
// its document must therefore stay open until the run returns.
#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace tomelo::convert {
namespace {

constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kMaxSource = 256u << 20;
// Stands for the main page as the parent of a picture; real handles start at 0x100, so it cannot
// equal one.
constexpr KITHANDLE kMainFileHandle = 1;

struct Document {
  SourceKind kind = SourceKind::None;
  Content content;
  std::map<uint32_t, std::string> options;
  // Written by EXRunExport and read by DACloseDocument; it sits here so that it outlives the
  // Export that was run.
  bool failed = false;
};

struct Export {
  KITHANDLE handle = 0;
  // Borrowed from Kit::documents: DACloseDocument drops a document's exports before it frees the
  // document.
  Document* document = nullptr;
  uint32_t format = 0;
  std::string mainPath;
  KITCALLBACK callback = nullptr;
  uintptr_t callbackData = 0;
  std::map<uint32_t, std::string> options;
};

struct Kit {
  std::mutex lock;
  int starts = 0;
  std::string profile;
  // One counter serves documents and exports, so a handle is in one map at most: the first
  // document gets 0x100, an export opened next 0x101. DASetOption and DAGetOption rely on this.
  KITHANDLE next = 0x100;
  std::map<KITHANDLE, std::unique_ptr<Document>> documents;
  std::map<KITHANDLE, std::unique_ptr<Export>> exports;
};

Kit& kit() {
  static Kit* k = new Kit;  // outlives every caller: the kit may be called while the process ends
  return *k;
}

// A value that is not exactly 4 bytes long counts as absent. memcpy takes it in the machine's own
// byte order and needs no aligned storage.
uint32_t optionNumber(const std::map<uint32_t, std::string>& options, uint32_t option, uint32_t fallback) {
  auto it = options.find(option);
  if (it == options.end() || it->second.size() != 4) return fallback;
  uint32_t v;
  std::memcpy(&v, it->second.data(), 4);
  return v;
}

std::string optionText(const std::map<uint32_t, std::string>& options, uint32_t option) {
  auto it = options.find(option);
  if (it == options.end()) return "";
  return std::string(it->second.c_str());  // up to its zero
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asks the callback where a new file goes; false leaves it to the kit.
bool askForFile(Export& e, KITHANDLE parent, uint32_t association, uint32_t format, std::string& path,
                std::string& url) {
  if (!e.callback) return false;
  std::vector<char> pathBuffer(kKitPathChars, '\0');
  std::vector<char> linkBuffer(kKitUrlChars + 4, '\0');
  KitLinkData link{linkBuffer.data(), uint32_t(linkBuffer.size())};
  KitNewFile record{parent, 0, association, format, 0, 0, pathBuffer.data(), &link};
  KITERR answer = e.callback(e.handle, e.callbackData, kKitCmdNewFile, &record);
  // nameKind starts at 0, so a callback that answers kKitHandled without setting it is treated as
  // one that declined.
  if (answer != kKitHandled || record.nameKind != kKitPathText) return false;
  // Forcing the last bytes to zero makes the text copies below stop inside the buffers, even if
  // the callback filled them completely.
  pathBuffer.back() = '\0';
  linkBuffer.back() = '\0';
  path = pathBuffer.data();
  url = linkBuffer.data() + 4;
  return !path.empty();
}

void fileDone(Export& e) {
  if (e.callback) e.callback(e.handle, e.callbackData, kKitCmdFileDone, nullptr);
}

// Stops at the first failure and leaves files already written in place. With a callback, the main
// file is announced first but reported done last, after the pictures.
bool runExport(Export& e) {
  Document& d = *e.document;
  std::string mainPath = e.mainPath, mainUrl;
  askForFile(e, 0, kKitAssocMain, kKitFormatHtml, mainPath, mainUrl);
  uint32_t graphics = optionNumber(e.options, kKitOptGraphicFormat, kKitFormatGif);
  int quality = int(optionNumber(e.options, kKitOptJpegQuality, 90));
  // Links go into a copy, so the document keeps its markers and can be exported again with other
  // paths.
  Content page = d.content;
  for (size_t i = 0; i < d.content.pictures.size(); ++i) {
    const Picture& picture = d.content.pictures[i];
    bool jpeg = graphics == kKitFormatJpeg || std::strcmp(picture.decoder, "JPEG") == 0;
    uint32_t format = jpeg ? kKitFormatJpeg : kKitFormatGif;
    std::string bytes;
    if (std::strcmp(picture.decoder, "JPEG") == 0) bytes = picture.bytes;
    else if (!convertPicture(picture, jpeg ? "JPEG" : "GIF", quality, bytes)) return false;
    std::string path, url;
    if (!askForFile(e, kMainFileHandle, kKitAssocPicture, format, path, url)) {
      // For the main path /out/page.htm the second picture, as a GIF, becomes /out/page.htm_2.gif
      // and is linked as page.htm_2.gif, since both lie in one folder.
      path = mainPath + "_" + std::to_string(i + 1) + (jpeg ? ".jpg" : ".gif");
      url = baseName(path);
    }
    if (!writeFileBytes(path, bytes)) return false;
    fileDone(e);
    std::string marker = pictureMarker(i), link = escapeHtml(url);
    for (auto& section : page.sections)
      for (size_t at = section.find(marker); at != std::string::npos; at = section.find(marker, at + link.size())) {
        // "kit-picture:1" must not match inside "kit-picture:12".
        size_t after = at + marker.size();
        if (after < section.size() && std::isdigit(static_cast<unsigned char>(section[after]))) {
          at += 1;
          continue;
        }
        section.replace(at, marker.size(), link);
      }
  }
  std::string templ;
  std::string templatePath = optionText(e.options, kKitOptTemplate);
  // A template that cannot be read or exceeds 1 MiB does not fail the export: renderPage then gets
  // an empty template text.
  if (!templatePath.empty() && !readPlainFile(templatePath, templ, 1 << 20)) templ.clear();
  if (!writeFileBytes(mainPath, renderPage(templ, page))) return false;
  fileDone(e);
  return true;
}

bool openSource(const std::string& path, Document& d) {
  std::string bytes;
  if (!readPlainFile(path, bytes, kMaxSource)) {
    // A link to the file is the user's own choice: read what it names, still only a plain file.
    char* real = realpath(path.c_str(), nullptr);
    // readPlainFile refuses a path that ends in a link, so the second attempt uses the resolved
    // path.
    bool ok = real && readPlainFile(real, bytes, kMaxSource);
    std::free(real);
    if (!ok) return false;
  }
  std::string head = bytes.substr(0, kHeadBytes);
  d.kind = identify(head);
  if (d.kind == SourceKind::None) return false;
  if (isPicture(d.kind)) {
    Picture picture{std::move(bytes), decoderOf(d.kind)};
    if (!checkPicture(picture)) return false;
    // A lone picture becomes a page of one section. Marker 0 matches its index in pictures, so
    // runExport treats it like a picture from an office document.
    d.content.sections.push_back("<img src=\"" + pictureMarker(0) + "\">");
    d.content.pictures.push_back(std::move(picture));
    return true;
  }
  std::string profile;
  {
    // The profile is copied and the lock released at once, so a slow conversion does not hold up
    // calls that need only this lock.
    std::lock_guard<std::mutex> g(kit().lock);
    profile = kit().profile;
  }
  // One conversion at a time: the converter's profile admits one user.
  static std::mutex converting;
  std::lock_guard<std::mutex> g(converting);
  return convertOffice(officeSettings(), profile, path, d.kind, head, d.content);
}

// The map keeps ownership, and the pointer lasts only until the entry is erased. Call it with the
// kit's lock held.
template <class T>
T* find(std::map<KITHANDLE, std::unique_ptr<T>>& map, KITHANDLE h) {
  auto it = map.find(h);
  return it == map.end() ? nullptr : it->second.get();
}

}  // namespace
}  // namespace tomelo::convert

using namespace tomelo::convert;

// Starts are counted, and the profile is made when the count leaves 0. Failure to make it is not
// reported: the call still succeeds and the profile stays empty.
KIT_EXPORT KITERR DAInit() {
  std::lock_guard<std::mutex> g(kit().lock);
  if (kit().starts++ == 0) {
    kit().profile = makePrivateFolder("tomelo-office-");
    if (!kit().profile.empty() && !makeOfficeProfile(kit().profile)) {
      removeTree(kit().profile);
      kit().profile.clear();
    }
  }
  return kKitOk;
}

KIT_EXPORT KITERR DADeInit() {
  std::lock_guard<std::mutex> g(kit().lock);
  if (kit().starts == 0) return kKitErrNotStarted;
  // The folder goes only when the last start is undone; if the profile is empty, removeTree does
  // nothing.
  if (--kit().starts == 0) {
    removeTree(kit().profile);
    kit().profile.clear();
  }
  return kKitOk;
}

KIT_EXPORT KITERR DAOpenDocument(KITHANDLE* document, uint32_t nameKind, const void* name, uint32_t) {
  if (!document) return kKitErrBadArgument;
  *document = 0;
  if (nameKind != kKitPathText || !name || !*static_cast<const char*>(name)) return kKitErrBadArgument;
  {
    std::lock_guard<std::mutex> g(kit().lock);
    if (kit().starts == 0) return kKitErrNotStarted;
  }
  auto d = std::make_unique<Document>();
  // kind is set before any decoding or conversion, so None means the file was unreadable or
  // unrecognised, and another kind means its content failed.
  if (!openSource(static_cast<const char*>(name), *d)) return d->kind == SourceKind::None ? kKitErrUnknownFormat : kKitErrConvert;
  std::lock_guard<std::mutex> g(kit().lock);
  KITHANDLE h = kit().next++;
  kit().documents[h] = std::move(d);
  *document = h;
  return kKitOk;
}

// Stores a copy of 1 to 4096 bytes without interpreting it. runExport reads only the export's own
// options, so one set on the document does not carry over.
KIT_EXPORT KITERR DASetOption(KITHANDLE handle, uint32_t option, const void* value, uint32_t size) {
  if (!value || size == 0 || size > 4096) return kKitErrBadArgument;
  std::lock_guard<std::mutex> g(kit().lock);
  std::string bytes(static_cast<const char*>(value), size);
  if (Document* d = find(kit().documents, handle)) {
    d->options[option] = bytes;
    return kKitOk;
  }
  if (Export* e = find(kit().exports, handle)) {
    e->options[option] = bytes;
    return kKitOk;
  }
  return kKitErrBadArgument;
}

KIT_EXPORT KITERR DAGetOption(KITHANDLE handle, uint32_t option, void* value, uint32_t* size) {
  if (!value || !size) return kKitErrBadArgument;
  std::lock_guard<std::mutex> g(kit().lock);
  std::map<uint32_t, std::string>* options = nullptr;
  if (Document* d = find(kit().documents, handle)) options = &d->options;
  else if (Export* e = find(kit().exports, handle)) options = &e->options;
  if (!options) return kKitErrBadArgument;
  auto it = options->find(option);
  // On entry size is the room at value, on success the bytes copied; a value too big for the room
  // fails and leaves size as it was.
  if (it == options->end() || it->second.size() > *size) return kKitErrBadArgument;
  std::memcpy(value, it->second.data(), it->second.size());
  *size = uint32_t(it->second.size());
  return kKitOk;
}

KIT_EXPORT KITERR DACloseDocument(KITHANDLE document) {
  std::lock_guard<std::mutex> g(kit().lock);
  auto it = kit().documents.find(document);
  if (it == kit().documents.end()) return kKitErrBadArgument;
  for (auto e = kit().exports.begin(); e != kit().exports.end();)
    e = e->second->document == it->second.get() ? kit().exports.erase(e) : std::next(e);
  bool failed = it->second->failed;
  kit().documents.erase(it);
  return failed ? kKitErrWrite : kKitOk;
}

// Only records the request: nothing is written and the callback is not called before EXRunExport.
// The name is copied, and a null callback leaves the choice of paths to the kit.
KIT_EXPORT KITERR EXOpenExport(KITHANDLE document, uint32_t outputFormat, uint32_t nameKind, const void* name, uint32_t,
                               uintptr_t, KITCALLBACK callback, uintptr_t callbackData, KITHANDLE* exportHandle) {
  if (!exportHandle) return kKitErrBadArgument;
  *exportHandle = 0;
  if (outputFormat != kKitFormatHtml || nameKind != kKitPathText || !name || !*static_cast<const char*>(name))
    return kKitErrBadArgument;
  std::lock_guard<std::mutex> g(kit().lock);
  Document* d = find(kit().documents, document);
  if (!d) return kKitErrBadArgument;
  auto e = std::make_unique<Export>();
  e->document = d;
  e->format = outputFormat;
  e->mainPath = static_cast<const char*>(name);
  e->callback = callback;
  e->callbackData = callbackData;
  KITHANDLE h = kit().next++;
  e->handle = h;
  kit().exports[h] = std::move(e);
  *exportHandle = h;
  return kKitOk;
}

KIT_EXPORT KITERR EXRunExport(KITHANDLE exportHandle) {
  Export* e;
  {
    // The lock covers only the lookup: the callback may call the kit again, and one thread must
    // not lock a std::mutex twice.
    std::lock_guard<std::mutex> g(kit().lock);
    e = find(kit().exports, exportHandle);
  }
  if (!e) return kKitErrBadArgument;
  // The callback may throw through here: the failure is recorded first.
  e->document->failed = true;
  bool ok = runExport(*e);
  e->document->failed = !ok;
  return ok ? kKitOk : kKitErrWrite;
}

// The document stays open and keeps the result of the run.
KIT_EXPORT KITERR EXCloseExport(KITHANDLE exportHandle) {
  std::lock_guard<std::mutex> g(kit().lock);
  return kit().exports.erase(exportHandle) ? kKitOk : kKitErrBadArgument;
}
