// The print dialog and the process's print destination: PDF files of a folder, or a printer of the print system (CUPS).
#include "Platform/Gui/PrintDialog.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GdiCore.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/ShellFolders.h"

namespace tomelo::gui {
namespace {

// Settles where a document goes and carries it there. A prompt or the stored destination fills a
// PrintJob; its file is the final PDF for a folder, or a temporary PDF for a printer, which
// FinishPrintJob hands to CUPS and then deletes. PrintDlg ties a job to a printing DC, whose
// delivery callback finishes it when a document ends. The destination is shared by the whole
// process under gDestinationLock, and callers work on copies, so the dialog runs without the lock.
// A job that was begun for a printer has to be finished, or its temporary file stays.
constexpr WORD kDestinations = 1120, kFile = 1152, kBrowse = 1153, kNoPrinter = 1093;

// Guards gDestination and gChosen as a pair, so that no reader sees a new folder with the old
// flag.
std::mutex gDestinationLock;
PrintDestination gDestination;
// Kept apart from gDestination.chosen, which a caller may pass with any value: the setter derives
// this flag from the strings, and CurrentPrintDestination writes it over the copy's field.
bool gChosen = false;

// Without a documents folder the current directory is used; an empty string would make the paths
// built from it start at the root.
std::string documentsFolder() {
  std::string folder;
  if (!tomelo::win32::SpecialFolderPath(CSIDL_PERSONAL, &folder)) folder = ".";
  return folder;
}

// A title as a file name: the characters file names may not have become "_", never more than 100 bytes.
std::string fileNameOf(const std::string& title) {
  // Bytes from 0x80 up pass unchanged, so UTF-8 text survives: "a/b: c" becomes "a_b_ c".
  std::string name;
  for (unsigned char c : title)
    name += (c < 0x20 || std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos) ? '_' : char(c);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
  if (name.size() > 100) {
    // name[100] is the first byte to drop. With a three-byte character at bytes 99 to 101 the cut
    // moves from 100 to 99, and the whole character goes.
    size_t cut = 100;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    name.resize(cut);
  }
  // A title of nothing but dots and spaces is trimmed away; the fallback keeps the file from being
  // called just ".pdf".
  return name.empty() ? "Page" : name;
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// "/home/x.pdf" gives "/home", "/x.pdf" gives "/", and a bare "x.pdf" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Lives on askDestination's stack for as long as the modal dialog runs. The first four fields go
// in; of the chosen two, IDOK leaves exactly one filled.
struct DialogState {
  std::string title;
  std::string file;
  std::vector<std::string> printers;
  std::string systemDefault;
  std::string chosenPrinter;
  std::string chosenFile;
};

// At most 4095 bytes come back, and text that cannot be read gives an empty string.
std::string editText(HWND dialog, int id) {
  char text[4096] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The state pointer arrives with WM_INITDIALOG and is kept in DWLP_USER, from where later messages
// fetch it.
INT_PTR CALLBACK printDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtr(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtr(dialog, DWLP_USER, lParam);
      s = reinterpret_cast<DialogState*>(lParam);
      // Row 0 is the file and row i + 1 is printers[i]. The selection below and IDOK count on this
      // offset, so the list box must stay unsorted.
      SendDlgItemMessage(dialog, kDestinations, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("PDF file"));
      for (const std::string& printer : s->printers)
        SendDlgItemMessage(dialog, kDestinations, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printer.c_str()));
      // The printer chosen last in this run, else the desktop's default printer, else a file.
      int selected = 0;
      const PrintDestination current = CurrentPrintDestination();
      // After a choice of files the wanted name is empty and matches no queue, so row 0 stays
      // selected; the same happens when the wanted printer is no longer listed.
      const std::string& wanted = current.chosen ? current.printer : s->systemDefault;
      for (size_t i = 0; i < s->printers.size(); ++i)
        if (s->printers[i] == wanted) selected = int(i) + 1;
      SendDlgItemMessage(dialog, kDestinations, LB_SETCURSEL, WPARAM(selected), 0);
      SetDlgItemText(dialog, kFile, s->file.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kBrowse: {
          // GetSaveFileName takes the proposed path from this buffer and puts the chosen one in
          // its place. The copy stops one byte short, so the zero fill ends the string.
          std::vector<char> chosen(4096, 0);
          const std::string proposed = editText(dialog, kFile);
          proposed.copy(chosen.data(), chosen.size() - 1);
          const std::string folder = folderOf(proposed);
          OPENFILENAME ofn{};
          ofn.lStructSize = sizeof ofn;
          ofn.hwndOwner = dialog;
          ofn.lpstrFilter = "PDF documents\0*.pdf\0";
          ofn.nFilterIndex = 1;
          ofn.lpstrFile = chosen.data();
          ofn.nMaxFile = DWORD(chosen.size());
          ofn.lpstrInitialDir = folder.c_str();
          ofn.lpstrTitle = "Print to file";
          ofn.lpstrDefExt = "pdf";
          // OFN_NOCHANGEDIR matters because relative paths, such as the "." fallbacks here, depend
          // on the process's current directory.
          ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
          if (GetSaveFileName(&ofn)) {
            SetDlgItemText(dialog, kFile, chosen.data());
            // Browsing for a file means printing to a file; a printer still selected would win
            // over it in IDOK.
            SendDlgItemMessage(dialog, kDestinations, LB_SETCURSEL, 0, 0);
          }
          return TRUE;
        }
        case IDOK: {
          const int selected = int(SendDlgItemMessage(dialog, kDestinations, LB_GETCURSEL, 0, 0));
          // No selection is LB_ERR (-1) and takes the file branch, as row 0 does. Row 3 is
          // printers[2].
          if (selected > 0 && size_t(selected) <= s->printers.size()) {
            s->chosenPrinter = s->printers[size_t(selected) - 1];
          } else {
            s->chosenFile = editText(dialog, kFile);
            // Without a path there is nothing to write to, so the dialog stays open.
            if (s->chosenFile.empty()) return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The dialog; true with the choice made the destination and the job's file or printer.
bool askDestination(HWND owner, const std::string& title, PrintJob* job) {
  // The template names its controls by window class, so the classes have to exist before the
  // dialog is created.
  RegisterBasicControls();
  DialogState state;
  state.title = title;
  state.file = NewPdfPathIn(CurrentPrintDestination().folder, title);
  state.printers = ListPrinters(&state.systemDefault);
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, RECT{0, 0, 260, 130}, "Print");
  const DWORD child = WS_CHILD | WS_VISIBLE;
  b.add("Static", "Print &to:", 1090, child, RECT{7, 7, 120, 17});
  b.add("ListBox", "", kDestinations, child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, RECT{7, 19, 253, 69});
  b.add("Static", "&File:", 1091, child, RECT{7, 78, 30, 88});
  b.add("Edit", "", kFile, child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, RECT{32, 76, 200, 88});
  b.add("Button", "&Browse...", kBrowse, child | WS_TABSTOP, RECT{203, 75, 253, 89});
  if (state.printers.empty())
    b.add("Static", "No printer was found: the document is written to a PDF file.", kNoPrinter, child,
          RECT{7, 93, 253, 103});
  b.add("Button", "&Print", IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{146, 108, 196, 122});
  b.add("Button", "Cancel", IDCANCEL, child | WS_TABSTOP, RECT{203, 108, 253, 122});
  // Any other result, a dialog that could not be created included, counts as cancelled and leaves
  // the destination and the job as they were.
  if (DialogBoxIndirectParam(nullptr, b.data(), owner, printDialogProc, reinterpret_cast<LPARAM>(&state)) != IDOK)
    return false;
  // Starting from the current destination keeps its folder when a printer is chosen, so a later
  // file is still proposed there.
  PrintDestination chosen = CurrentPrintDestination();
  chosen.printer = state.chosenPrinter;
  if (chosen.printer.empty()) chosen.folder = folderOf(state.chosenFile);
  SetPrintDestination(chosen);
  job->printer = state.chosenPrinter;
  job->file = state.chosenFile;
  return true;
}

std::string temporaryPdf() {
  char folder[MAX_PATH + 1] = "";
  GetTempPathA(MAX_PATH, folder);
  std::string pattern = std::string(folder);
  if (pattern.empty()) pattern = "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "print-XXXXXX.pdf";
  // mkstemps writes the name it picked into its argument, so it needs a buffer it may change.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // The 4 is the length of ".pdf", which follows the six X; a different suffix needs a different
  // number. The call also creates the file, which reserves the name after the descriptor is
  // closed.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::string();
  ::close(fd);
  return name.data();
}

}  // namespace

// An empty folder is filled in on the copy alone, so a destination that has just a printer still
// gives a folder for file proposals.
PrintDestination CurrentPrintDestination() {
  std::lock_guard<std::mutex> lock(gDestinationLock);
  PrintDestination destination = gDestination;
  destination.chosen = gChosen;
  if (!gChosen || destination.folder.empty()) destination.folder = documentsFolder();
  return destination;
}

void SetPrintDestination(const PrintDestination& destination) {
  std::lock_guard<std::mutex> lock(gDestinationLock);
  gDestination = destination;
  // An empty destination takes the choice back.
  gChosen = !destination.folder.empty() || !destination.printer.empty();
}

// Nothing is created here. With "Title.pdf" and "Title (2).pdf" present the loop stops at "Title
// (3).pdf".
std::string NewPdfPathIn(const std::string& folder, const std::string& title) {
  const std::string name = fileNameOf(title);
  std::string file = folder + "/" + name + ".pdf";
  for (int i = 2; exists(file) && i < 10000; ++i) file = folder + "/" + name + " (" + std::to_string(i) + ").pdf";
  return file;
}

std::vector<std::string> ListPrinters(std::string* systemDefault) {
  std::vector<std::string> printers;
  // Cleared first, so that a system without a default printer reads as empty and not as the
  // caller's old value.
  if (systemDefault) systemDefault->clear();
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (!d.name || !*d.name || d.instance) continue;  // instances are option sets of a queue, not printers
    printers.push_back(d.name);
    if (d.is_default && systemDefault) *systemDefault = d.name;
  }
  cupsFreeDests(count, dests);
  return printers;
}

bool BeginPrintJob(HWND owner, const std::string& title, bool prompt, PrintJob* job, bool* cancelled) {
  *cancelled = false;
  // FinishPrintJob uses the title as the name of the CUPS job.
  job->title = title;
  if (prompt) {
    if (!askDestination(owner, title, job)) {
      *cancelled = true;
      return false;
    }
  } else {
    const PrintDestination destination = CurrentPrintDestination();
    job->printer = destination.printer;
    if (job->printer.empty()) job->file = NewPdfPathIn(destination.folder, title);
  }
  // Applies with and without the prompt. False with *cancelled still false therefore means that no
  // temporary file could be made.
  if (!job->printer.empty()) job->file = temporaryPdf();
  return !job->file.empty();
}

bool FinishPrintJob(const PrintJob& job, bool written) {
  // A file job has nothing to deliver, and its file is the user's document, which must not reach
  // the removal below.
  if (job.printer.empty()) return written;
  const bool printed =
      written && cupsPrintFile(job.printer.c_str(), job.file.c_str(), job.title.empty() ? "Document" : job.title.c_str(), 0,
                               nullptr) > 0;
  // cupsPrintFile has passed the contents on by the time it returns. The file also goes when the
  // document was not written or the queue refused it.
  std::remove(job.file.c_str());
  return printed;
}

std::string PrintOutputOf(HDC printer) {
  auto lock = tomelo::gdi::lockGdi();
  tomelo::gdi::Dc* dc = tomelo::gdi::findDc(printer);
  return dc && dc->print ? dc->print->output : std::string();
}

}  // namespace tomelo::gui

BOOL PrintDlg(LPPRINTDLG pd) {
  if (!pd || pd->lStructSize < sizeof(PRINTDLGA)) return FALSE;
  pd->hDC = nullptr;
  const char* title = pd->lCustData ? reinterpret_cast<const char*>(pd->lCustData) : "Document";
  tomelo::gui::PrintJob job;
  bool cancelled = false;
  if (!tomelo::gui::BeginPrintJob(pd->hwndOwner, title, !(pd->Flags & PD_RETURNDEFAULT), &job, &cancelled)) return FALSE;
  if (!(pd->Flags & PD_RETURNDC)) {
    tomelo::gui::FinishPrintJob(job, false);  // a printer's file waits for no document
    return TRUE;
  }
  // The DC writes the chosen file; a printer's documents go on to it as each is complete.
  pd->hDC = CreateDC("WINSPOOL", "PDF", job.file.c_str(), nullptr);
  if (!pd->hDC) {
    // The job was begun, so it is finished even without a DC; otherwise a printer's temporary file
    // would stay.
    tomelo::gui::FinishPrintJob(job, false);
    return FALSE;
  }
  // The callback holds its own copy of the job, because the local one is gone when EndDoc runs it.
  // Each later document of the DC writes the same path anew and is sent in its turn.
  if (!job.printer.empty())
    tomelo::gdi::setPrintDelivery(pd->hDC, [job](bool written) { return tomelo::gui::FinishPrintJob(job, written); });
  return TRUE;
}
