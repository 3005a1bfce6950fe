// The print dialog of the platform: a PDF file or one of the print system's printers; the choice stays the process's destination.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
};
typedef PRINTDLGA PRINTDLG;
typedef PRINTDLGA* LPPRINTDLG;

// Shows the dialog for a document of that title (the caller's to give through pd->lCustData, a const char*,
// or "Document"); the choice becomes the destination. With PD_RETURNDEFAULT no dialog: the destination as it
// is. With PD_RETURNDC a printing DC in hDC that writes the chosen file (StartDoc needs no output) and, for a
// printer, hands it each complete document. FALSE when cancelled (CommDlgExtendedError 0) or when no DC can
// be made. A run without a user prints to the proposed file.
BOOL PrintDlg(LPPRINTDLG pd);
#define PrintDlgA PrintDlg

namespace tomelo::gui {

// Where documents go: a folder of PDF files (the documents folder before any choice), or a printer.
struct PrintDestination {
  std::string folder;
  std::string printer;  // empty for files
  bool chosen = false;  // a choice was made: until then the dialog proposes the desktop's default printer
};
PrintDestination CurrentPrintDestination();
// An empty destination (no folder, no printer) takes the choice back.
void SetPrintDestination(const PrintDestination& destination);

// A new file of the folder named after the title ("Title.pdf", else "Title (2).pdf" ...), never an existing one.
std::string NewPdfPathIn(const std::string& folder, const std::string& title);
// The print system's queues (CUPS destinations, without their instances) and its default one; none when no
// print server answers.
std::vector<std::string> ListPrinters(std::string* systemDefault = nullptr);

// One document: the file to write it to (for a printer, one of the private temporary folder), and what to
// do once it is written. With prompt the dialog asks first; false when it was cancelled.
struct PrintJob {
  std::string file;
  std::string printer;
  std::string title;
};
bool BeginPrintJob(HWND owner, const std::string& title, bool prompt, PrintJob* job, bool* cancelled);
// A printer's document is handed to the print system as a job of that title and removed after; whether the
// queue took it is the result. A file's document stays where it is.
bool FinishPrintJob(const PrintJob& job, bool written);
// The file a printing DC writes its documents to, unless StartDoc names another; empty for other DCs.
std::string PrintOutputOf(HDC printer);

}  // namespace tomelo::gui
