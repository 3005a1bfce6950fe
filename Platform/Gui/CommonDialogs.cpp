// The file dialogs (a folder list, a file list filtered by type, a name) and the folder picker (a tree of folders), built from templates made in memory.
#include "Platform/Gui/CommonDialogs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Win32/HeadlessUi.h"

namespace {

// Each thread keeps its own code. The file dialogs reset it on entry; the folder picker neither
// resets nor sets it.
thread_local DWORD gLastError = 0;

// stat follows links, so a link to a folder counts as a folder. A path that can't be examined
// counts as no folder.
bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// An absolute name replaces the folder altogether, so a full path typed by the user passes through
// unchanged. The root is a special case, because "/" + "/" + name would start with two slashes.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (name[0] == '/') return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives "/" again. A bare name gives ".", so a loop
// that climbs with this function ends at "/" only if it started from an absolute path.
std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes "." and ".." steps so that the folder list shows real ancestors.
std::string normalise(const std::string& path) {
  // The work is on the text alone: links are not resolved and nothing has to exist. "/a/./b/../c"
  // collects a and b, drops b at "..", then adds c, giving "/a/c".
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t next = path.find('/', at);
    const std::string part = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (part == "..") {
      // A ".." at the top is dropped, so the result can't climb above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (next == std::string::npos) break;
    at = next + 1;
  }
  std::string out;
  // A slash goes before each part, so the result is absolute even when the input was relative:
  // "a/b" becomes "/a/b".
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string currentFolder() {
  char buffer[4096];
  // Falling back to "/" keeps the result absolute, which the climb through the parents in fill
  // relies on.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

struct Entry {
  std::string name;
  bool folder;
};

// The visible entries of a folder: folders first, then the files matching one of the patterns.
std::vector<Entry> listFolder(const std::string& folder, const std::vector<std::string>& patterns, bool showHidden) {
  std::vector<Entry> out;
  DIR* d = opendir(folder.c_str());
  // A folder that can't be opened looks the same as an empty one to the callers.
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && !showHidden) continue;
    // readdir gives bare names, so the folder has to be joined on before stat. A link whose target
    // is missing ends up among the files.
    const bool folderEntry = isFolder(joinPath(folder, name));
    if (!folderEntry) {
      // An empty pattern list lets all files through. Folders skip this test, so the user can
      // still move about while a filter is active.
      bool match = patterns.empty();
      for (const std::string& p : patterns)
        if (p == "*.*" || fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) match = true;
      if (!match) continue;
    }
    out.push_back(Entry{name, folderEntry});
  }
  closedir(d);
  // The order is fixed here because the rows of the list box are later used as indexes into this
  // vector. Names compare without regard to case.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return out;
}

std::vector<std::string> splitPatterns(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t next = text.find(';', at);
    std::string p = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // Only leading spaces go. For a blank piece find_first_not_of returns npos, so the erase
    // empties it and the next line drops it: "*.cpp; *.h;" gives "*.cpp" and "*.h".
    p.erase(0, p.find_first_not_of(' '));
    if (!p.empty()) out.push_back(p);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

struct Filter {
  std::string label;
  std::vector<std::string> patterns;
};

// The text is a run of NUL-ended pairs, label then patterns, closed by an empty string.
// "Text\0*.txt;*.md\0All\0*.*\0\0" gives two filters, the first with two patterns. A null text
// gives none.
std::vector<Filter> parseFilters(LPCSTR text) {
  std::vector<Filter> out;
  if (!text) return out;
  for (const char* p = text; *p;) {
    Filter f{p, {}};
    p += strlen(p) + 1;
    f.patterns = splitPatterns(p);
    // If a label has no pattern string after it, p already stands on the closing NUL. Stepping
    // over that would read past the end of the block, so p stays and the loop ends.
    if (*p) p += strlen(p) + 1;
    out.push_back(f);
  }
  return out;
}

std::string dialogText(HWND dialog, int id) {
  char buffer[4096] = {};
  // At most 4095 characters come back; the zeroed buffer yields an empty string if nothing is
  // written.
  GetDlgItemText(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// ---- the file dialog ----

struct FileDialog {
  LPOPENFILENAME ofn;
  bool save;
  // Kept absolute by each place that sets it: normalise, currentFolder, or the parent of a
  // normalised path.
  std::string folder;
  std::vector<Filter> filters;
  std::vector<std::string> typed;  // a pattern typed into the name field, in place of the type's
  // Row i of lst1 shows entries[i], so the two must be rebuilt together, as fill does.
  std::vector<Entry> entries;
  // Stays FALSE unless storeResult completes, so closing the dialog in another way reports a
  // cancel.
  BOOL result = FALSE;
};

// Null until WM_INITDIALOG has stored the pointer, so callers must allow for messages that arrive
// earlier.
FileDialog* stateOf(HWND dialog) { return reinterpret_cast<FileDialog*>(GetWindowLongPtr(dialog, DWLP_USER)); }

UINT_PTR callHook(FileDialog& s, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook counts only when both the flag and the pointer are set; a pointer without
  // OFN_ENABLEHOOK is ignored.
  if (!(s.ofn->Flags & OFN_ENABLEHOOK) || !s.ofn->lpfnHook) return 0;
  return s.ofn->lpfnHook(dialog, message, wParam, lParam);
}

// A notification to the hook; true when the hook refuses (its answer or DWLP_MSGRESULT).
bool notifyHook(FileDialog& s, HWND dialog, UINT code) {
  OFNOTIFYA nm{{dialog, 0, code}, s.ofn, nullptr};
  // Cleared first, because a value left from an earlier message would otherwise be taken for a
  // refusal.
  SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
  const UINT_PTR answer = callHook(s, dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  // Both are needed: a nonzero answer from the hook and a nonzero DWLP_MSGRESULT. A hook that
  // merely returns nonzero does not refuse.
  return answer != 0 && GetWindowLongPtr(dialog, DWLP_MSGRESULT) != 0;
}

std::vector<std::string> currentPatterns(HWND dialog, FileDialog& s) {
  if (!s.typed.empty()) return s.typed;
  const int type = static_cast<int>(SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0));
  // The combo row doubles as the index into filters. With no row selected the result is an empty
  // list, which listFolder treats as "show all files".
  if (type >= 0 && type < static_cast<int>(s.filters.size())) return s.filters[static_cast<size_t>(type)].patterns;
  return {};
}

void fill(HWND dialog, FileDialog& s) {
  s.entries = listFolder(s.folder, currentPatterns(dialog, s), (s.ofn->Flags & OFN_FORCESHOWHIDDEN) != 0);
  SendDlgItemMessage(dialog, lst1, LB_RESETCONTENT, 0, 0);
  for (const Entry& e : s.entries) {
    // The brackets are for display only. Code that needs the name takes it from entries by row,
    // never from the list box text.
    const std::string shown = e.folder ? "[" + e.name + "]" : e.name;
    SendDlgItemMessage(dialog, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SendDlgItemMessage(dialog, cmb2, CB_RESETCONTENT, 0, 0);
  // Adds the folder and then each ancestor: "/a/b", "/a", "/". The loop stops only at "/", so a
  // relative folder would never end it.
  for (std::string p = s.folder;; p = parentOf(p)) {
    SendDlgItemMessage(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
    if (p == "/") break;
  }
  // The current folder was added first, so it is row 0.
  SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL, 0, 0);
}

void enter(HWND dialog, FileDialog& s, const std::string& folder) {
  // The folder is set and the lists are filled before the hook hears of the change, so a hook that
  // asks for CDM_GETFOLDERPATH during the notification gets the new folder.
  s.folder = normalise(folder);
  fill(dialog, s);
  notifyHook(s, dialog, CDN_FOLDERCHANGE);
}

bool ask(HWND dialog, const std::string& text, UINT style) {
  char title[256] = "";
  GetWindowText(dialog, title, sizeof title);
  // Any answer other than Yes, including a message box that fails, counts as No.
  return MessageBox(dialog, text.c_str(), title, style) == IDYES;
}

void complain(HWND dialog, const std::string& text) {
  char title[256] = "";
  GetWindowText(dialog, title, sizeof title);
  MessageBox(dialog, text.c_str(), title, MB_OK | MB_ICONWARNING);
}

// Names are taken relative to s.folder. The answer is false only when the hook refuses and the
// dialog stays open; a buffer that is too small also ends the dialog and returns true, but leaves
// s.result FALSE.
bool storeResult(HWND dialog, FileDialog& s, const std::vector<std::string>& names) {
  OPENFILENAME& o = *s.ofn;
  std::string block;
  WORD offset = 0, extension = 0;
  if (names.size() == 1) {
    const std::string path = joinPath(s.folder, names[0]);
    block = path;
    block.push_back('\0');
    const size_t slash = path.find_last_of('/');
    // Offsets count characters from the start of the buffer. For "/home/a/x.tar.gz" the last slash
    // is at 7, so the name starts at 8; the last dot is at 13, so the extension starts at 14.
    offset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = path.find_last_of('.');
    // The dot must lie after the first character of the name. A dot in a folder name, or the
    // leading one in ".profile", therefore gives 0, meaning no extension.
    extension = static_cast<WORD>(dot != std::string::npos && dot > offset ? dot + 1 : 0);
  } else {
    // Several files: the folder, then each name, NUL-ended, with an empty one last.
    block = s.folder;
    block.push_back('\0');
    offset = static_cast<WORD>(block.size());
    for (const std::string& n : names) {
      block += n;
      block.push_back('\0');
    }
  }
  // Closes the list with an empty string, also for a single file. A 16-character path thus takes
  // 18 bytes, and the size check below counts both NULs.
  block.push_back('\0');
  if (!o.lpstrFile || block.size() > o.nMaxFile) {
    gLastError = FNERR_BUFFERTOOSMALL;
    if (o.lpstrFile && o.nMaxFile >= 2) {
      // The caller learns the needed size from the first two bytes of its own buffer, capped at
      // 65535 to fit a WORD. This is why at least two bytes must be there.
      const WORD need = static_cast<WORD>(std::min<size_t>(block.size(), 0xFFFF));
      memcpy(o.lpstrFile, &need, sizeof need);
    }
    EndDialog(dialog, IDCANCEL);
    return true;
  }
  memcpy(o.lpstrFile, block.data(), block.size());
  o.nFileOffset = offset;
  o.nFileExtension = extension;
  if (o.lpstrFileTitle && o.nMaxFileTitle > 0 && names.size() == 1) {
    // With no slash in the name, npos + 1 wraps to 0 and the whole name is used. One byte of the
    // title buffer is kept for the NUL, so a long title is cut short.
    const size_t n = std::min<size_t>(names[0].size() - std::min(names[0].size(), names[0].find_last_of('/') + 1),
                                      o.nMaxFileTitle - 1);
    const std::string title = names[0].substr(names[0].find_last_of('/') + 1);
    memcpy(o.lpstrFileTitle, title.data(), std::min(n, title.size()));
    o.lpstrFileTitle[std::min(n, title.size())] = 0;
  }
  const int type = static_cast<int>(SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0));
  // The structure counts filters from 1, the combo from 0.
  if (type >= 0) o.nFilterIndex = static_cast<DWORD>(type) + 1;
  if (IsDlgButtonChecked(dialog, chx1)) o.Flags |= OFN_READONLY;
  else o.Flags &= ~static_cast<DWORD>(OFN_READONLY);
  // Asked last, so the hook sees the path, offsets, filter index and read-only flag already in the
  // structure. s.result is set only after it agrees.
  if (notifyHook(s, dialog, CDN_FILEOK)) return false;  // the hook keeps the dialog open
  s.result = TRUE;
  EndDialog(dialog, IDOK);
  return true;
}

// OK: a folder is entered, a pattern filters, a name is checked against the flags and chosen.
void accept(HWND dialog, FileDialog& s) {
  std::string name = dialogText(dialog, edt1);
  const DWORD flags = s.ofn->Flags;
  // With nothing typed, OK opens the selected folder; if the selection is a file or there is none,
  // the dialog just stays as it is.
  if (name.empty()) {
    const int sel = static_cast<int>(SendDlgItemMessage(dialog, lst1, LB_GETCURSEL, 0, 0));
    if (sel >= 0 && sel < static_cast<int>(s.entries.size()) && s.entries[static_cast<size_t>(sel)].folder)
      enter(dialog, s, joinPath(s.folder, s.entries[static_cast<size_t>(sel)].name));
    return;
  }
  if (name.find_first_of("*?") != std::string::npos) {
    // The typed pattern overrides the chosen type and stays in force from folder to folder until
    // another type is picked.
    s.typed = splitPatterns(name);
    fill(dialog, s);
    return;
  }
  if (name.size() > 1 && name[0] == '~' && name[1] == '/' && getenv("HOME")) name = std::string(getenv("HOME")) + name.substr(1);
  // Relative names start from the folder on show, not from the process's current one; absolute
  // names stand on their own.
  std::string path = normalise(joinPath(s.folder, name));
  // Tested before the default extension is added, so typing the name of an existing folder enters
  // it.
  if (isFolder(path)) {
    SetDlgItemText(dialog, edt1, "");
    enter(dialog, s, path);
    return;
  }
  const std::string base = path.substr(path.find_last_of('/') + 1);
  // Only a name without any dot gets the extension: with "txt", "notes" becomes "notes.txt" and
  // "notes.v2" stays. The dot is added here, so lpstrDefExt is given without one. The checks below
  // then see the completed path.
  if (s.ofn->lpstrDefExt && *s.ofn->lpstrDefExt && base.find('.') == std::string::npos) {
    path += std::string(".") + s.ofn->lpstrDefExt;
  }
  if (!(flags & OFN_NOVALIDATE)) {
    // OFN_FILEMUSTEXIST implies the folder test, so a missing folder is named in the message
    // before the file itself is looked for.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !isFolder(parentOf(path))) {
      complain(dialog, "The folder " + parentOf(path) + " does not exist.");
      return;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !exists(path)) {
      complain(dialog, path + "\nThe file was not found.");
      return;
    }
    // A run without a user answers No: nothing is replaced unless someone says so.
    if (s.save && (flags & OFN_OVERWRITEPROMPT) && exists(path) &&
        !ask(dialog, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2))
      return;
  }
  const std::string folder = parentOf(path);
  // The name may have led to another folder. Moving s.folder there lets storeResult join the same
  // path again, and runFileDialog later makes this the current folder.
  s.folder = folder;
  // Cuts off the folder and its slash: for "/home/a/sub/x.txt" the folder has 11 characters, so
  // the name starts at 12. The root already ends in its slash, so there the cut is 1.
  storeResult(dialog, s, {path.substr(folder == "/" ? 1 : folder.size() + 1)});
}

INT_PTR CALLBACK fileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // During WM_INITDIALOG the state arrives in lParam; afterwards it is read back from the window.
  // Messages that come before that have no state and are left unhandled.
  FileDialog* ps = message == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(lParam) : stateOf(dialog);
  if (!ps) return FALSE;
  FileDialog& s = *ps;
  switch (message) {
    case WM_INITDIALOG: {
      // Must come before any call that can send this dialog a message, since those nested messages
      // find the state through DWLP_USER.
      SetWindowLongPtr(dialog, DWLP_USER, lParam);
      const OPENFILENAME& o = *s.ofn;
      // The length is bounded by nMaxFile in case the caller's buffer holds no NUL.
      const std::string file = o.lpstrFile ? std::string(o.lpstrFile, strnlen(o.lpstrFile, o.nMaxFile)) : "";
      // The caller's initial folder wins if it exists, then the folder of the suggested file, then
      // the current folder.
      if (o.lpstrInitialDir && isFolder(o.lpstrInitialDir)) s.folder = normalise(o.lpstrInitialDir);
      else if (!file.empty() && file.find('/') != std::string::npos && isFolder(parentOf(file))) s.folder = normalise(parentOf(file));
      else s.folder = currentFolder();
      SetDlgItemText(dialog, edt1, file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1).c_str());
      s.filters = parseFilters(o.lpstrFilter);
      for (const Filter& f : s.filters) SendDlgItemMessage(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
      // nFilterIndex counts from 1, so 2 selects row 1. Zero or a number beyond the list selects
      // the first row.
      const int type = o.nFilterIndex > 0 && o.nFilterIndex <= s.filters.size() ? static_cast<int>(o.nFilterIndex) - 1 : 0;
      SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, static_cast<WPARAM>(s.filters.empty() ? -1 : type), 0);
      if (o.Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dialog, chx1), SW_HIDE);
      CheckDlgButton(dialog, chx1, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
      // Has to follow the choice of type, because fill reads the patterns through the combo's
      // selection.
      fill(dialog, s);
      // Nobody can pick a file on a run without a user: the default answer is Cancel.
      if (tomelo::headless::IsHeadless()) SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
      // The hook runs once the controls are filled, so it can change them. It gets the
      // OPENFILENAME in lParam, not the internal state.
      callHook(s, dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(s.ofn));
      notifyHook(s, dialog, CDN_INITDONE);
      return TRUE;
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK && code == 0) accept(dialog, s);
      else if (id == IDCANCEL && code == 0) EndDialog(dialog, IDCANCEL);
      else if (id == lst1 && (code == 1 /* LBN_SELCHANGE */ || code == 2 /* LBN_DBLCLK */)) {
        const int sel = static_cast<int>(SendDlgItemMessage(dialog, lst1, LB_GETCURSEL, 0, 0));
        if (sel < 0 || sel >= static_cast<int>(s.entries.size())) return TRUE;
        // A copy, because entering a folder rebuilds s.entries and would leave a reference
        // dangling.
        const Entry e = s.entries[static_cast<size_t>(sel)];
        if (code == 1 && !e.folder) {
          SetDlgItemText(dialog, edt1, e.name.c_str());
          notifyHook(s, dialog, CDN_SELCHANGE);
        } else if (code == 2) {
          if (e.folder) enter(dialog, s, joinPath(s.folder, e.name));
          else accept(dialog, s);
        }
      } else if (id == cmb2 && code == 1 /* CBN_SELCHANGE */) {
        char buffer[4096] = {};
        const int sel = static_cast<int>(SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0));
        // The rows hold full paths, so the text can be entered directly. If there is no selection
        // the zeroed buffer stays empty and nothing happens.
        SendDlgItemMessage(dialog, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buffer));
        if (*buffer) enter(dialog, s, buffer);
      } else if (id == cmb1 && code == 1) {
        // Without this the typed pattern would go on hiding the newly chosen type.
        s.typed.clear();
        fill(dialog, s);
        notifyHook(s, dialog, CDN_TYPECHANGE);
      }
      return TRUE;
    }
    case CDM_SETCONTROLTEXT:
      SetDlgItemText(dialog, static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case CDM_HIDECONTROL:
      ShowWindow(GetDlgItem(dialog, static_cast<int>(wParam)), SW_HIDE);
      return TRUE;
    case CDM_GETFOLDERPATH:
    case CDM_GETFILEPATH:
    case CDM_GETSPEC: {
      std::string text = message == CDM_GETFOLDERPATH ? s.folder
                         : message == CDM_GETSPEC     ? dialogText(dialog, edt1)
                                                      : joinPath(s.folder, dialogText(dialog, edt1));
      if (lParam && wParam > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
      }
      // Reports the full size with the NUL even if the copy was cut, so the sender can tell. For
      // "/home/a" and a buffer of 5, "/hom" is copied and 8 reported.
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(text.size() + 1));
      return TRUE;
    }
  }
  // Only messages that the switch has not already answered get this far. WM_INITDIALOG is excluded
  // because the hook receives its own version of it above.
  if (message != WM_INITDIALOG && (s.ofn->Flags & OFN_ENABLEHOOK) && s.ofn->lpfnHook)
    return static_cast<INT_PTR>(s.ofn->lpfnHook(dialog, message, wParam, lParam));
  return FALSE;
}

BOOL runFileDialog(LPOPENFILENAME ofn, bool save) {
  gLastError = 0;
  // Only the fields before pvReserved are required, so a caller with a shorter structure that ends
  // there is accepted.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved)) {
    gLastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  tomelo::gui::RegisterCommonControls();
  const char* title = ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
  using tomelo::gui::DialogTemplateBuilder;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, RECT{0, 0, 280, 172}, title);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  b.add("Static", save ? "Save &in:" : "Look &in:", stc4, child, RECT{7, 8, 55, 18});
  b.add("ComboBox", "", cmb2, child | WS_TABSTOP | CBS_DROPDOWNLIST, RECT{57, 6, 273, 90});
  // No sorting style here: the rows must keep the order of s.entries, or a click would pick the
  // wrong entry.
  b.add("ListBox", "", lst1, child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, RECT{7, 24, 273, 118});
  b.add("Static", "File &name:", stc3, child, RECT{7, 126, 57, 136});
  b.add("Edit", "", edt1, child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, RECT{60, 124, 213, 136});
  b.add("Static", save ? "Save as &type:" : "Files of &type:", stc2, child, RECT{7, 142, 57, 152});
  b.add("ComboBox", "", cmb1, child | WS_TABSTOP | CBS_DROPDOWNLIST, RECT{60, 140, 213, 200});
  b.add("Button", "Open as &read-only", chx1, child | WS_TABSTOP | BS_AUTOCHECKBOX, RECT{60, 156, 213, 166});
  b.add("Button", save ? "&Save" : "&Open", IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{220, 123, 273, 137});
  b.add("Button", "Cancel", IDCANCEL, child | WS_TABSTOP, RECT{220, 140, 273, 154});
  // Lives on this stack frame. That works because the dialog is modal, and the call below returns
  // only after it has closed.
  FileDialog state{ofn, save, {}, {}, {}, {}, FALSE};
  const INT_PTR r = DialogBoxIndirectParam(ofn->hInstance, b.data(), ofn->hwndOwner, fileDialogProc,
                                           reinterpret_cast<LPARAM>(&state));
  // -1 means the dialog could not be run, as opposed to being cancelled.
  if (r == -1) gLastError = CDERR_INITIALIZATION;
  // The current folder belongs to the whole process, so this also moves relative paths used by
  // other threads. It happens only after a successful choice.
  if (state.result && !(ofn->Flags & OFN_NOCHANGEDIR)) {
    // The chosen folder becomes the current one, as callers of these dialogs expect.
    if (chdir(state.folder.c_str()) != 0) gLastError = 0;
  }
  return state.result;
}

// ---- the folder picker ----

struct FolderPicker {
  LPBROWSEINFO info;
  // Normalised before the dialog opens; selectPath compares text against it and depends on there
  // being no trailing slash.
  std::string root;
  std::string chosen;
  // This, not a filled chosen, marks success: chosen is also written when OK is then refused for
  // not being a folder.
  bool ok = false;
};

FolderPicker* pickerOf(HWND dialog) { return reinterpret_cast<FolderPicker*>(GetWindowLongPtr(dialog, DWLP_USER)); }

std::string pathOfItem(HWND tree, HTREEITEM item) {
  // Each item keeps its full path as a heap string in its parameter.
  TVITEM info{};
  info.mask = TVIF_PARAM;
  info.hItem = item;
  // A failed lookup or an item without a parameter gives an empty path, so callers can pass a null
  // item.
  if (!SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info)) || !info.lParam) return {};
  return *reinterpret_cast<const std::string*>(info.lParam);
}

HTREEITEM addFolderItem(HWND tree, HTREEITEM parent, const std::string& path, const std::string& label) {
  TVINSERTSTRUCT in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  in.item.pszText = const_cast<LPSTR>(label.c_str());
  // Claims children without reading the disk, so each item gets an expand button and its folder is
  // listed only when opened.
  in.item.cChildren = 1;  // known when expanded
  // The tree item owns this string; the TVN_DELETEITEM branch of folderPickerProc frees it.
  in.item.lParam = reinterpret_cast<LPARAM>(new std::string(path));
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

void fillChildren(HWND tree, HTREEITEM item, bool includeFiles) {
  // An item that already has children is left alone, so reopening adds no duplicates. Changes on
  // disk after the first filling are not picked up.
  if (SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) return;
  const std::string path = pathOfItem(tree, item);
  bool any = false;
  for (const Entry& e : listFolder(path, {"*"}, false)) {
    if (!e.folder && !includeFiles) continue;
    addFolderItem(tree, item, joinPath(path, e.name), e.name);
    any = true;
  }
  // The guess made in addFolderItem was wrong, so the expand button is taken away. This also
  // covers file items, whose listing comes back empty.
  if (!any) {
    TVITEM info{};
    info.mask = TVIF_CHILDREN;
    info.hItem = item;
    info.cChildren = 0;
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info));
  }
}

HTREEITEM findChild(HWND tree, HTREEITEM parent, const std::string& path) {
  // Looks at direct children only and compares full paths, so the parent must have been filled
  // first.
  for (auto c = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent))); c;
       c = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
    if (pathOfItem(tree, c) == path) return c;
  return nullptr;
}

// Opens the tree down to `path` and selects it; false when the path is outside the root or missing.
bool selectPath(HWND dialog, const std::string& wanted) {
  FolderPicker& p = *pickerOf(dialog);
  HWND tree = GetDlgItem(dialog, IDC_BROWSE_TREE);
  const std::string path = normalise(wanted);
  // The slash at the end keeps siblings out: with root "/home", "/homework" must not pass as a
  // path inside it.
  const std::string prefix = p.root == "/" ? "/" : p.root + "/";
  if (path != p.root && path.compare(0, prefix.size(), prefix) != 0) return false;
  auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  std::string at = p.root;
  while (item && at != path) {
    // Expanding raises TVN_ITEMEXPANDING, which runs fillChildren; without it an unopened item
    // would have no children to search.
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    // Finds the end of the next step. From "/home" towards "/home/a/b" the search starts at 6 and
    // finds 7, giving "/home/a"; the next search finds nothing, so the whole path is taken. The
    // root "/" already includes its slash, hence the 0.
    const size_t next = path.find('/', at.size() + (at == "/" ? 0 : 1));
    at = path.substr(0, next);
    item = findChild(tree, item, at);
  }
  // A step that is not in the tree ends the walk here, for instance a missing folder or a hidden
  // one, which fillChildren leaves out.
  if (!item) return false;
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return true;
}

INT_PTR CALLBACK folderPickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FolderPicker* pp = message == WM_INITDIALOG ? reinterpret_cast<FolderPicker*>(lParam) : pickerOf(dialog);
  if (!pp) return FALSE;
  FolderPicker& p = *pp;
  HWND tree = GetDlgItem(dialog, IDC_BROWSE_TREE);
  auto callback = [&](UINT code, LPARAM value) {
    // The callback receives the dialog's handle, so it can send the BFFM_ messages handled below,
    // along with the caller's own lParam.
    if (p.info->lpfn) p.info->lpfn(dialog, code, value, p.info->lParam);
  };
  switch (message) {
    case WM_INITDIALOG: {
      // Stored before the tree is touched: expanding the root sends WM_NOTIFY back to this
      // procedure, which would find no state and leave the root unfilled.
      SetWindowLongPtr(dialog, DWLP_USER, lParam);
      HTREEITEM root = addFolderItem(tree, TVI_ROOT, p.root, p.root);
      SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
      SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
      if (tomelo::headless::IsHeadless()) SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
      // Sent last, so a callback that answers with BFFM_SETSELECTION finds the root already in
      // place.
      callback(BFFM_INITIALIZED, 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lParam);
      if (h->hwndFrom != tree) return FALSE;
      auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
      if (h->code == TVN_ITEMEXPANDING && nm->action == TVE_EXPAND) {
        fillChildren(tree, nm->itemNew.hItem, (p.info->ulFlags & BIF_BROWSEINCLUDEFILES) != 0);
      } else if (h->code == TVN_SELCHANGED) {
        // The list belongs to this branch and is freed right after the callback, which must copy
        // it if it wants to keep it.
        LPITEMIDLIST list = ILCreateFromPath(pathOfItem(tree, nm->itemNew.hItem).c_str());
        callback(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
        ILFree(list);
      } else if (h->code == TVN_DELETEITEM) {
        // Counterpart of the new in addFolderItem; for a deletion the item's data comes in
        // itemOld.
        delete reinterpret_cast<std::string*>(nm->itemOld.lParam);
      }
      return FALSE;
    }
    case BFFM_SETSELECTION: {
      std::string path;
      // A nonzero wParam says that lParam is a path string; zero says it is an item ID list, which
      // has to be turned into a path first.
      if (wParam) path = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      else {
        char buffer[MAX_PATH] = {};
        if (SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), buffer)) path = buffer;
      }
      if (!path.empty()) selectPath(dialog, path);
      return TRUE;
    }
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
      return TRUE;
    case BFFM_SETSTATUSTEXT:
      SetDlgItemText(dialog, IDC_BROWSE_STATUS, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // With nothing selected, OK leaves the dialog open.
        if (!item) return TRUE;
        p.chosen = pathOfItem(tree, item);
        // When files are listed too, one can be selected; this flag then makes OK do nothing until
        // a folder is chosen.
        if ((p.info->ulFlags & BIF_RETURNONLYFSDIRS) && !isFolder(p.chosen)) return TRUE;
        p.ok = true;
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return runFileDialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return runFileDialog(ofn, true); }
// After a file dialog returned FALSE, zero here means that the user cancelled, and any other value
// names the error.
DWORD CommDlgExtendedError() { return gLastError; }

// Null stands for a cancel as well as for a missing info or a root that has no path. Otherwise the
// caller owns the returned list and must free it.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (!info) return nullptr;
  tomelo::gui::RegisterCommonControls();
  FolderPicker p{info, "/", {}, false};
  // Without a root from the caller the tree starts at "/".
  if (info->pidlRoot) {
    char buffer[MAX_PATH] = {};
    if (!SHGetPathFromIDList(info->pidlRoot, buffer)) return nullptr;
    p.root = normalise(buffer);
  }
  using tomelo::gui::DialogTemplateBuilder;
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, RECT{0, 0, 220, 200}, "Browse for Folder");
  const DWORD child = WS_CHILD | WS_VISIBLE;
  b.add("Static", info->lpszTitle ? info->lpszTitle : "", IDC_BROWSE_TITLE, child, RECT{7, 5, 213, 25});
  b.add("Static", "", IDC_BROWSE_STATUS, child | ((info->ulFlags & BIF_STATUSTEXT) ? 0 : 0), RECT{7, 26, 213, 36});
  b.add(WC_TREEVIEW, "", IDC_BROWSE_TREE,
        child | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        RECT{7, 38, 213, 172});
  b.add("Button", "OK", IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{106, 179, 156, 193});
  b.add("Button", "Cancel", IDCANCEL, child | WS_TABSTOP, RECT{163, 179, 213, 193});
  DialogBoxIndirectParam(nullptr, b.data(), info->hwndOwner, folderPickerProc, reinterpret_cast<LPARAM>(&p));
  if (!p.ok) return nullptr;
  if (info->pszDisplayName) {
    // The last part of the path: "/home/a" gives "a". The root needs its own case, since nothing
    // follows its slash.
    const std::string name = p.chosen == "/" ? "/" : p.chosen.substr(p.chosen.find_last_of('/') + 1);
    // The structure carries no size for this buffer, so the caller must provide MAX_PATH
    // characters; longer names are cut to fit with their NUL.
    const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    memcpy(info->pszDisplayName, name.data(), n);
    info->pszDisplayName[n] = 0;
  }
  return ILCreateFromPath(p.chosen.c_str());
}
