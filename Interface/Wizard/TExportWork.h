// TExportWork: the export step of the export and send wizards: the exporter of a format, its request filled from the
// sheet's option bits, the export in a read transaction written to its destination only when it succeeded.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Platform/Mfc/CString.h"

class CPropSheetTavu;
class TPtrArray;
struct TExportData;

class TLGUI_API TExportWork {
 public:
  // m_nExportFormat: a book archive or a self-extracting Web book; every other value exports nothing.
  enum { FORMAT_ARCHIVE = 0, FORMAT_WEB_BOOK = 1 };
  // m_nExportOptions, as the format page sets them: the page's question answered yes (the archive carries the
  // pages' contents) or no, stickers, highlights; OPTION_RESERVED is read here but set by no page.
  enum { OPTION_CONTENTS = 1, OPTION_NO_CONTENTS = 2, OPTION_STICKERS = 8, OPTION_HIGHLIGHTS = 16, OPTION_RESERVED = 32 };
  // The status line of the export (report kind 2) and the box of a failed export (the path, then the reason).
  enum { IDS_EXPORTING = 805, IDM_EXPORT_FAILED = 1190 };
  // The destination is tried this many times, this far apart, before the work goes on without it.
  enum { OPEN_ATTEMPTS = 100, OPEN_INTERVAL_MS = 100 };

  // The file name an export of `books` gets, before its extension: the first book with a name gives it, cut to its
  // first 50 characters, with each character a file name cannot hold on any system made "_"; two books or more
  // give "%s ('%s',etc)" with string 110 and that name; no named book gives string 110. Spaces trimmed, an
  // extension removed.
  static CString DefaultBaseName(TPtrArray* books);
  enum { IDS_BOOKS = 110, NAME_LENGTH = 50 };

  // "XML" for a book archive, "DHTML" for a Web book, null for any other format.
  static LPCSTR ExporterName(int format);

  // The request of a format: books, options from the bits, the start switches (book archives only), type 1 and
  // output format 3 (archive) or 1 (self-extracting program), the wizard's callback through the bridge. False,
  // the request untouched, for another format.
  static bool FillRequest(TExportData& request, int format, int options, TPtrArray* books, TBooksMessageBridge* bridge);

  // The export step shared by both wizards: report kind 2 with string 805, the exporter run in a read transaction
  // on a file beside `path`, which replaces `path` only when the export succeeded, then the wait for `path`.
  // A failed export leaves `path` as it was, says why in a box and answers false. `driver` is handed to the
  // callback bridge as it stands.
  static bool Export(TProgressOutputCallbackData* progress, void* driver, TPtrArray* books, int format, int options,
                     const CString& path);

  // True once the file can be opened for reading, within OPEN_ATTEMPTS tries; each failure is a warning in the log.
  static bool WaitForFile(const CString& path);

  // The export wizard's work on the sheet's books, format, options and path: report kind 5, the destination's
  // folder made, the export. 1 after a successful export, else 0 (format 2 and above write nothing).
  static int ExportBookFromBook(TProgressOutputCallbackData* progress, CPropSheetTavu* sheet, void* driver);

  // The work functions of the driver's export modes; their user data is the driver (TCreateBookWizard*).
  static int doWork_exportBookFromBook(TProgressOutputCallbackData* progress, void* userData);
  // The export of pages writes nothing yet: report kind 5 and 1.
  static int doWork_exportBookFromPage(TProgressOutputCallbackData* progress, void* userData);
};
