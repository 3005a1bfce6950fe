// TCreateBookWizard: the one entry into every book wizard: the mode table, the sheet built with the mode's pages,
// the provisional book of the create wizards, and what a finished or cancelled run keeps.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/CString.h"
#include "Collections/TLockedArray.h"

class CPropPageIndirect;
class CPropSheetTavu;
class CStringArray;
class TBookModel;
class TContextModel;
class TDragAndDropPageData;

class TLGUI_API TCreateBookWizard {
 public:
  enum { MODE_COUNT = 15, PAGE_COUNT = 21 };
  // Page indexes of the mode table.
  enum {
    PAGE_WELCOME = 0, PAGE_IMPORT_OPEN, PAGE_IMPORT_LIST, PAGE_IMPORT_LOOP, PAGE_BOOK, PAGE_AUTHOR, PAGE_STORAGE,
    PAGE_FILLING, PAGE_EXPORT_FORMAT, PAGE_SEND_OPTIONS, PAGE_EXPORT_DESTINATION, PAGE_EXPORT_LIST,
    PAGE_PUBLISH_SERVER, PAGE_PUBLISH_NEW_SERVER_DESCR, PAGE_PUBLISH_NEW_SERVER_IDENT, PAGE_PUBLISH_EXPORT_INFO,
    PAGE_PUBLISH_AUDIENCE, PAGE_PUBLISH_DATA_GENERATION, PAGE_PUBLISH_COMPLETION, PAGE_COMPLETION, PAGE_PROGRESS
  };
  // Modes: the create wizards (0-8), import, export of books and of pages, book properties, send, publish.
  enum {
    MODE_SCRATCH = 0, MODE_TOC = 2, MODE_INDEX = 3, MODE_SURFBOOK_FOLDER = 4, MODE_PAGE_FILE = 5, MODE_PAGE_WEB = 6,
    MODE_OS_FOLDER = 7, MODE_OS_FILE = 8, MODE_IMPORT = 9, MODE_EXPORT = 10, MODE_EXPORT_PAGE = 11,
    MODE_PROPERTIES = 12, MODE_SEND = 13, MODE_PUBLISH = 14
  };
  // 0: the page is part of the mode's sheet; 1: it is not.
  static const BYTE m_tabUcExistingPage[MODE_COUNT][PAGE_COUNT];

  TCreateBookWizard();
  virtual ~TCreateBookWizard();
  TCreateBookWizard(const TCreateBookWizard&) = delete;
  TCreateBookWizard& operator=(const TCreateBookWizard&) = delete;

  bool createBookFromScratch();
  bool createBookFromToc();
  bool createBookFromIndex();
  bool createBookFromSurfbookOsFolder(LPCSTR address);
  bool createBookFromPageFile(TDragAndDropPageData* pages, int copy);
  bool createBookFromPageWeb();
  bool createBookFromOsFolder(LPCSTR path);
  bool createBookFromOsFile(LPCSTR path);
  bool createBookFromOsDrop(HDROP drop);
  int createBookFromOsFiles(CStringArray* paths);
  bool importBookFromOsFile(LPCSTR path);
  bool exportBookFromBook(TPtrArray* books);
  bool exportBookFromPage(TPtrArray* books);
  bool changeBookProperties(TBookModel* book);
  bool exportSendBookFromBook(TPtrArray* books);
  bool publishBookFromBook(TPtrArray* books);
  // Shortcuts here: a symbolic link of any name, a ".lnk" link, a desktop entry (".desktop"); Internet
  // shortcuts: ".url" files and desktop entries of Type=Link.
  // The dropped path as a URL: a shortcut's target or an Internet shortcut's URL, else "file://" and the path.
  static void ResolveLink(CString& path);
  // True when the shortcut at path was followed; path then holds its target. A desktop entry is followed to the
  // file or folder of its file: URL; one naming another URL stands for it (true, path kept).
  static bool ResolveLNK(CString& path);
  // True when the Internet shortcut at path was read and names a document (http, https, ftp, file); path then
  // holds its URL.
  static bool ResolveURL(CString& path);
  // A new drop block (movable, the caller frees it) of the drop's files with book files (".plx") and shortcuts
  // to them left out and shortcuts to folders replaced by the folders; the class library's memory exception
  // when it cannot be had.
  static bool ExpandDroppedDirLink(HDROP drop, HGLOBAL* expanded);

  // The announcement of a published book: its browsing address.
  struct TPublishMAPIData {
    CString m_strBrowsingUrl;
  };
  // The publish work, run after the sheet closed with Finish: the announcement mail when the book was published
  // and the user asked for it. The user data is the driver; always 1.
  static int doWork_publishBookFromBook(TProgressOutputCallbackData* progress, void* user);
  // Opens the user's mail program on the announcement of the book at that address; a null record does nothing.
  static void handlePublishMAPIProcessing(TPublishMAPIData* data);
  // The book descriptions of the archive at path into list (the caller deletes the records); false, with the box of
  // an unreadable archive, when it cannot be opened or described.
  static bool ParseImportSourceFileName(LPCSTR path, TPtrArray* list);

  // Whether the program builds the page of that index yet; a mode's sheet goes without the pages it does not.
  static bool IsPageBuilt(int index);

  // What the send work hands to its mail: the export format, the books, whether their contents are listed and the
  // file to attach.
  struct TExportMAPIData {
    int nExportFormat = 0;
    TPtrArray* pBooks = nullptr;
    int bIncludeContents = 0;
    CString strAttachment;
  };
  // The send wizard's work: the books exported (or the preview's Web book packed) into a temporary folder, the file
  // handed to the mail program, the folder removed on every path; 1 when the file was handed over.
  static int doWork_exportSendBookFromBook(TProgressOutputCallbackData* progress, void* driver);
  // The sent file's name: the first named book's (or string 110), "%s ('%s',etc)" for several books, the format's
  // extension (".plx" book archive, ".exe" Web book, none else).
  static CString GetDefaultSentBookFileName(TPtrArray* books, int format);
  // A new private folder (mode 0700) numbered 0, 1, 2 ... under the program's temporary folder, with a trailing
  // "/": the number is taken by making the folder, so two runs never share one. Empty when none can be made.
  static CString createTemporaryDirectory();
  // The mail of a sent book: its subject and text from the format's strings, the file attached, the user's mail
  // program opened on it; the warnings of a missing mail program, a large attachment and a failed hand-over.
  static void handleExportMAPIProcessing(TExportMAPIData* data);

  // What the work functions read: the sheet of the run and the driver's preset and context.
  CPropSheetTavu* getSheet() const { return m_pSheet; }
  LPCSTR getBookNamePreset() const { return m_pszBookNamePreset; }
  // The data of the create work: the expanded drop, the list of paths, the dragged pages and the copy flag.
  HDROP getDropData() const { return static_cast<HDROP>(m_hDrop); }
  CStringArray* getPathList() const { return m_pPaths; }
  TDragAndDropPageData* getPageData() const { return m_pPages; }
  int getCopyFlag() const { return m_nCopy; }
  TContextModel* getWizardContext() const { return m_pWizardContext; }

 private:
  bool CreateBook(int mode);
  bool ImportBook(int mode);
  bool ExportBook(int mode);
  bool ExportSendBook(int mode);
  bool PublishBook(int mode);
  bool CreateEmptyBook();
  void FlushPropertySheetDataToDatabase();
  void RemoveBook();
  void BuildPropertySheet(int mode);
  CPropPageIndirect* BuildPropertyPage(int index, CPropSheetTavu* sheet);
  // Runs the sheet modally in wizard mode; true when it ended with Finish.
  bool runSheet();
  void removeTempFolder();
  // The export and send runs: the given books in a sheet of that kind.
  bool runOnGivenBooks(int mode, int kind);
  void takeWizardContext();
  void showMadeBook();
  // Drops and file lists: the mode (7 with a folder among the paths, else 8) and the name preset.
  int modeOfPaths(const CStringArray& paths);

  TBookModel* m_pGivenBook = nullptr;
  HWND m_hwndFocus = nullptr;
  LPCSTR m_pszBookNamePreset = nullptr;
  TPtrArray* m_pGivenBooks = nullptr;
  TPtrArray m_arrImportBooks;
  TDoWorkCallbackData* m_pWork = nullptr;
  CPropSheetTavu* m_pSheet = nullptr;
  CPropPageIndirect* m_apPages[PAGE_COUNT] = {};
  CString m_strSourcePath;
  TContextModel* m_pWizardContext = nullptr;
  // The texts the preset points to while the run lasts.
  CString m_strPreset;
  TDoWorkCallbackData m_work;
  HGLOBAL m_hDrop = nullptr;
  CStringArray* m_pPaths = nullptr;
  TDragAndDropPageData* m_pPages = nullptr;
  int m_nCopy = 0;
};
