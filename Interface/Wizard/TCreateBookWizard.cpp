// The book wizards' driver: one sheet a run, built with the pages of the run's mode; the provisional book of the
// create wizards made before the sheet opens and kept or removed when it closes.
#include "Interface/Wizard/TCreateBookWizard.h"

#include <filesystem>

#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TReadPassword.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Wizard/CPropPageProgress.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TCreateWork.h"
#include "Interface/Wizard/TExportWork.h"
#include "Interface/Wizard/PropertyDlg/CPropPageAuthor.h"
#include "Interface/Wizard/PropertyDlg/CPropPageBook.h"
#include "Interface/Wizard/PropertyDlg/CPropPageCompletion.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportDestination.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportFormatInfo.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportList.h"
#include "Interface/Wizard/PropertyDlg/CPropPageFilling.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportList.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportLoop.h"
#include "Interface/Wizard/PropertyDlg/CPropPageImportOpen.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishBookAudience.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishCompletion.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishDataGeneration.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishExportInfo.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerDescr.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerIdent.h"
#include "Interface/Wizard/PropertyDlg/CPropPagePublishServerSelection.h"
#include "Interface/Wizard/PropertyDlg/CPropPageSendBookOptions.h"
#include "Interface/Wizard/PropertyDlg/CPropPageStorage.h"
#include "Interface/Wizard/PropertyDlg/CPropPageWelcome.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TSound.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Win32/GlobalMemory.h"

// Each public entry stores its input and a worker callback with the driver as user data, then
// hands a mode to CreateBook, ImportBook, ExportBook, ExportSendBook or PublishBook. These build
// the sheet, whose fields are the state shared by the pages, the workers and the driver, and run
// it modally. Only a finished sheet has its fields written to the book by
// FlushPropertySheetDataToDatabase; otherwise create and import take the provisional book away
// again. A driver serves one run, and its destructor frees the sheet, the pages and the private
// context.
const BYTE TCreateBookWizard::m_tabUcExistingPage[MODE_COUNT][PAGE_COUNT] = {
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 0
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 1
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 2
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 3
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 4
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 5
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 6
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 7
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 8
    {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 9
    {0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 10
    {0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 11
    {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // 12
    {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // 13
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1},  // 14
};

namespace {
// Marks a book that still belongs to an open wizard. CreateEmptyBook sets it in the book's default
// properties, and removeInWizard takes it off once the book is to be kept.
constexpr char kInWizard[] = "InWizard";
constexpr char kAuthorProperties[] = "Author Properties";
enum { IDS_PRESET_PAGES = 82, IDS_PRESET_FILES = 84, IDS_WORK_BEGIN = 800, IDS_WORK_END = 801, IDM_NO_ROOM = 1030,
       IDM_BAD_ARCHIVE = 1081, IDR_BOOK_MADE_SOUND = 101 };

// The publisher of the publish wizard.
constexpr CLSID kSimplePublisher = {0x98189382, 0x6EC0, 0x11D3, {0xAB, 0x6C, 0x96, 0x28, 0xEC, 0x3F, 0xD2, 0x3A}};

// The frame of the create workers that only report: the animation, the first status line, the last one.
int reportOnly(TProgressOutputCallbackData* progress) {
  CString begin, end;
  begin.LoadString(IDS_WORK_BEGIN);
  end.LoadString(IDS_WORK_END);
  // ReportProgress accepts a null record, so the worker needs no test of its own; the answers are
  // ignored and the result is 1 in any case.
  ReportProgress(progress, 5);
  ReportProgress(progress, 1, 0, 0, begin);
  ReportProgress(progress, 1, 0, 0, end);
  return 1;
}

// These four modes have no source to read: CreateEmptyBook has made the book before the sheet
// opens, so nothing is left to fill and the user data goes unused.
int doWork_createBookFromScratch(TProgressOutputCallbackData* progress, void*) { return reportOnly(progress); }
int doWork_createBookFromToc(TProgressOutputCallbackData* progress, void*) { return reportOnly(progress); }
int doWork_createBookFromIndex(TProgressOutputCallbackData* progress, void*) { return reportOnly(progress); }
int doWork_createBookFromPageWeb(TProgressOutputCallbackData* progress, void*) { return reportOnly(progress); }

// The workers that fill the new book, each with its driver as user data.
TBookModel* bookOf(const TCreateBookWizard* driver) { return driver->getSheet() ? driver->getSheet()->m_pBook : nullptr; }
// The sheet is asked when the work runs, not when the entry stores the worker, because at that
// time BuildPropertySheet has not made it yet. Without a sheet the depth is 0.
int depthOf(const TCreateBookWizard* driver) { return driver->getSheet() ? driver->getSheet()->m_nFillingDepth : 0; }

// The user data must be the driver, which the entry stored beside this function. The name preset
// doubles as the source here, as createBookFromOsFolder puts the whole path in it.
int doWork_createBookFromOsFolder(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  return TCreateWork::FromOsFolder(progress, bookOf(driver), depthOf(driver), driver->getBookNamePreset());
}
// Takes the source path from the preset as the folder worker does, but passes no depth.
int doWork_createBookFromOsFile(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  return TCreateWork::FromOsFile(progress, bookOf(driver), driver->getBookNamePreset());
}
int doWork_createBookFromSurfbookOsFolder(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  return TCreateWork::FromSurfbookOsFolder(progress, bookOf(driver), driver->getBookNamePreset());
}
// The pages and the copy flag are those createBookFromPageFile left in the driver; the page data
// stays the caller's and must last until the sheet closes.
int doWork_createBookFromPageFile(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  if (!driver) return 0;
  return TCreateWork::FromPageFile(progress, bookOf(driver), driver->getPageData(), driver->getCopyFlag());
}
// The drop handle is valid only while createBookFromOsDrop is inside CreateBook, which frees it
// afterwards, so this work must end before the sheet does.
int doWork_createBookFromOsDrop(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  return TCreateWork::FromOsDrop(progress, bookOf(driver), depthOf(driver), driver->getDropData());
}
// Reads the caller's own path array through the driver; createBookFromOsFiles clears that pointer
// as soon as CreateBook returns.
int doWork_createBookFromOsFiles(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  return TCreateWork::FromOsFiles(progress, bookOf(driver), depthOf(driver), driver->getPathList());
}

// The import: the favourites folder, the bookmark file or the archive's chosen books, by the sheet's source.
int doWork_importBookFromOsFile(TProgressOutputCallbackData* progress, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  ReportProgress(progress, 5);
  CPropSheetTavu* sheet = driver ? driver->getSheet() : nullptr;
  if (!sheet) return 1;
  // The source is the one the sheet holds when the work starts. Only the archive branch can turn
  // the result into 0; the other sources give 1 whatever their calls return.
  switch (sheet->m_nImportMode) {
    case CPropSheetTavu::IMPORT_FAVORITES: TCreateWork::FromFavourites(progress, sheet->m_pBook, sheet->m_nFillingDepth); break;
    case CPropSheetTavu::IMPORT_BOOKMARKS: TCreateWork::FromBookmarkFile(progress, sheet->m_pBook); break;
    case CPropSheetTavu::IMPORT_ARCHIVE:
      // A failed import destroys the books it was given, the one to show among them.
      if (!TCreateWork::FromArchive(progress, driver, sheet->m_strImportPath, sheet->m_pImportBooks, driver->getWizardContext())) {
        sheet->m_pBookToShow = nullptr;
        return 0;
      }
      break;
    default: break;
  }
  return 1;
}

// Compares before writing, so a sheet closed without changes does not touch the stored field and
// sets off no needless reload of a shown page.
void writeIfChanged(TPropertyObjectModel* properties, const char* field, const CString& value) {
  CString stored;
  properties->getString(field, stored);
  if (stored != value) properties->putString(field, value);
}

// The named property object of a book, made and stored under that name when missing; one reference.
TModelPtr<TPropertyObjectModel> propertyObject(TBookModel* book, const char* name) {
  TModelPtr<TPropertyObjectModel> properties;
  // Attach takes over the reference that getProperty hands out instead of adding another, so the
  // smart pointer's end gives it back.
  properties.Attach(book->getProperty(name));
  if (properties) return properties;
  // On failure the callers get the pointer as it is and test it, skipping that group of fields
  // while the rest of the book is still written.
  if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &properties, true) || !properties) return properties;
  // Stored in the book before it is returned, so that the next call for the same name finds this
  // object and makes no second one.
  book->putProperty(name, properties);
  return properties;
}

// Expects the caller to hold an open update transaction, as both FlushPropertySheetDataToDatabase
// and ImportBook do.
void removeInWizard(TObjectModel* book) {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(true));
  if (defaults) defaults->removeField(kInWizard);
}

// The error_code form of is_directory answers false for a missing or unreadable path instead of
// throwing, so such a path, like a null one, counts as a file.
bool isFolder(const char* path) {
  std::error_code error;
  return path && std::filesystem::is_directory(path, error);
}

// The trailing backslash must go first, or a folder would have no name after its last separator:
// "C:\Data\Trips\" becomes "C:\Data\Trips" and then gives "Trips". The work is done on a copy
// because RemoveBackslash changes its argument.
CString fileNamePart(const CString& path) {
  CString name;
  CString whole = path;
  TPath::RemoveBackslash(whole);
  TPath::FindFileName(whole, name);
  return name;
}
}  // namespace

// The pages this program builds: every slot of the sheet's pages.
bool TCreateBookWizard::IsPageBuilt(int index) {
  // A number listed here needs a case in BuildPropertyPage too, since BuildPropertySheet passes
  // that method's result straight on to AddWizardPage.
  switch (index) {
    case PAGE_WELCOME:
    case PAGE_IMPORT_OPEN:
    case PAGE_IMPORT_LIST:
    case PAGE_IMPORT_LOOP:
    case PAGE_BOOK:
    case PAGE_AUTHOR:
    case PAGE_STORAGE:
    case PAGE_FILLING:
    case PAGE_EXPORT_FORMAT:
    case PAGE_EXPORT_DESTINATION:
    case PAGE_SEND_OPTIONS:
    case PAGE_EXPORT_LIST:
    case PAGE_COMPLETION:
    case PAGE_PROGRESS:
    case PAGE_PUBLISH_SERVER:
    case PAGE_PUBLISH_NEW_SERVER_DESCR:
    case PAGE_PUBLISH_NEW_SERVER_IDENT:
    case PAGE_PUBLISH_EXPORT_INFO:
    case PAGE_PUBLISH_AUDIENCE:
    case PAGE_PUBLISH_DATA_GENERATION:
    case PAGE_PUBLISH_COMPLETION: return true;
    default: return false;
  }
}

// The pages work on a duplicate of the program's context, so a cancelled wizard leaves the real
// one alone; takeWizardContext copies the duplicate back after a finished run.
TCreateBookWizard::TCreateBookWizard() {
  if (TContextModel::gContext) {
    m_pWizardContext = TContextModel::gContext->duplicate();
    if (m_pWizardContext) m_pWizardContext->setWizardMode(true);
  }
  // Taken before a sheet can open and move the focus, so that the destructor can put it back.
  m_hwndFocus = ::GetFocus();
}

TCreateBookWizard::~TCreateBookWizard() {
  // The array holds untyped pointers, so each needs the cast for its destructor to run.
  // importBookFromOsFile normally leaves the array empty; target models are released there, not
  // here.
  for (int i = 0; i < m_arrImportBooks.getSize(); ++i) delete static_cast<TImportWizardData*>(m_arrImportBooks.getAt(i));
  m_arrImportBooks.removeAll();
  // The sheet goes before the pages it refers to. The pages belong to the driver, which made them,
  // and are deleted one by one below.
  delete m_pSheet;
  m_pSheet = nullptr;
  for (CPropPageIndirect*& page : m_apPages) {
    delete page;
    page = nullptr;
  }
  if (m_pWizardContext) {
    tldata::UpdateTransaction transaction;
    // destroy comes before release, because the object may be gone once the reference is given up;
    // both happen inside one update transaction.
    m_pWizardContext->destroy();
    m_pWizardContext->release();
    transaction.commit();
    m_pWizardContext = nullptr;
  }
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  // The window may have been closed while the wizard ran, hence the IsWindow test.
  if (m_hwndFocus && ::IsWindow(m_hwndFocus)) ::SetFocus(m_hwndFocus);
}

// The caller owns the new page. Each page receives the sheet, whose fields are how it exchanges
// data with the other pages and the driver.
CPropPageIndirect* TCreateBookWizard::BuildPropertyPage(int index, CPropSheetTavu* sheet) {
  switch (index) {
    case PAGE_WELCOME: return new CPropPageWelcome(sheet);
    case PAGE_IMPORT_OPEN: return new CPropPageImportOpen(sheet);
    case PAGE_IMPORT_LIST: return new CPropPageImportList(sheet);
    case PAGE_IMPORT_LOOP: return new CPropPageImportLoop(sheet);
    case PAGE_BOOK: return new CPropPageBook(sheet);
    case PAGE_AUTHOR: return new CPropPageAuthor(sheet);
    case PAGE_STORAGE: return new CPropPageStorage(sheet);
    case PAGE_FILLING: return new CPropPageFilling(sheet);
    case PAGE_EXPORT_FORMAT: return new CPropPageExportFormatInfo(sheet);
    case PAGE_EXPORT_DESTINATION: return new CPropPageExportDestination(sheet);
    case PAGE_SEND_OPTIONS: return new CPropPageSendBookOptions(sheet);
    case PAGE_EXPORT_LIST: return new CPropPageExportList(sheet);
    case PAGE_COMPLETION: return new CPropPageCompletion(sheet);
    case PAGE_PROGRESS: return new CPropPageProgress(sheet);
    case PAGE_PUBLISH_SERVER: return new CPropPagePublishServerSelection(sheet);
    case PAGE_PUBLISH_NEW_SERVER_DESCR: return new CPropPagePublishNewServerDescr(sheet);
    case PAGE_PUBLISH_NEW_SERVER_IDENT: return new CPropPagePublishNewServerIdent(sheet);
    case PAGE_PUBLISH_EXPORT_INFO: return new CPropPagePublishExportInfo(sheet);
    case PAGE_PUBLISH_AUDIENCE: return new CPropPagePublishBookAudience(sheet);
    case PAGE_PUBLISH_DATA_GENERATION: return new CPropPagePublishDataGeneration(sheet);
    case PAGE_PUBLISH_COMPLETION: return new CPropPagePublishCompletion(sheet);
    default: return nullptr;
  }
}

// Runs once for a driver, before any use of m_pSheet. The mode indexes the page table directly, so
// it must lie between 0 and MODE_COUNT - 1.
void TCreateBookWizard::BuildPropertySheet(int mode) {
  m_pSheet = new CPropSheetTavu("PropSheetTavu", AfxGetMainWnd());
  // Null except for changeBookProperties, which sets m_pGivenBook first; for create and import,
  // CreateEmptyBook replaces it with the provisional book.
  m_pSheet->m_pBook = m_pGivenBook;
  for (int index = 0; index < PAGE_COUNT; ++index) {
    // In the table 0 means that the page is shown and 1 that it is left out. Row 14, for example,
    // has 0 at index 0 and at 12 to 18, so that mode gets eight pages. Pages are added in index
    // order, which is therefore their order in the wizard.
    if (m_tabUcExistingPage[mode][index] != 0 || !IsPageBuilt(index)) continue;
    m_apPages[index] = BuildPropertyPage(index, m_pSheet);
    m_pSheet->AddWizardPage(m_apPages[index]);
  }
  // A mode whose row leaves out the progress page has a null slot here, and no page gets the work.
  // The page is given only a pointer, so the record must outlive the sheet's run.
  if (auto* progress = static_cast<CPropPageProgress*>(m_apPages[PAGE_PROGRESS])) progress->SetWorkData(m_pWork);
}

// Blocks until the sheet closes. Anything but Finish, a sheet that failed to open included, gives
// false, which the callers treat as a cancel.
bool TCreateBookWizard::runSheet() {
  // Must come before DoModal, which makes the window from this setting.
  m_pSheet->SetWizardMode();
  return m_pSheet->DoModal() == ID_WIZFINISH;
}

// Needs the sheet from BuildPropertySheet, as the new book is kept in its m_pBook. On false no
// provisional book is left, so the callers can return at once.
bool TCreateBookWizard::CreateEmptyBook() {
  tldata::UpdateTransaction transaction;
  TBookModel* book = nullptr;
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true) || !book) return false;
  // Stored right away so that RemoveBook can find the book, and the sheet's pointer stands for the
  // reference that RemoveBook later releases.
  m_pSheet->m_pBook = book;
  book->setBookStyle(0, false);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(true));
  // Marked before it is placed, so the book already carries the mark when it appears on a shelf.
  if (defaults) defaults->putBool(kInWizard, true);
  const int placed = TLibraryManager::placeBook(m_pWizardContext, book, true);
  // Committed before the result is tested, so that the message box does not wait inside an open
  // transaction and RemoveBook can begin its own.
  transaction.commit();
  if (placed < 0) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_NO_ROOM, __FILE__, __LINE__);
    RemoveBook();
    return false;
  }
  return true;
}

// Undoes CreateEmptyBook. It does nothing without a sheet or a book, so it may be called again or
// after a failed start.
void TCreateBookWizard::RemoveBook() {
  TBookModel* book = m_pSheet ? m_pSheet->m_pBook : nullptr;
  if (!book) return;
  tldata::UpdateTransaction transaction;
  // A book that found no room has no parent, so the shelf step is passed over for it.
  if (TMediaContainerModel* shelf = book->getParent()) shelf->removeMedium(book, true);
  book->destroy();
  book->release();
  transaction.commit();
  // Cleared so that a later RemoveBook or FlushPropertySheetDataToDatabase sees no book and
  // returns early.
  m_pSheet->m_pBook = nullptr;
}

// Writes the sheet's author, password, name and style fields to its book in one transaction. It
// serves new books, non-archive imports and the properties wizard, so most values are compared
// with the stored ones first.
void TCreateBookWizard::FlushPropertySheetDataToDatabase() {
  TBookModel* book = m_pSheet->m_pBook;
  if (!book) return;
  tldata::UpdateTransaction transaction;
  if (TModelPtr<TPropertyObjectModel> author = propertyObject(book, kAuthorProperties)) {
    writeIfChanged(author, "EMail", m_pSheet->m_strAuthorEMail);
    CString stored;
    author->getString("Photo", stored);
    if (m_pSheet->m_strAuthorPhoto != stored) {
      // A built-in picture is never stored: a "res:" one, or the program's default photo of the internal scheme.
      TUrl photo(m_pSheet->m_strAuthorPhoto);
      const CString defaultPhoto = TAppInfo().GetDefaultAppPhotoUrl();
      // The comparison ignores case, so an address beginning "RES:" counts as built in just as
      // "res:" does. An empty default address is left out of the second test, or an empty photo
      // field would match it.
      const bool builtIn = photo.simpleUrlString().Left(4).CompareNoCase("res:") == 0 ||
                           (!defaultPhoto.IsEmpty() && m_pSheet->m_strAuthorPhoto == defaultPhoto);
      if (builtIn) author->putString("Photo", "");
      else author->putString("Photo", TPelinorUrl(m_pSheet->m_strAuthorPhoto, 0).extendedUrlString());
    }
    // The name goes last: a shown author's page loads itself again when the name changes.
    writeIfChanged(author, "Name", m_pSheet->m_strAuthorName);
  }
  if (TModelPtr<TPropertyObjectModel> security = propertyObject(book, TContextModel::kSecurityProperties)) {
    CString stored;
    security->getString(TContextModel::kReadPasswordField, stored);
    // An empty field means no protection: the flag is turned off and a password stored earlier is
    // removed, so the two fields do not contradict each other.
    if (m_pSheet->m_strReadPassword.IsEmpty()) {
      security->putBool(TContextModel::kReadProtectedField, false);
      if (!stored.IsEmpty()) security->removeField(TContextModel::kReadPasswordField);
    } else {
      // The page hands back the stored value when the user kept the password; a clear one of an older library is
      // hashed now, a new one always.
      const bool kept = m_pSheet->m_strReadPassword == stored;
      // Three cases: a field equal to a stored hash is left alone, since hashing it again would
      // change the password; a field equal to a stored clear text is hashed; a field that differs
      // from the stored value is new and is hashed.
      if (!kept || !TReadPassword::isHashed(stored)) {
        const CString hashed = TReadPassword::hash(m_pSheet->m_strReadPassword);
        if (!hashed.IsEmpty()) security->putString(TContextModel::kReadPasswordField, hashed);
      }
      // Set for a kept password as well as for a new one, so the flag follows the field being
      // filled.
      security->putBool(TContextModel::kReadProtectedField, true);
    }
  }
  if (book->getName() != m_pSheet->m_strBookName) book->setName(m_pSheet->m_strBookName);
  if (book->getBookStyle() != m_pSheet->m_nBookStyle) book->setBookStyle(m_pSheet->m_nBookStyle, false);
  // Taken off in the same transaction as the data, so the book stops being provisional only
  // together with its final name and properties.
  removeInWizard(book);
  transaction.commit();
}

// The sheet has to exist before CreateEmptyBook, which keeps the book in it, and the book before
// runSheet, since the workers fill it while the sheet is open.
bool TCreateBookWizard::CreateBook(int mode) {
  BuildPropertySheet(mode);
  m_pSheet->m_nWizardKind = CPropSheetTavu::KIND_CREATE;
  m_pSheet->m_pContext = m_pWizardContext;
  // The preset is only the starting name; the flush later writes whatever the sheet holds at
  // Finish.
  if (m_pszBookNamePreset) m_pSheet->m_strBookName = m_pszBookNamePreset;
  if (!CreateEmptyBook()) return false;
  if (!runSheet()) {
    RemoveBook();
    return false;
  }
  // Done before showMadeBook, which sets the book on the same program context that copyFrom writes
  // to.
  takeWizardContext();
  FlushPropertySheetDataToDatabase();
  showMadeBook();
  return true;
}

// The wizard's context (the bookcase it chose) becomes the program's.
void TCreateBookWizard::takeWizardContext() {
  if (!m_pWizardContext) return;
  // Cleared before the copy, so that copyFrom reads a context that is no longer in wizard mode.
  m_pWizardContext->setWizardMode(false);
  if (TContextModel::gContext) TContextModel::gContext->copyFrom(m_pWizardContext);
}

// The book the storage page asked to open becomes the current one; the made sound follows.
void TCreateBookWizard::showMadeBook() {
  // Null when no book is to be opened, or when a failed archive import has cleared it; then only
  // the sound follows.
  if (m_pSheet->m_pBookToShow && TContextModel::gContext) {
    TLibraryManager::emptyBookSelection();
    TContextModel::gContext->setBook(m_pSheet->m_pBookToShow, false);
  }
  TSoundManager::PlayFromResource(IDR_BOOK_MADE_SOUND);
}

// Makes a provisional book for every source, because the source can still change in the sheet;
// only after Finish is it known whether that book is needed.
bool TCreateBookWizard::ImportBook(int mode) {
  BuildPropertySheet(mode);
  m_pSheet->m_nWizardKind = CPropSheetTavu::KIND_IMPORT;
  m_pSheet->m_pContext = m_pWizardContext;
  m_pSheet->m_strBookName = m_pszBookNamePreset ? m_pszBookNamePreset : "";
  // Finish is available from the start only when importBookFromOsFile was given a path and so set
  // a preset.
  m_pSheet->m_bFinishEnabled = m_pszBookNamePreset != nullptr;
  if (!CreateEmptyBook()) return false;
  // The sheet shares the driver's own array, so records that pages add or select are the ones the
  // worker and the loops below see.
  m_pSheet->m_pImportBooks = &m_arrImportBooks;
  m_pSheet->m_strImportPath = m_strSourcePath;
  if (!runSheet()) {
    RemoveBook();
    tldata::UpdateTransaction transaction;
    for (int i = 0; i < m_arrImportBooks.getSize(); ++i) {
      auto* record = static_cast<TImportWizardData*>(m_arrImportBooks.getAt(i));
      // Only selected records with a target model have a book to undo; the others are skipped.
      auto* book = record && record->selected ? static_cast<TBookModel*>(record->targetModel) : nullptr;
      if (!book) continue;
      if (TMediaContainerModel* shelf = book->getParent()) shelf->removeMedium(book, true);
      // Destroyed but not released here: importBookFromOsFile releases each target model when it
      // empties the list after this method returns.
      book->destroy();
    }
    transaction.commit();
    return false;
  }
  // Takes back the path the sheet ended with, which can differ from the one it was opened with.
  m_strSourcePath = m_pSheet->m_strImportPath;
  // An archive brings its own books, so the provisional one is dropped; for favourites and a
  // bookmark file it is the result and gets the sheet's data.
  if (m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_ARCHIVE) RemoveBook();
  else FlushPropertySheetDataToDatabase();
  {
    tldata::UpdateTransaction transaction;
    for (int i = 0; i < m_arrImportBooks.getSize(); ++i) {
      auto* record = static_cast<TImportWizardData*>(m_arrImportBooks.getAt(i));
      auto* book = record && record->selected ? static_cast<TBookModel*>(record->targetModel) : nullptr;
      if (!book) continue;
      // The mark goes before the event is fired, so whoever reacts to the event finds the book
      // without it.
      removeInWizard(book);
      book->firePropertyChange(TBookModel::T_FAKE_EVENT_TO_FIX_WIZARD_BUG, "", "");
    }
    transaction.commit();
  }
  takeWizardContext();
  showMadeBook();
  return true;
}

// The stored value is a path one level below the folder to remove: from "C:\Temp\w1\book" the last
// part is cut and "C:\Temp\w1" is removed. Emptying the string makes a second call do nothing.
void TCreateBookWizard::removeTempFolder() {
  if (!m_pSheet || m_pSheet->m_strTempFolder.IsEmpty()) return;
  CString folder = m_pSheet->m_strTempFolder;
  TPath::RemoveFileSpec(folder);
  TPath::RemoveDirectoryA(folder);
  m_pSheet->m_strTempFolder.Empty();
}

bool TCreateBookWizard::ExportBook(int mode) { return runOnGivenBooks(mode, CPropSheetTavu::KIND_EXPORT); }

bool TCreateBookWizard::ExportSendBook(int mode) { return runOnGivenBooks(mode, CPropSheetTavu::KIND_SEND); }

// Works on books that exist already, so a cancel has nothing in the library to undo. The temporary
// folder goes whether or not the sheet was finished; only the sound depends on it.
bool TCreateBookWizard::runOnGivenBooks(int mode, int kind) {
  BuildPropertySheet(mode);
  m_pSheet->m_nWizardKind = kind;
  m_pSheet->m_pBooks = m_pGivenBooks;
  const bool finished = runSheet();
  removeTempFolder();
  if (finished) TSoundManager::PlayFromResource(IDR_BOOK_MADE_SOUND);
  return finished;
}

bool TCreateBookWizard::PublishBook(int mode) {
  BuildPropertySheet(mode);
  m_pSheet->m_nWizardKind = CPropSheetTavu::KIND_PUBLISH;
  m_pSheet->m_bFinishEnabled = 0;
  m_pSheet->m_pBooks = m_pGivenBooks;
  // CoInitialize also succeeds when COM is already running on this thread, and each success needs
  // its own CoUninitialize. A failure, as with another threading model, must not be balanced,
  // hence the flag.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  ISimplePublisher* publisher = nullptr;
  if (SUCCEEDED(CoCreateInstance(kSimplePublisher, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                                 reinterpret_cast<void**>(&publisher))))
    m_pSheet->m_pPublisher = publisher;
  const bool finished = runSheet();
  // The publish work runs after the sheet, without progress reports.
  if (finished && m_pWork && m_pWork->m_pWork) m_pWork->m_pWork(nullptr, m_pWork->m_pUserData);
  // Comes after the publish work, which may still need the files made while the sheet was open.
  removeTempFolder();
  // The interface has to be released before CoUninitialize, which may unload the server behind it.
  if (m_pSheet->m_pPublisher) m_pSheet->m_pPublisher->Release();
  m_pSheet->m_pPublisher = nullptr;
  if (com) CoUninitialize();
  if (finished) TSoundManager::PlayFromResource(IDR_BOOK_MADE_SOUND);
  return finished;
}

// ---- the entries ----

bool TCreateBookWizard::createBookFromScratch() {
  // The record is a member and not a local because the progress page and PublishBook reach it
  // through m_pWork while the run lasts.
  m_work = TDoWorkCallbackData(&doWork_createBookFromScratch, this);
  m_pWork = &m_work;
  return CreateBook(MODE_SCRATCH);
}

// Like the index and web page entries below, differs from createBookFromScratch only in its worker
// and in the mode, which picks the row of pages.
bool TCreateBookWizard::createBookFromToc() {
  m_work = TDoWorkCallbackData(&doWork_createBookFromToc, this);
  m_pWork = &m_work;
  return CreateBook(MODE_TOC);
}

bool TCreateBookWizard::createBookFromIndex() {
  m_work = TDoWorkCallbackData(&doWork_createBookFromIndex, this);
  m_pWork = &m_work;
  return CreateBook(MODE_INDEX);
}

bool TCreateBookWizard::createBookFromPageWeb() {
  m_work = TDoWorkCallbackData(&doWork_createBookFromPageWeb, this);
  m_pWork = &m_work;
  return CreateBook(MODE_PAGE_WEB);
}

bool TCreateBookWizard::createBookFromSurfbookOsFolder(LPCSTR address) {
  m_strPreset = address ? address : "";
  // The preset points into m_strPreset, so that string must not change until the run is over. A
  // null address leaves no preset, which is different from an empty one.
  m_pszBookNamePreset = address ? static_cast<LPCSTR>(m_strPreset) : nullptr;
  m_work = TDoWorkCallbackData(&doWork_createBookFromSurfbookOsFolder, this);
  m_pWork = &m_work;
  return CreateBook(MODE_SURFBOOK_FOLDER);
}

bool TCreateBookWizard::createBookFromOsFolder(LPCSTR path) {
  // Keeps the whole path, not just its last part, because the folder worker reads its source from
  // the preset.
  m_strPreset = path ? path : "";
  m_pszBookNamePreset = path ? static_cast<LPCSTR>(m_strPreset) : nullptr;
  m_work = TDoWorkCallbackData(&doWork_createBookFromOsFolder, this);
  m_pWork = &m_work;
  return CreateBook(MODE_OS_FOLDER);
}

bool TCreateBookWizard::createBookFromOsFile(LPCSTR path) {
  m_strPreset = path ? path : "";
  m_pszBookNamePreset = path ? static_cast<LPCSTR>(m_strPreset) : nullptr;
  m_work = TDoWorkCallbackData(&doWork_createBookFromOsFile, this);
  m_pWork = &m_work;
  return CreateBook(MODE_OS_FILE);
}

bool TCreateBookWizard::createBookFromPageFile(TDragAndDropPageData* pages, int copy) {
  m_pPages = pages;
  m_nCopy = copy;
  m_work = TDoWorkCallbackData(&doWork_createBookFromPageFile, this);
  m_pWork = &m_work;
  const long count = pages ? pages->getPageCount() : 0;
  TModelPtr<TPageModel> first;
  // Only a single page lends the book its title. With none, with several, or when the page cannot
  // be fetched, the name comes from the string resource.
  if (count == 1) pages->getPageAt(0, &first);
  if (first) m_strPreset = first->getTitle();
  else m_strPreset.LoadString(IDS_PRESET_PAGES);
  m_pszBookNamePreset = m_strPreset;
  return CreateBook(MODE_PAGE_FILE);
}

// Besides choosing the mode it sets the name preset, so it must run before CreateBook reads that.
// One folder among the paths is enough for folder mode: with a folder second of three, the loop
// stops after two and the name comes from the resource.
int TCreateBookWizard::modeOfPaths(const CStringArray& paths) {
  bool folder = false;
  CString last;
  for (INT_PTR i = 0; i < paths.GetSize() && !folder; ++i) {
    last = paths.GetAt(i);
    folder = isFolder(last);
  }
  // With exactly one path the loop has run once, so last is that path; an empty list takes the
  // resource text and file mode.
  if (paths.GetSize() == 1) m_strPreset = fileNamePart(last);
  else m_strPreset.LoadString(IDS_PRESET_FILES);
  m_pszBookNamePreset = m_strPreset;
  return folder ? MODE_OS_FOLDER : MODE_OS_FILE;
}

bool TCreateBookWizard::createBookFromOsDrop(HDROP drop) {
  if (!drop) return false;
  // Book files are imported, not made into books; links to folders stand for the folders.
  HGLOBAL expanded = nullptr;
  ExpandDroppedDirLink(drop, &expanded);
  CStringArray paths;
  for (const CString& path : TBookUtils::droppedPaths(static_cast<HDROP>(expanded))) paths.Add(path);
  bool made = false;
  if (paths.GetSize() > 0) {
    // The driver only borrows the expanded block for the run. The pointer is cleared before the
    // block is freed below, so no stale handle stays behind.
    m_hDrop = expanded;
    m_work = TDoWorkCallbackData(&doWork_createBookFromOsDrop, this);
    m_pWork = &m_work;
    // The argument is evaluated first, so the preset is in place when CreateBook copies it into
    // the sheet.
    made = CreateBook(modeOfPaths(paths));
    m_hDrop = nullptr;
  }
  if (expanded) ::GlobalFree(expanded);
  return made;
}

// Borrows the caller's array for the run and answers 1 for a finished wizard, 0 for a cancel, a
// failure or a null array.
int TCreateBookWizard::createBookFromOsFiles(CStringArray* paths) {
  if (!paths) return 0;
  m_pPaths = paths;
  m_work = TDoWorkCallbackData(&doWork_createBookFromOsFiles, this);
  m_pWork = &m_work;
  const bool made = CreateBook(modeOfPaths(*paths));
  m_pPaths = nullptr;
  return made ? 1 : 0;
}

bool TCreateBookWizard::ParseImportSourceFileName(LPCSTR path, TPtrArray* list) {
  // The import manager lives only for this call, while the records it adds to the list stay and
  // belong to the caller, also after a failure; importBookFromOsFile deletes them in that case.
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(path ? path : ""));
  if (!importer || !list || !importer->getBooksInfoForWizard(list)) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_BAD_ARCHIVE, __FILE__, __LINE__);
    return false;
  }
  return true;
}

bool TCreateBookWizard::importBookFromOsFile(LPCSTR path) {
  m_strSourcePath = path ? path : "";
  // Without a path the wizard opens with no name and an empty list, and the source is left to the
  // sheet. With one, the archive is read first, so an unreadable file ends the call before a sheet
  // or provisional book is made.
  if (!m_strSourcePath.IsEmpty()) {
    m_strPreset = fileNamePart(m_strSourcePath);
    m_pszBookNamePreset = m_strPreset;
    if (!ParseImportSourceFileName(m_strSourcePath, &m_arrImportBooks)) {
      for (int i = 0; i < m_arrImportBooks.getSize(); ++i) delete static_cast<TImportWizardData*>(m_arrImportBooks.getAt(i));
      m_arrImportBooks.removeAll();
      return false;
    }
  }
  m_work = TDoWorkCallbackData(&doWork_importBookFromOsFile, this);
  m_pWork = &m_work;
  const bool imported = ImportBook(MODE_IMPORT);
  // Runs after a finish and after a cancel alike. ImportBook still uses the target models until it
  // returns, so their references are given up only here.
  for (int i = 0; i < m_arrImportBooks.getSize(); ++i) {
    auto* record = static_cast<TImportWizardData*>(m_arrImportBooks.getAt(i));
    if (record && record->targetModel) record->targetModel->release();
    delete record;
  }
  m_arrImportBooks.removeAll();
  return imported;
}

// The list stays the caller's and must last through the modal run, since the sheet and the driver
// keep only its pointer; the other export entries and the publish entry follow the same rule.
bool TCreateBookWizard::exportBookFromBook(TPtrArray* books) {
  m_pGivenBooks = books;
  m_work = TDoWorkCallbackData(&TExportWork::doWork_exportBookFromBook, this);
  m_pWork = &m_work;
  return ExportBook(MODE_EXPORT);
}

bool TCreateBookWizard::exportBookFromPage(TPtrArray* books) {
  m_pGivenBooks = books;
  m_work = TDoWorkCallbackData(&TExportWork::doWork_exportBookFromPage, this);
  m_pWork = &m_work;
  return ExportBook(MODE_EXPORT_PAGE);
}

bool TCreateBookWizard::exportSendBookFromBook(TPtrArray* books) {
  m_pGivenBooks = books;
  m_work = TDoWorkCallbackData(&TCreateBookWizard::doWork_exportSendBookFromBook, this);
  m_pWork = &m_work;
  return ExportSendBook(MODE_SEND);
}

bool TCreateBookWizard::publishBookFromBook(TPtrArray* books) {
  m_pGivenBooks = books;
  // Unlike the other workers, this one is called by PublishBook itself after Finish, with a null
  // progress record.
  m_work = TDoWorkCallbackData(&doWork_publishBookFromBook, this);
  m_pWork = &m_work;
  return PublishBook(MODE_PUBLISH);
}

bool TCreateBookWizard::changeBookProperties(TBookModel* book) {
  if (!book) return false;
  // Has to be set before BuildPropertySheet, which copies it into the sheet.
  m_pGivenBook = book;
  BuildPropertySheet(MODE_PROPERTIES);
  m_pSheet->m_nWizardKind = CPropSheetTavu::KIND_PROPERTIES;
  m_pSheet->m_strBookName = book->getName();
  m_pSheet->m_pContext = nullptr;
  // A cancel returns before the flush and calls no RemoveBook, because this book existed before
  // the wizard and must stay.
  if (!runSheet()) return false;
  FlushPropertySheetDataToDatabase();
  return true;
}
