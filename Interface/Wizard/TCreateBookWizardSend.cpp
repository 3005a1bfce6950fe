// The send wizard's work: the books exported into a temporary folder (or the preview's Web book made a program), the
// file's default name, and the mail that carries it to the user's mail program.
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "Data/Exchange/ScratchFolder.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TExportWork.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TMAPIMessage.h"
#include "Os/Utils/TMAPISender.h"
#include "Os/Utils/TPath.h"

namespace {

enum { FORMAT_ARCHIVE = TExportWork::FORMAT_ARCHIVE, FORMAT_WEB_BOOK = TExportWork::FORMAT_WEB_BOOK };
enum { IDS_BREAK = 995, IDS_BREAK_PLAIN = 996, IDS_MARK = 997, IDS_MARK_PLAIN = 998, IDM_NO_MAIL = 1129,
       IDM_NOT_SENT = 1132, IDM_LARGE_ATTACHMENT = 1138 };
// 2 * 1048576 bytes, that is 2 MB. A file of exactly this size brings no warning; one byte more
// does.
constexpr long long kLargeAttachment = 2097152;
// Simple MAPI's flags as the mail is sent: log on through the dialog in a new session, send through the dialog.
constexpr FLAGS kLogonFlags = MAPI_LOGON_UI | MAPI_NEW_SESSION;
constexpr FLAGS kSendFlags = MAPI_DIALOG;

// The strings of one format's mail.
struct MailTexts {
  // The rows of the table below are filled by position, so a field added or moved here must be
  // added or moved in both rows.
  UINT subject, heading, books, beforeBook, book, contents, chapter, page, afterBook, afterBooks, closing;
};
// The export format is used directly as the row index, so the two format constants must be 0 and 1
// and the rows must stand in that order.
constexpr MailTexts kMailTexts[] = {
    {959, 960, 961, 962, 963, 964, 965, 970, 966, 967, 968},
    {980, 981, 982, 983, 984, 985, 986, 993, 987, 988, 989},
};

CString loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

template <class... A>
CString formatted(UINT id, const A&... args) {
  // The string with this id is the pattern, and the arguments fill its inserts in order; callers
  // turn CString values into LPCSTR before passing them.
  CString text;
  text.FormatMessage(loaded(id), args...);
  return text;
}

CString extensionOf(int format) {
  switch (format) {
    case FORMAT_ARCHIVE: return ".plx";
    case FORMAT_WEB_BOOK: return ".exe";
    default: return "";
  }
}

// Removes a temporary folder with everything in it when the work leaves, whatever the path.
class FolderRemoval {
 public:
  // Copying is deleted below so that one object alone owns the removal of the folder.
  explicit FolderRemoval(CString folder) : m_folder(std::move(folder)) {}
  ~FolderRemoval() { TPath::RemoveDirectoryA(m_folder); }
  FolderRemoval(const FolderRemoval&) = delete;
  FolderRemoval& operator=(const FolderRemoval&) = delete;

 private:
  CString m_folder;
};

// The preview's zip archive made into the self-extracting program at target, without exporting again.
bool packPreview(TCreateBookWizard* driver, TProgressOutputCallbackData* progress, const CString& archive,
                 const CString& target) {
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager(TExportWork::ExporterName(FORMAT_WEB_BOOK)));
  if (!exporter) return false;
  // The request holds the address of this bridge, so the bridge must live until the export call
  // has returned.
  TBooksMessageBridge bridge{driver, progress};
  TExportData request;
  const CPropSheetTavu* sheet = driver->getSheet();
  TExportWork::FillRequest(request, FORMAT_WEB_BOOK, sheet->m_nExportOptions, sheet->m_pBooks, &bridge);
  ReportProgress(progress, 2, 0, 0, loaded(TExportWork::IDS_EXPORTING));
  // The export runs inside a read transaction, which is committed whether or not the program was
  // made; the result is kept aside until then.
  tldata::ReadTransaction transaction;
  const bool made = exporter->exportAutorun(&request, archive, target);
  transaction.commit();
  return made;
}

// The top-level entries of a book's summary, in order, each with one reference.
std::vector<TModelPtr<TPageModel>> summaryEntries(TBookModel* book) {
  std::vector<TModelPtr<TPageModel>> entries;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  // A book without a summary gives an empty list, and its mail then shows the contents heading
  // with no entries.
  if (!summary) return entries;
  std::unique_ptr<TModelIterator> pages(summary->getPages());
  while (pages && pages->hasMoreElements()) {
    TModelPtr<TPageModel> page;
    page.Attach(static_cast<TPageModel*>(pages->nextElement()));
    // Null elements are dropped here, so mailText can use each entry without a check.
    if (page) entries.push_back(page);
  }
  return entries;
}

// Builds the text from the format's strings in a fixed order: heading, introduction of the books,
// one block for each book, then the closing parts. The caller chooses the line break and the entry
// mark to suit the mail program.
CString mailText(const MailTexts& ids, TPtrArray* books, bool withContents, const CString& br, const CString& mark) {
  CString text = loaded(ids.heading);
  const int count = books ? books->getSize() : 0;
  if (count > 0) text += loaded(ids.books);
  for (int i = 0; i < count; ++i) {
    auto* medium = static_cast<TMediumModel*>(books->getAt(i));
    // A null entry in the list still gets its block, with an empty name.
    text += br + br + loaded(ids.beforeBook) + formatted(ids.book, medium ? static_cast<LPCSTR>(medium->getName()) : "");
    // The list may hold media that are not books; the kind is tested before the cast, and such
    // media are listed by name without contents.
    auto* book = medium && medium->isKindOf(T_BOOK_MODEL_NAME) ? static_cast<TBookModel*>(medium) : nullptr;
    if (withContents && book) {
      text += br + loaded(ids.contents) + br;
      const std::vector<TModelPtr<TPageModel>> entries = summaryEntries(book);
      for (size_t n = 0; n < entries.size(); ++n) {
        TPageModel* entry = entries[n];
        const CString title = entry->getTitle();
        // Chapters are written with their number and title, other entries with the title alone.
        if (entry->isKindOf(T_CHAPTER_MODEL_NAME))
          text += formatted(ids.chapter, static_cast<LPCSTR>(mark), static_cast<LPCSTR>(entry->getNumber().toString()),
                            static_cast<LPCSTR>(title));
        else
          text += formatted(ids.page, static_cast<LPCSTR>(mark), static_cast<LPCSTR>(title));
        // Breaks go between entries and not after the last: three entries get two breaks.
        if (n + 1 < entries.size()) text += br;
      }
    }
    text += loaded(ids.afterBook);
  }
  text += loaded(ids.afterBooks) + br + br;
  text += formatted(ids.closing, static_cast<LPCSTR>(br));
  return text;
}

long long fileSize(const CString& path) {
  struct stat st;
  // A file that cannot be examined counts as 0 bytes, which keeps the large attachment warning
  // away.
  return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

CString fileNameOf(const CString& path) {
  CString whole = path, name;
  TPath::FindFileName(whole, name);
  return name;
}

}  // namespace

CString TCreateBookWizard::GetDefaultSentBookFileName(TPtrArray* books, int format) {
  return TExportWork::DefaultBaseName(books) + extensionOf(format);
}

CString TCreateBookWizard::createTemporaryDirectory() {
  CString folder;
  return tlshare::makeScratchFolder(folder) ? folder : CString();
}

int TCreateBookWizard::doWork_exportSendBookFromBook(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  CPropSheetTavu* sheet = driver ? driver->getSheet() : nullptr;
  if (!sheet) return 0;
  const CString folder = createTemporaryDirectory();
  if (folder.IsEmpty() || !TPath::IsDirectory(folder)) return 0;
  // Declared only once the folder is known to exist; from here each return removes it. The removal
  // comes after the mail call below has returned, so the attachment is still there while it is
  // being sent.
  FolderRemoval removal(folder);
  // The folder name already ends in "/", so the file name is simply appended.
  const CString file = folder + GetDefaultSentBookFileName(sheet->m_pBooks, sheet->m_nExportFormat);
  ::DeleteFileA(file);
  sheet->m_strExportPath = file;
  // An empty field means that no preview was made and the books must be exported now; otherwise it
  // names the preview's archive, which is packed without a second export.
  if (sheet->m_strTempFolder.IsEmpty()) {
    ReportProgress(progress, 5);
    const int format = sheet->m_nExportFormat;
    if (format != FORMAT_ARCHIVE && format != FORMAT_WEB_BOOK) return 0;
    if (!TExportWork::Export(progress, driver, sheet->m_pBooks, format, sheet->m_nExportOptions, file)) return 0;
  } else if (!packPreview(driver, progress, sheet->m_strTempFolder, file)) {
    return 0;
  }
  // The mail attaches the file by its path, so the work stops here if the file does not turn up.
  if (!TExportWork::WaitForFile(file)) return 0;
  TExportMAPIData mail;
  mail.nExportFormat = sheet->m_nExportFormat;
  mail.pBooks = sheet->m_pBooks;
  mail.bIncludeContents = sheet->m_bSendOption;
  mail.strAttachment = file;
  handleExportMAPIProcessing(&mail);
  return 1;
}

void TCreateBookWizard::handleExportMAPIProcessing(TExportMAPIData* data) {
  if (!data) return;
  if (!TMAPIHelpers::CheckMAPIAvailable()) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NO_MAIL, __FILE__, __LINE__);
    return;
  }
  // Must stay ahead of the table lookup, since the format is the index into it.
  if (data->nExportFormat != FORMAT_ARCHIVE && data->nExportFormat != FORMAT_WEB_BOOK) return;
  const MailTexts& ids = kMailTexts[data->nExportFormat];
  DWORD version = 0;
  const bool plain = TMAPIHelpers::IsMAPINetscapeImplementation(version) == S_OK;
  const CString br = loaded(plain ? IDS_BREAK_PLAIN : IDS_BREAK);
  const CString mark = loaded(plain ? IDS_MARK_PLAIN : IDS_MARK);

  TMAPIMessage message;
  // The chain stops at the first step that fails. The flag then carries the outcome on, so logon,
  // size warning and sending are skipped and only the final warning appears.
  bool sent = message.Subject(loaded(ids.subject)) == eMAPIMessageDone &&
              message.Text(mailText(ids, data->pBooks, data->bIncludeContents != 0, br, mark)) == eMAPIMessageDone &&
              message.Attach(data->strAttachment, fileNameOf(data->strAttachment)) == eMAPIMessageDone;
  TMAPISender sender;
  sent = sent && sender.Logon(kLogonFlags) == eMAPISenderDone;
  if (const long long size = fileSize(data->strAttachment); sent && size > kLargeAttachment) {
    CString megabytes;
    // Megabytes of 1048576 bytes with one decimal: 2621440 bytes are shown as "2.5". The warning
    // comes before the send and does not stop it.
    megabytes.Format("%.1f", static_cast<double>(size) / 1048576.0);
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_LARGE_ATTACHMENT, __FILE__, __LINE__,
                static_cast<LPCSTR>(megabytes));
  }
  sent = sent && sender.Send(&message, kSendFlags) == eMAPISenderDone;
  // The logon may have been skipped or have failed, so the session is closed only if there is one.
  if (sender.IsLoggedOn()) sender.Logoff();
  if (!sent) TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NOT_SENT, __FILE__, __LINE__);
}
