// Path operations over the platform's shell path calls, in buffers of the platform's path limit.
#include "Os/Utils/TPath.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Os/Utils/TRandomString.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/ShellPath.h"

// Edits and tests path text and works through folder trees with the shell and file calls. The
// editing methods go through edit(), which runs a shell call on a writable copy of the bound
// string and stores the outcome back, while the queries read the string directly. The
// forbidden-character methods first divide a path with splitRoot, because a root and what follows
// it obey different character sets. The tree methods call themselves for subfolders and use isLink
// to stay out of linked folders. Results are 1 or 0 for yes or no, except in
// GetSpecialFolderLocation, where 0 is success.
const char TPath::gForbiddenCharsInFileName[] = "\\/:*?\"<>|";
// The colon is missing from this set so that a drive root such as "C:\" passes; the three other
// path sets refuse it.
const char TPath::gForbiddenCharsInNonUNCPathRoot[] = "*?\"<>|";
const char TPath::gForbiddenCharsInUNCPathRoot[] = ":*?\"<>|";
const char TPath::gForbiddenCharsInNonUNCPathAfterRoot[] = ":*?\"<>|";
const char TPath::gForbiddenCharsInUNCPathAfterRoot[] = ":*?\"<>|";

namespace {

// Smallest edit buffer, leaving a short path room to grow when a shell call adds to it.
const int kBuffer = MAX_PATH;

bool holdsAnyOf(const CString& text, LPCSTR set) { return text.FindOneOf(set) != -1; }

// Builds a new text instead of editing in place, so the replacement may be empty or several
// characters long and is not itself searched again.
CString replaceAll(const CString& text, LPCSTR set, LPCSTR replacement) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text[i];
    // strchr also finds the terminator of the set, so without the second test a null character
    // inside the text would count as forbidden.
    if (std::strchr(set, c) && c != '\0')
      out += replacement;
    else
      out += c;
  }
  return out;
}

// A symbolic link is removed or skipped as a link, never followed into.
bool isLink(LPCSTR path) {
  // lstat describes the link itself, where stat would describe its target and hide the link. When
  // it fails, the entry counts as no link.
  struct stat info;
  return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// The buffer holds the whole path, however long: an edit that shortens it works at any length, and one that would
// make it longer than the platform's path limit is refused by the platform with the path left as it was.
template <class Edit>
int TPath::edit(Edit step) {
  const size_t length = static_cast<size_t>(m_path->GetLength());
  // A path of 10 characters gets MAX_PATH + 1 bytes, one of 400 gets 401. The zero fill supplies
  // the terminator that memcpy leaves out.
  std::string buffer(std::max<size_t>(length, kBuffer) + 1, '\0');
  std::memcpy(buffer.data(), static_cast<LPCSTR>(*m_path), length);
  int result = step(buffer.data());
  *m_path = buffer.c_str();
  return result;
}

int TPath::AddBackslash() {
  return edit([](LPSTR b) {
    PathAddBackslash(b);
    return 1;
  });
}

int TPath::AddExtension(LPCSTR extension) {
  return edit([&](LPSTR b) { return PathAddExtension(b, extension); });
}

int TPath::AddPath(LPCSTR component) {
  return edit([&](LPSTR b) { return PathAppend(b, component); });
}

int TPath::RemoveArgs() {
  return edit([](LPSTR b) {
    PathRemoveArgsA(b);
    return 1;
  });
}

int TPath::RemoveExtension() {
  return edit([](LPSTR b) {
    PathRemoveExtension(b);
    return 1;
  });
}

// An empty path counts as success without a call. Otherwise the two lengths tell whether a
// separator went: "a\b\" gives 1, "a\b" gives 0.
int TPath::RemoveBackslash() {
  if (m_path->IsEmpty()) return 1;
  return edit([](LPSTR b) {
    size_t before = std::strlen(b);
    PathRemoveBackslash(b);
    return std::strlen(b) < before ? 1 : 0;
  });
}

int TPath::RemoveFileSpec() {
  return edit([](LPSTR b) { return PathRemoveFileSpec(b); });
}

// The shell call points at the end of the path when there is no extension, so the copy is empty
// and the result 0.
int TPath::FindExtension(CString& out) const {
  out = PathFindExtension(*m_path);
  return !out.IsEmpty();
}

int TPath::FindFileName(CString& out) const {
  out = PathFindFileName(*m_path);
  return !out.IsEmpty();
}

int TPath::GetArgs(CString& out) const {
  out = PathGetArgsA(*m_path);
  return !out.IsEmpty();
}

bool TPath::splitRoot(const CString& path, CString& root, CString& rest, bool forFindRoot) {
  if (PathIsRelativeA(path)) {
    root.Empty();
    rest = path;
    return false;
  }
  LPCSTR after = PathSkipRootA(path);
  rest = after ? after : "";
  // Nothing after the root means either that the path is a bare root or that no root could be
  // skipped; the tests below tell the two apart.
  if (rest.IsEmpty()) {
    const bool leadingSeparator = path.GetLength() > 0 && (path[0] == '\\' || path[0] == '/');
    // A text that merely starts with a separator has no root and goes whole into the rest.
    // FindPathRoot passes true to exempt UNC text, which then becomes the root as a whole.
    if (leadingSeparator && !PathIsRootA(path) && !(forFindRoot && PathIsUNCA(path))) {
      root.Empty();
      rest = path;
      return false;
    }
    root = path;
    return true;
  }
  root = path.Left(path.Find(rest));
  return true;
}

int TPath::FindPathRoot(CString& out) const {
  CString rest;
  return splitRoot(*m_path, out, rest, true) ? 1 : 0;
}

int TPath::IsFileExists(LPCSTR path) { return PathFileExists(path) ? 1 : 0; }
int TPath::IsDirectory(LPCSTR path) { return PathIsDirectoryA(path) ? 1 : 0; }
int TPath::IsFileSpec(LPCSTR path) { return PathIsFileSpecA(path) ? 1 : 0; }
int TPath::IsURL(LPCSTR path) { return PathIsURLA(path) ? 1 : 0; }
int TPath::IsUNC(LPCSTR path) { return PathIsUNCA(path) ? 1 : 0; }

int TPath::HasForbiddenChars(LPCSTR path) {
  CString root, rest;
  splitRoot(CString(path), root, rest, false);
  // The whole path decides which pair of sets applies. In "C:\a:b" the root "C:\" passes, but the
  // rest "a:b" is refused for its colon.
  const bool unc = PathIsUNCA(path);
  return holdsAnyOf(root, unc ? gForbiddenCharsInUNCPathRoot : gForbiddenCharsInNonUNCPathRoot) ||
         holdsAnyOf(rest, unc ? gForbiddenCharsInUNCPathAfterRoot : gForbiddenCharsInNonUNCPathAfterRoot);
}

int TPath::ReplaceForbiddenChars(CString& path, LPCSTR replacement) {
  CString root, rest;
  splitRoot(path, root, rest, false);
  // Must be asked before path is overwritten below. With "_" as replacement "C:\a?b" becomes
  // "C:\a_b", and the drive's colon survives.
  const bool unc = PathIsUNCA(path);
  path = replaceAll(root, unc ? gForbiddenCharsInUNCPathRoot : gForbiddenCharsInNonUNCPathRoot, replacement) +
         replaceAll(rest, unc ? gForbiddenCharsInUNCPathAfterRoot : gForbiddenCharsInNonUNCPathAfterRoot, replacement);
  return 1;
}

// Takes a bare name, not a path: separators are in this set too, so "a/b:c" with "_" becomes
// "a_b_c".
int TPath::ReplaceForbiddenCharsInFileName(CString& name, LPCSTR replacement) {
  name = replaceAll(name, gForbiddenCharsInFileName, replacement);
  return 1;
}

int TPath::IsPathSyntaxCorrect(LPCSTR text) {
  CString path(text);
  if (HasForbiddenChars(path)) return 0;
  // Doubled separators are an error except at the start of a UNC path, so for UNC only the part
  // after the root is searched.
  if (path.Find("\\\\") != -1 || path.Find("//") != -1) {
    CString root, rest;
    splitRoot(path, root, rest, false);
    const CString& part = PathIsUNCA(path) ? rest : path;
    if (part.Find("\\\\") != -1 || part.Find("//") != -1) return 0;
  }
  if (PathIsRelativeA(path)) return 1;
  CString root;
  if (!TPath(path).FindPathRoot(root) || root.IsEmpty()) return 0;
  // A root that exists, or a UNC root, needs no further proof. Anything else must have the form of
  // a drive root, whether or not the drive is there.
  if (PathFileExists(root) || PathIsUNCA(root)) return 1;
  int drive = PathGetDriveNumberA(root);
  if (drive == -1) return 0;
  char built[8] = {};
  // The drive number is turned back into the root it stands for and compared without regard to
  // case: "d:" gives 3, which builds "D:\", and matches once its separator is added.
  PathBuildRootA(built, drive);
  CString withSeparator = root;
  AddBackslash(withSeparator);
  return withSeparator.CompareNoCase(built) == 0 ? 1 : 0;
}

// Creates missing parents too: it tries the folder itself, and on failure makes the parent by
// recursion and tries again. The global call needs its "::", since the plain name would find this
// method.
int TPath::CreateDirectoryA(LPCSTR text, LPSECURITY_ATTRIBUTES security) {
  CString path(text);
  if (::CreateDirectoryA(path, security)) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  if (path.IsEmpty()) return 0;
  if (PathIsRootA(path) || PathIsUNCA(path)) return 1;
  CString parent = path;
  // Without this a trailing separator would make the folder its own parent. "C:\a\b\" becomes
  // "C:\a\b", is cut at 4 and leaves "C:\a".
  TPath::RemoveBackslash(parent);
  int cut = std::max(parent.ReverseFind('/'), parent.ReverseFind('\\'));
  // A single name, or one behind a lone leading separator, has no parent to create, so the first
  // failure stands.
  if (cut <= 0) return 0;
  if (!CreateDirectoryA(parent.Left(cut), security)) return 0;
  if (::CreateDirectoryA(path, security)) return 1;
  // Another process may have made the folder between the two tries; that counts as success.
  return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

// Deletes the folder with its contents. A failure is remembered but does not stop the work, so as
// much as possible is removed and the result is 0.
int TPath::RemoveDirectoryA(LPCSTR text) {
  CString folder(text);
  CString pattern = folder;
  AddPath(pattern, "*.*");
  bool all = true;
  CFileFind finder;
  BOOL more = finder.FindFile(pattern);
  while (more) {
    // The first FindNextFile loads the first entry and tells whether another follows, so the entry
    // is handled after more has been updated.
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    CString entry = finder.GetFilePath();
    if (finder.IsDirectory() && !isLink(finder.GetFilePath())) {
      // The call stands before "&& all" so that it still runs after an earlier failure.
      all = RemoveDirectoryA(entry) && all;
    } else if (!::DeleteFileA(entry)) {
      all = false;
    }
  }
  // An open search can keep the folder in use, so it ends before the folder is removed.
  finder.Close();
  if (!::RemoveDirectoryA(folder)) all = false;
  return all ? 1 : 0;
}

// Looks directly in the folder, then depth first in its subfolders, and stops at the first match.
// Linked folders are not entered, so a link back to a parent cannot cause endless recursion.
// Without a match out is left alone.
int TPath::SearchFilePath(LPCSTR folder, LPCSTR name, CString& out) {
  CString direct(folder);
  AddPath(direct, name);
  CFileFind finder;
  if (finder.FindFile(direct)) {
    finder.FindNextFile();
    out = finder.GetFilePath();
    return 1;
  }
  CString pattern(folder);
  AddPath(pattern, "*.*");
  BOOL more = finder.FindFile(pattern);
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || !finder.IsDirectory() || isLink(finder.GetFilePath())) continue;
    if (SearchFilePath(finder.GetFilePath(), name, out)) return 1;
  }
  return 0;
}

// Returns 0 with a new BSTR that the caller must free, or 1 with out untouched.
long TPath::GetSpecialFolderLocation(int csidl, BSTR* out) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return 1;
  char path[kBuffer + 1] = {};
  BOOL found = SHGetPathFromIDList(list, path);
  // Freed before the result is tested, so the failing return does not leak the list.
  ILFree(list);
  if (!found) return 1;
  *out = CString(path).AllocSysString();
  return 0;
}

int TPath::GetDirectorySize(LPCSTR folder, int recursive, int32_t& total) {
  if (!IsDirectory(folder)) {
    total = 0;
    return 0;
  }
  CString pattern(folder);
  AddPath(pattern, "*.*");
  CFileFind finder;
  BOOL more = finder.FindFile(pattern);
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    if (finder.IsDirectory() && !isLink(finder.GetFilePath())) {
      // The recursive call adds to what it is given, so each subfolder starts from 0.
      int32_t sub = 0;
      // One unreadable subfolder voids the whole sum: total becomes 0 and the failure passes up
      // through each level.
      if (!GetDirectorySize(finder.GetFilePath(), recursive, sub)) {
        total = 0;
        return 0;
      }
      total += sub;
    } else {
      total += static_cast<int32_t>(static_cast<uint32_t>(finder.GetLength()));
    }
  }
  return 1;
}

// Only chooses a path; the file itself is not created.
int TPath::CreateRandomFilePath(LPCSTR folder, LPCSTR extension, CString& out) {
  // In a folder that does not exist no name can be taken, so the loop below is skipped.
  const bool exists = IsDirectory(folder);
  TRandomString random(6, 0);
  auto build = [&]() {
    CString leaf = random;
    if (extension) leaf += extension;
    out = folder;
    AddPath(out, leaf);
    return leaf;
  };
  // A clash draws a new text as long as the whole name held, and the extension is added again.
  CString held = build();
  while (exists && IsFileExists(out)) {
    // The held name, extension included, sets the length of the next draw: 6 characters plus
    // ".tmp" make 10, so after a clash 10 are drawn and the name has 14.
    static_cast<CString&>(random) = held;
    random.next(0);
    held = build();
  }
  return 1;
}
