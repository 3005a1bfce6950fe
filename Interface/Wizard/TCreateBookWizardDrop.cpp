// The book wizards' drop and shortcut resolution: dropped shortcuts followed, Internet shortcuts read, drops expanded.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Interface/Utils/TShortcut.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TPath.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

constexpr const char* kBookFileExtension = ".plx";

// Lower-casing lets callers compare with plain literals: "BOOK.PLX" counts as ".plx".
CString extensionOf(const CString& path) {
  CString copy = path, extension;
  TPath::FindExtension(copy, extension);
  extension.MakeLower();
  return extension;
}

bool isSymbolicLink(const CString& path) {
  // The error_code overload does not throw on a path that cannot be examined; it answers false, so
  // such a path counts as no link.
  std::error_code error;
  return std::filesystem::is_symlink(static_cast<LPCSTR>(path), error);
}

// What stands here where a ".lnk" shortcut stands on the shell.
bool isShortcut(const CString& path) {
  const CString extension = extensionOf(path);
  return extension == ".lnk" || extension == ".desktop" || isSymbolicLink(path);
}

// ".desktop" is in both shortcut tests, so ResolveLink tries such an entry as a URL first and as a
// shortcut second.
bool isInternetShortcut(const CString& path) {
  const CString extension = extensionOf(path);
  return extension == ".url" || extension == ".desktop";
}

bool isFolder(const CString& path) {
  std::error_code error;
  return std::filesystem::is_directory(static_cast<LPCSTR>(path), error);
}

// The local path of a file: URL ("file:///a/b", "file://localhost/a/b"), or empty.
std::string localPathOf(const CString& url) {
  std::string text(static_cast<LPCSTR>(url));
  if (text.size() < 7 || strncasecmp(text.c_str(), "file://", 7) != 0) return {};
  text.erase(0, 7);
  // Ten characters are matched but nine erased, so the slash stays: "localhost/a/b" becomes
  // "/a/b". With any other host the text does not start with "/" and the result is empty.
  if (strncasecmp(text.c_str(), "localhost/", 10) == 0) text.erase(0, 9);
  if (text.empty() || text[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // An escape counts only with two hex digits after it: "/a%20b" gives "/a b", while "%zz" or a
    // "%2" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
      path += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += text[i];
    }
  }
  return path;
}

std::string droppedPath(HDROP drop, UINT index) {
  // The first call, without a buffer, returns the length without the closing null, hence the extra
  // character in the buffer.
  const UINT length = ::DragQueryFile(drop, index, nullptr, 0);
  std::vector<char> buffer(length + 1);
  ::DragQueryFile(drop, index, buffer.data(), length + 1);
  return std::string(buffer.data());
}

}  // namespace

bool TCreateBookWizard::ResolveLNK(CString& path) {
  // A symbolic link that happens to be named ".desktop" is followed as a link, not read as an
  // entry.
  if (extensionOf(path) == ".desktop" && !isSymbolicLink(path)) {
    CString url;
    if (!TShortcut::ReadUrl(path, url)) return false;
    const std::string local = localPathOf(url);
    if (!local.empty()) path = local.c_str();
    return true;
  }
  CString target;
  if (!TShortcut::ReadTarget(path, target)) return false;
  path = target;
  return true;
}

bool TCreateBookWizard::ResolveURL(CString& path) {
  CString url;
  if (!TShortcut::ReadUrl(path, url)) return false;
  // The path is replaced only after both checks, because ResolveLink goes on with the same path
  // after a false.
  if (!TShortcut::IsDocumentAddress(url)) return false;
  path = url;
  return true;
}

void TCreateBookWizard::ResolveLink(CString& path) {
  if (isInternetShortcut(path) && ResolveURL(path)) return;
  // A shortcut that cannot be followed stands for itself.
  if (isShortcut(path)) ResolveLNK(path);
  path = CString("file://") + path;
}

bool TCreateBookWizard::ExpandDroppedDirLink(HDROP drop, HGLOBAL* expanded) {
  if (expanded) *expanded = nullptr;
  if (!drop || !expanded) return false;
  const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> kept;
  // The extra byte is the null that ends the list; each path adds its length and its own null.
  // "/a" and "/bc" need 3 + 4 + 1 = 8 bytes after the header.
  size_t bytes = sizeof(DROPFILES) + 1;
  for (UINT i = 0; i < count; ++i) {
    CString path = droppedPath(drop, i).c_str();
    if (isShortcut(path)) {
      // Resolved on a copy, so a shortcut to an ordinary file stays in the drop as the shortcut
      // itself.
      CString target = path;
      if (ResolveLNK(target)) {
        if (extensionOf(target) == kBookFileExtension) continue;
        if (isFolder(target)) path = target;
      }
    } else if (extensionOf(path) == kBookFileExtension) {
      continue;
    }
    kept.emplace_back(static_cast<LPCSTR>(path));
    bytes += kept.back().size() + 1;
  }

  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, bytes);
  auto* out = block ? static_cast<char*>(::GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) ::GlobalFree(block);
    AfxThrowMemoryException();
  }
  DROPFILES header{};
  if (const auto* dropped = static_cast<const DROPFILES*>(::GlobalLock(drop))) {
    // The old header is taken over for its other fields, such as the drop point; only the list's
    // offset and the character width are set anew, to match the list written below.
    header = *dropped;
    ::GlobalUnlock(drop);
  }
  header.pFiles = sizeof(DROPFILES);
  header.fWide = FALSE;
  std::memcpy(out, &header, sizeof header);
  char* at = out + sizeof header;
  for (const std::string& path : kept) {
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  *at = 0;
  ::GlobalUnlock(block);
  *expanded = block;
  return true;
}
