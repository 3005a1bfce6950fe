// The main view: the commands on the library, the current book and its selected page, and the queue of book files opened from the shell.
#include "Interface/Main/TTavuView.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TTrash.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/CDlgNewDocument.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TPageKinds.h"
#include "Interface/Main/TSystemBooks.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Main/TViewInBrowser.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/IPageletAnnotations.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Utils/TInterfaceUtils.h"
#include "Interface/Utils/TPageUrlDlg.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Interface/Wizard/CFileDialogEx.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TScripts.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TUrl.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Media/Sound.h"
#include "Platform/MfcWin/AfxOleDoc.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/GlobalMemory.h"

// Carries out the commands on books and pages: making, importing, exporting, printing, pasting and
// editing. A handler usually gathers its targets from the library selection or the context's
// current book, then hands them to a wizard, the printing engine or the frame's page document.
// Changes to the library run inside an UpdateScope. The mode views derive from this class, and the
// annotation commands go to whichever of them is active. Import paths pass through a queue that
// exists from OnCreate to OnDestroy, and a print job shares its engine through a member; both are
// tested again after work that dispatches messages.
IMPLEMENT_DYNCREATE(TTavuView, TView)

namespace {

// The numbers shared with the frame's menu must stay equal to those in TTavuFrame.cpp. kHelp has
// no handler here: it is sent to the main window in place of a missing help book.
enum : UINT {
  kNewBook = 15799, kImportBook = 15803, kExport = 15804, kPrint = 15806, kRemove = 15807, kEditPage = 15811,
  kCatalogBook = 15812, kHelpBook = 15815, kRemoveKey = 40012, kHelp = 15845,
  kPaste = 15854, kDeactivateUI = 15857, kInsertFiles = 15860, kShowTrash = 15863, kEmptyTrash = 15864, kSend = 15874,
  kPublish = 15875, kRunScript = 15876, kInsertUrl = 15881, kViewInBrowser = 15882, kNewBookKey = 40003,
  kFilePrint = 57608, kFilePrintPreview = 57609,
};

constexpr UINT kSoundRefused = 122;
constexpr UINT kSoundBookMade = 110;
constexpr UINT kSoundBookShown = 109;
constexpr UINT kSoundBookClosed = 100;
constexpr UINT kSoundProtected = 121;
constexpr UINT kSoundHighlight = 108, kSoundSticker = 107;
constexpr int kErrorNoMail = 1129;
constexpr int kErrorDocumentMissing = 1057;
constexpr int kErrorPublisher = 1171;
constexpr UINT kPublisherUnavailable = 124;
constexpr UINT kPasteNothing = 330, kPasteFormat = 331, kPasteSecond = 332, kPasteFiles = 333;
constexpr DWORD kScriptResource = 19500;
constexpr int kPrintWithDialog = 2, kPrintDirect = 1;
// Ids by which panelColour asks the tool panel for the chosen colour.
constexpr int kHighlighterFilter = 40038, kStickerFilter = 40039;

TContextModel* context() { return TContextModel::gContext; }

TModelPtr<TBookModel> currentBook() {
  TModelPtr<TBookModel> book;
  if (context()) context()->getBook(&book);
  return book;
}

// The kinds start at 0, so a plain truth test would miss the preferences book; ordinary books have
// a negative kind.
bool isLibrarySystemBook(TBookModel* book) { return GetSystemBookKind(book) >= 0; }

// False without a context, so commands that need a page stay off then.
bool notLibraryMode() { return context() && context()->getViewMode() != TContextModel::kLibraryMode; }

// An update transaction of the library for one scope; none when the library is not open.
class UpdateScope {
 public:
  // The transaction is built in place just when the library is open, and it lasts until the scope
  // ends. Handlers declare the scope before the objects that use books, so those are released
  // first.
  UpdateScope() {
    if (TDBManager* manager = TGlobalsDB::getLibraryDBManager()) m_transaction.emplace(manager, TDBManager::UPDATE_MODE);
  }

 private:
  std::optional<TDBTransaction> m_transaction;
};

// The books a wizard gets, each held while it runs.
class BookList {
 public:
  // The wizard's array holds bare pointers, so a counted pointer is kept beside each of them. The
  // result of array() may be used only while this list lives.
  void add(TBookModel* book) {
    m_held.emplace_back(book);
    m_array.add(book);
  }
  bool empty() { return m_array.getSize() == 0; }
  TPtrArray* array() { return &m_array; }

 private:
  std::vector<TModelPtr<TBookModel>> m_held;
  TPtrArray m_array;
};

// The models of the selected book windows, in selection order.
std::vector<TModelPtr<TBookModel>> selectedBooks() {
  std::vector<TModelPtr<TBookModel>> books;
  // No selection gives an empty list, and empty entries are skipped. The result holds its books,
  // so it stays usable when the selection changes later.
  if (TPtrArray* selection = TLibraryManager::getSelection())
    for (int i = 0; i < selection->getSize(); ++i)
      if (auto* icon = static_cast<TBookIcon*>(selection->getAt(i))) books.emplace_back(icon->getModel());
  return books;
}

void playBookMade() {
  TSoundManager::PlayFromResource(kSoundBookMade);
  TSoundManager::PlayFromResource(kSoundBookShown);
}

void reportPublisher(const CString& text) {
  TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, kErrorPublisher, __FILE__, __LINE__, static_cast<LPCSTR>(text));
}

HRESULT readProperty(IDispatch* object, DISPID id, VARIANT* value) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Initialised before the call, so the caller may clear the value even when the reading fails.
  VariantInit(value);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

bool truthOf(const VARIANT& value) {
  switch (value.vt) {
    // A COM true is -1 and not 1, hence the comparison with VARIANT_FALSE. Types not listed, such
    // as the empty value of a failed reading, count as false.
    case VT_BOOL: return value.boolVal != VARIANT_FALSE;
    case VT_I4: return value.lVal != 0;
    case VT_I2: return value.iVal != 0;
    default: return false;
  }
}

// Why the publisher finds the system unfit: its own code's text, else its last error's, else 124.
CString publisherFailure(IDispatch* publisher) {
  CString text;
  VARIANT own, code, last;
  // When the publisher says the code is its own, the code is turned into a string id; otherwise
  // its error text is taken as it stands.
  if (SUCCEEDED(readProperty(publisher, ISimplePublisher::DISPID_IsTomeloCode, &own)) && truthOf(own)) {
    UINT stringId = 0;
    if (SUCCEEDED(readProperty(publisher, ISimplePublisher::DISPID_LastErrorCode, &code)) && code.vt == VT_I4 &&
        TWebPublisherHelpers::getStringResIdFromTomeloErrorCode(static_cast<DWORD>(code.lVal), stringId) == S_OK)
      text.LoadString(stringId);
    VariantClear(&code);
  } else if (SUCCEEDED(readProperty(publisher, ISimplePublisher::DISPID_LastErrorString, &last)) &&
             last.vt == VT_BSTR && last.bstrVal) {
    text = tomelo::com::toUtf8(last.bstrVal).c_str();
  }
  VariantClear(&own);
  VariantClear(&last);
  // A code of its own for which no text was found also ends here, since the last error's text is
  // read just in the other branch.
  if (text.IsEmpty()) text.LoadString(kPublisherUnavailable);
  return text;
}

// The main frame's page document, through which files are edited in their own applications.
COlePageDoc* pageDocument() {
  // The document is asked for by message, and the pointer comes back as the message's result. It
  // is null without a main window or after the frame has given its document up.
  CWnd* main = AfxGetMainWnd();
  return main ? reinterpret_cast<COlePageDoc*>(main->SendMessage(WM_TAVU_GET_PAGE_DOC)) : nullptr;
}

CComPtr<IBookControler> bookControler() {
  CComPtr<IBookControler> controler;
  // The result code is not kept: after a failure the pointer stays empty, and that is what the
  // callers test.
  CoCreateInstance(CLSID_TBookControler, nullptr, CLSCTX_INPROC_SERVER, IID_IBookControler,
                   reinterpret_cast<void**>(&controler));
  return controler;
}

}  // namespace

// New book and remove have both a menu and a key id for one handler. A path can enter OnImportPath
// by message from outside, while the menu command calls it without one.
BEGIN_MESSAGE_MAP(TTavuView, TView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZING()
  ON_MESSAGE(WM_TAVU_IMPORT_PATH, OnImportPath)
  ON_COMMAND(kNewBook, OnNewBook)
  ON_COMMAND(kNewBookKey, OnNewBook)
  ON_COMMAND(kImportBook, OnImportBook)
  ON_COMMAND(kExport, OnExport)
  ON_COMMAND(kSend, OnSend)
  ON_COMMAND(kPublish, OnPublish)
  ON_COMMAND(kPrint, OnPrintBooks)
  ON_COMMAND(kRemove, OnRemove)
  ON_COMMAND(kRemoveKey, OnRemove)
  ON_COMMAND(kEditPage, OnEditPage)
  ON_COMMAND_RANGE(kCatalogBook, kHelpBook, OnOpenSystemBook)
  ON_COMMAND(kPaste, OnPaste)
  ON_UPDATE_COMMAND_UI(kPaste, OnUpdatePaste)
  ON_COMMAND(kDeactivateUI, OnDeactivateUI)
  ON_COMMAND(kInsertFiles, OnInsertFiles)
  ON_COMMAND(kShowTrash, OnShowTrash)
  ON_COMMAND(kEmptyTrash, OnEmptyTrash)
  ON_COMMAND(kRunScript, OnRunScript)
  ON_COMMAND(kViewInBrowser, OnViewInBrowser)
  ON_UPDATE_COMMAND_UI(kViewInBrowser, OnUpdateViewInBrowser)
  ON_UPDATE_COMMAND_UI(kInsertUrl, OnUpdateInsertUrl)
  ON_COMMAND(kFilePrint, CView::OnFilePrint)
  ON_COMMAND(kFilePrintPreview, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

TTavuView::TTavuView() = default;

// OnDestroy has normally removed the hooks already. This covers a view that goes without that
// message, so deleteHook must bear a second call on the same pointer.
TTavuView::~TTavuView() {
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
}

// These two do nothing in this class: a view without annotations just ignores the command that
// OnHighlight or OnSticker passes to it.
void TTavuView::stickerCommand(WORD) {}
void TTavuView::highlighterCommand(WORD) {}
// Called on the new view by the frame before it has a window, possibly with null; this class has
// nothing to carry over.
void TTavuView::takeOverFrom(TTavuView*) {}

// Imports a chosen file at the given page, or at the selected page when the argument is null, and
// then shows that page. The dialog comes before the transaction, so the library is not held while
// the user chooses.
void TTavuView::insertOsFiles(TObjectModel* chapterOrPage) {
  CFileDialogEx dialog(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY,
                       nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  TModelPtr<TBookModel> book = currentBook();
  TModelPtr<TPageModel> selected;
  if (book) book->getSelectedPage(&selected);
  // An object that is no page gives a null target and not the selected page, because the selection
  // stands in just for a null argument.
  TModelPtr<TPageModel> target(chapterOrPage ? dynamic_cast<TPageModel*>(chapterOrPage) : static_cast<TPageModel*>(selected));
  {
    // The block ends the transaction before the controler is asked to show the page.
    UpdateScope transaction;
    TBrowseDir importer;
    importer.SetMaxDepth(1);
    importer.Reset();
    importer.Run(dialog.GetPathName(), target, 1, -2);
  }
  TModelPtr<TSummaryModel> summary;
  if (book) summary.Attach(book->getSummary());
  // When the summary itself is selected, the view stays on it and no page is opened.
  if (selected && static_cast<TPageModel*>(selected) == static_cast<TPageModel*>(summary)) return;
  if (CComPtr<IBookControler> controler = bookControler(); controler && target)
    controler->Execute(IBookControler::GIVEN_PAGE, 0, tlcontrol::modelVariant(static_cast<TPageModel*>(target)));
}

void TTavuView::forwardHighlighterToPagelet(IUnknown* pagelet, WORD command) {
  // A pagelet without this interface is passed over silently, and the sound is played just when
  // there is something to highlight.
  CComPtr<IPageletHighlighter> highlighter;
  if (!pagelet || FAILED(pagelet->QueryInterface(IID_IPageletHighlighter, reinterpret_cast<void**>(&highlighter))) ||
      !highlighter)
    return;
  TSoundManager::PlayFromResource(kSoundHighlight);
  // Command 0 means no chosen colour and asks for the pagelet's default; panelColour gives 0 when
  // there is no panel.
  if (command)
    highlighter->Highlight(command);
  else
    highlighter->HighlightDefault();
}

void TTavuView::forwardStickerToPagelet(IUnknown* pagelet, WORD command) {
  CComPtr<IPageletSticker> sticker;
  if (!pagelet || FAILED(pagelet->QueryInterface(IID_IPageletSticker, reinterpret_cast<void**>(&sticker))) || !sticker)
    return;
  TWave::PlayResource(kSoundSticker, SND_ASYNC | SND_RESOURCE);
  // Unlike the highlighter, a sticker gets command 0 passed on as it is.
  sticker->Stick(command);
}

void TTavuView::insertUrlPage(TObjectModel* chapterOrPage) {
  // A null argument, or an object that is no page, gives the dialog no page to start from.
  TPageUrlDlg dialog(dynamic_cast<TPageModel*>(chapterOrPage), this);
  dialog.DoModal();
}

void TTavuView::OnRemove() { TInterfaceUtils::deleteToTrash(); }

BOOL TTavuView::PreCreateWindow(CREATESTRUCT& cs) {
  // The frame names its mode views "ModeView"; this name serves a view created without one.
  if (!cs.lpszName) cs.lpszName = "TTavuView";
  return TView::PreCreateWindow(cs);
}

int TTavuView::OnCreate(LPCREATESTRUCT cs) {
  if (TView::OnCreate(cs) == -1) return -1;
  m_pHelpHook = new CHtmlHelpHook(m_pHelpIDs);
  m_pHelpHook->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  // OnImportPath takes a null queue as the sign that the view has no window, so the queue is made
  // here and not in the constructor.
  m_pPathQueue = std::make_unique<std::list<CString>>();
  return 0;
}

void TTavuView::OnDestroy() {
  TView::OnDestroy();
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
  // An import may be running further down this thread's stack. It tests the queue pointer after an
  // import and stops once the queue is gone. As OnImportPath holds the same lock meanwhile, the
  // lock must let its own thread in again.
  TLockerGuard guard(&m_queueLock);
  m_pPathQueue.reset();
}

void TTavuView::OnSizing(UINT, LPRECT) { Default(); }

// The import wizard dispatches messages while it works, so a path sent during an import arrives
// here inside the loop below, on the same thread: it only joins the queue that the loop empties.
LRESULT TTavuView::OnImportPath(WPARAM, LPARAM lParam) {
  TLockerGuard guard(&m_queueLock);
  // The sender hands over the string, so it is copied and freed here before the first return. Null
  // is allowed, for the menu command, and becomes an empty path.
  auto text = reinterpret_cast<BSTR>(lParam);
  const CString path = text ? tomelo::com::toUtf8(text).c_str() : "";
  SysFreeString(text);
  if (!m_pPathQueue) return 0;
  std::list<CString>& queue = *m_pPathQueue;
  // A path stays at the front of the queue until its import is over, so a queue with entries means
  // the loop below is running. While "a" is imported, a sent "b" joins the queue and another "a"
  // is dropped; after "a" the loop goes on with "b".
  if (!queue.empty()) {
    if (std::find(queue.begin(), queue.end(), path) == queue.end()) queue.push_back(path);
    return 0;
  }
  queue.push_back(path);
  // The loop goes through the member and not through the reference above, because the queue may be
  // freed during an import.
  while (m_pPathQueue && !m_pPathQueue->empty()) {
    // Copied, since the entry itself may vanish while the wizard works.
    const CString next = m_pPathQueue->front();
    {
      UpdateScope transaction;
      // The empty path of the menu command reaches the wizard as null, meaning that no file was
      // named.
      TCreateBookWizard().importBookFromOsFile(next.IsEmpty() ? nullptr : static_cast<LPCSTR>(next));
    }
    // Removed just now and not before the import, because the entry also marks the import as
    // running.
    if (m_pPathQueue) m_pPathQueue->pop_front();
  }
  return 0;
}

// Going through the queue makes a menu import wait its turn when another import is already at
// work.
void TTavuView::OnImportBook() { OnImportPath(0, 0); }

void TTavuView::OnNewBook() {
  bool made = false;
  {
    // The block closes the transaction before the sounds are played.
    UpdateScope transaction;
    made = TCreateBookWizard().createBookFromScratch();
  }
  if (made) playBookMade();
}

namespace {

// Export and send: the selected windows' books less the system books, else the current book
// unless it is a system book; an empty list is refused with sound 122.
bool booksToExport(BookList& books) {
  // The selection decides alone if there is one: when it holds nothing but system books the
  // command is refused, and the current book is not used in their place.
  const std::vector<TModelPtr<TBookModel>> selected = selectedBooks();
  if (!selected.empty()) {
    for (TBookModel* book : selected)
      if (book && !isLibrarySystemBook(book)) books.add(book);
  } else if (TModelPtr<TBookModel> book = currentBook(); book && !isLibrarySystemBook(book)) {
    books.add(book);
  }
  if (!books.empty()) return true;
  TSoundManager::PlayFromResource(kSoundRefused);
  return false;
}

// Publish: the book of the one selected window (a system book left out), else the current book.
bool bookToPublish(BookList& books) {
  const std::vector<TModelPtr<TBookModel>> selected = selectedBooks();
  // With two or more windows selected the current book is taken. One selected system book is
  // refused and not replaced by the current book.
  TModelPtr<TBookModel> book = selected.size() == 1 ? selected.front() : currentBook();
  if (book && !isLibrarySystemBook(book)) {
    books.add(book);
    return true;
  }
  TSoundManager::PlayFromResource(kSoundRefused);
  return false;
}

}  // namespace

void TTavuView::OnExport() {
  // Open while the books are gathered and the wizard runs. Declared first, it is destroyed last,
  // after the list has released its books.
  UpdateScope transaction;
  BookList books;
  if (booksToExport(books)) TCreateBookWizard().exportBookFromBook(books.array());
}

void TTavuView::OnSend() {
  // Checked before the transaction is opened, so a system without mail leaves the library
  // untouched.
  if (!TMAPIHelpers::CheckMAPIAvailable()) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, kErrorNoMail, __FILE__, __LINE__);
    return;
  }
  UpdateScope transaction;
  BookList books;
  if (booksToExport(books)) TCreateBookWizard().exportSendBookFromBook(books.array());
}

// The publisher object is created just to ask whether the system is fit; the wizard does the
// publishing afterwards. CoInitialize is matched by one CoUninitialize on each way through.
void TTavuView::OnPublish() {
  CoInitialize(nullptr);
  CComPtr<IDispatch> publisher;
  if (FAILED(CoCreateInstance(CLSID_SimplePublisher, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                              reinterpret_cast<void**>(&publisher))) ||
      !publisher) {
    CString text;
    text.LoadString(kPublisherUnavailable);
    reportPublisher(text);
    CoUninitialize();
    return;
  }
  VARIANT fit;
  // A property that cannot be read counts as unfit.
  const bool usable = SUCCEEDED(readProperty(publisher, ISimplePublisher::DISPID_CheckSystem, &fit)) && truthOf(fit);
  VariantClear(&fit);
  if (!usable) {
    // The reason is read from the publisher, so this has to come before its release.
    reportPublisher(publisherFailure(publisher));
    publisher.Release();
    CoUninitialize();
    return;
  }
  // The object must be released before CoUninitialize, which may unload the code it runs in.
  publisher.Release();
  CoUninitialize();
  UpdateScope transaction;
  BookList books;
  if (bookToPublish(books)) TCreateBookWizard().publishBookFromBook(books.array());
}

void TTavuView::OnPrintBooks() {
  auto* engine = new CPrintingEngine;
  if (!engine->Create(AfxGetMainWnd(), 1)) {
    // An engine that got no window is deleted here; one with a window is not. After a job, too,
    // the engine is ended by WM_CLOSE to its window.
    if (!engine->m_hWnd) delete engine;
    return;
  }
  // printBook works through this member, so it is set before the first book and cleared after the
  // job.
  m_pPrintingEngine = engine;
  // Taken before the job: printing dispatches messages, and the selection may change meanwhile.
  const std::vector<TModelPtr<TBookModel>> selected = selectedBooks();
  TModelPtr<TBookModel> current = currentBook();
  // A current book that a selected window shows is printed once, with the selection.
  const bool printCurrent = current && !TLibraryManager::getSelectedBookIcon(current);
  if (printCurrent || !selected.empty()) {
    // Two selected books and a separate current one give an upper value of 3.
    engine->setUpper(static_cast<int>(selected.size()) + (printCurrent ? 1 : 0));
    int n = 1;
    bool printing = true;
    // The current book goes first and takes the dialog. With two more selected, n runs 2, 3, 4 and
    // they print directly. Without it n is still 1 at the first selected book, which then shows
    // the dialog.
    if (printCurrent) {
      printing = printBook(current, kPrintWithDialog);
      n = 2;
      if (printing) engine->step(n);
    }
    for (size_t i = 0; printing && i < selected.size(); ++i) {
      printing = printBook(selected[i], n == 1 ? kPrintWithDialog : kPrintDirect);
      // A book that fails ends the job, so the remaining ones are not printed.
      if (!printing) break;
      engine->step(++n);
    }
  }
  // The window may have been closed while the job dispatched messages, so it is tested first.
  if (::IsWindow(engine->m_hWnd)) engine->SendMessage(WM_CLOSE);
  m_pPrintingEngine = nullptr;
}

// Only the first book of a job shows the print dialog (mode 2); its summary never does.
bool TTavuView::printBook(TBookModel* book, int mode) {
  if (!book || !m_pPrintingEngine) return false;
  TModelPtr<TPageModel> author;
  // A book without this page counts as failed, and so does one without a summary; both stop the
  // whole job.
  author.Attach(book->getPageBeforeSummaryAt(1));
  if (!author || !m_pPrintingEngine->print(author, mode)) return false;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  // The engine is tested again because printing the first page dispatched messages.
  return summary && m_pPrintingEngine && m_pPrintingEngine->print(summary, kPrintDirect);
}

void TTavuView::OnOpenSystemBook(UINT id) {
  // Indexed by the distance from kCatalogBook: id 15814 gives index 2 and so kind 0, the
  // preferences.
  static constexpr int kinds[] = {1, 2, 0, 3};  // catalog, surf, preferences, help
  TModelPtr<TBookModel> book = GetSystemBook(kinds[id - kCatalogBook]);
  // A library without that book keeps its current book; a library has no help book of its own, so the help
  // file stands in for it.
  if (book && context()) context()->setBook(book, false);
  if (!book && id == kHelpBook)
    if (CWnd* frame = AfxGetMainWnd()) frame->SendMessage(WM_COMMAND, kHelp);
}

void TTavuView::OnPaste() {
  UpdateScope transaction;
  COleDataObject data;
  if (!data.AttachClipboard()) return;
  // The format is 0 until it is registered, hence the first test. A book selection wins over files
  // when the clipboard holds both.
  if (TBookSelection::gFormat && data.IsDataAvailable(TBookSelection::gFormat)) {
    TLibraryManager::setDragSelection(&data, 0, 0);
    return;
  }
  if (!data.IsDataAvailable(CF_HDROP)) return;
  // The caller owns the memory it gets here and frees it at the end, once the wizard has read the
  // file list.
  HGLOBAL files = data.GetGlobalData(CF_HDROP);
  if (!files) return;
  ::GlobalLock(files);
  bool made = false;
  {
    UpdateScope inner;
    made = TCreateBookWizard().createBookFromOsDrop(static_cast<HDROP>(files));
  }
  if (made) playBookMade();
  ::GlobalUnlock(files);
  ::GlobalFree(files);
}

void TTavuView::OnUpdatePaste(CCmdUI* ui) {
  COleDataObject data;
  bool files = false, other = false;
  if (data.AttachClipboard()) {
    files = data.IsDataAvailable(CF_HDROP);
    // A format that is 0 was not registered and is skipped.
    for (CLIPFORMAT format : {TOleDataObject::CF_TOMELO_BOOK, TOleDataObject::CF_TOMELO_BOOKALIAS,
                              TOleDataObject::CF_TOMELO_PAGE, TOleDataObject::CF_TOMELO_URL})
      other = other || (format && data.IsDataAvailable(format));
  }
  CString text;
  if (files || other) {
    CString what, second;
    // When there are no files, the first insert of the text stays empty.
    if (files) what.LoadString(kPasteFiles);
    second.LoadString(kPasteSecond);
    text.FormatMessage(kPasteFormat, static_cast<LPCSTR>(what), static_cast<LPCSTR>(second));
  } else {
    text.LoadString(kPasteNothing);
  }
  ui->SetText(text);
  ui->Enable(files || other);
}

void TTavuView::OnDeactivateUI() {
  // A document of another class, or none, is left alone.
  if (auto* document = dynamic_cast<COleServerDoc*>(GetDocument())) document->OnDeactivateUI(FALSE);
}

void TTavuView::OnInsertFiles() { insertOsFiles(nullptr); }

void TTavuView::OnShowTrash() {
  TModelPtr<TBookModel> catalog = GetSystemBook(1);
  if (!catalog || !context()) return;
  // The catalog becomes the current book first, because the trash chapter shown next belongs to
  // it.
  context()->setBook(catalog, false);
  TTrash trash;
  CComPtr<IBookControler> controler = bookControler();
  // The chapter comes from the local trash object, which therefore has to live until the call is
  // over.
  if (controler && trash.getTrashChapter())
    controler->Execute(IBookControler::GIVEN_PAGE, 0, tlcontrol::modelVariant(trash.getTrashChapter()));
}

void TTavuView::OnEmptyTrash() { TTrash().empty(); }

void TTavuView::OnRunScript() { RunScript(kScriptResource); }

void TTavuView::OnViewInBrowser() { TViewInBrowser::View(getCurrentPageUrl()); }

void TTavuView::OnUpdateViewInBrowser(CCmdUI* ui) {
  // A copy that can be changed, as isViewableInBrowser takes its argument by non-const reference.
  CString url = getCurrentPageUrl();
  ui->Enable(notLibraryMode() && !url.IsEmpty() && isViewableInBrowser(url));
}

void TTavuView::OnUpdateInsertUrl(CCmdUI* ui) {
  const CString url = getCurrentPageUrl();
  // The address is reduced to its simple form before the scheme is read, and an empty one is not
  // parsed at all. Pages with the scheme "internal" keep the command off.
  CString scheme = url.IsEmpty() ? CString() : TUrl(TUrl(url).simpleUrlString()).getScheme();
  ui->Enable(notLibraryMode() && !url.IsEmpty() && scheme.CompareNoCase("internal") != 0);
}

void TTavuView::OnNewDocument() {
  TModelPtr<TBookModel> book = currentBook();
  // Refused before the dialog, so the user does not fill it in for nothing. Having no current book
  // is no obstacle at this point.
  if (book && isModifyProtected(book)) {
    TSoundManager::PlayFromResource(kSoundProtected);
    return;
  }
  CDlgNewDocument dialog(this);
  if (dialog.DoModal() != IDOK) return;
  BeginWaitCursor();
  // The dialog's path is checked before it is linked, so a missing file gives its own message.
  if (GetFileAttributes(dialog.getFullPath()) == INVALID_FILE_ATTRIBUTES) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, kErrorDocumentMissing, __FILE__, __LINE__);
  } else if (COlePageDoc* document = pageDocument()) {
    document->SetTitle(AfxGetAppName());
    // The page is inserted just when the link succeeded, since it is made from the linked
    // document.
    if (document->LinkFromFile(dialog.getFullPath(), dialog.getTitle())) document->InsertPage();
  }
  EndWaitCursor();
}

void TTavuView::OnCloseBook() {
  if (!context()) return;
  // A null book leaves the context without a current one.
  context()->setBook(nullptr, false);
  TSoundManager::PlayFromResource(kSoundBookClosed);
}
namespace {

// The active view of the main frame and the panel's colour of a filter, for the annotation commands.
TTavuView* activeView() {
  // The command may arrive at a view that has been replaced, so the active one is looked up
  // afresh.
  TTavuFrame* frame = GetTavuFrame();
  return frame ? dynamic_cast<TTavuView*>(frame->GetActiveView()) : nullptr;
}

WORD panelColour(int filter) {
  TTavuFrame* frame = GetTavuFrame();
  CPanelFrame* panel = frame ? frame->GetPanelFrame() : nullptr;
  // Without a panel the colour is 0, which the highlighter takes as its default.
  return panel ? panel->GetFilterFromID(filter) : 0;
}

// The selected page of the current book outside the library, or null.
TModelPtr<TPageModel> annotatedPage() {
  TModelPtr<TPageModel> page;
  TModelPtr<TBookModel> book = currentBook();
  // In library mode the page stays null even if the book has one selected, and the annotation
  // commands then do nothing.
  if (book && notLibraryMode()) book->getSelectedPage(&page);
  return page;
}

}  // namespace

void TTavuView::OnHighlight() {
  TModelPtr<TPageModel> page = annotatedPage();
  TTavuView* view = activeView();
  // Highlighting asks for a plain page, while a sticker goes by IsPageModel.
  if (page && IsPlainPage(page) && view) view->highlighterCommand(panelColour(kHighlighterFilter));
}

void TTavuView::OnSticker() {
  TModelPtr<TPageModel> page = annotatedPage();
  TTavuView* view = activeView();
  if (page && IsPageModel(page) && view) view->stickerCommand(panelColour(kStickerFilter));
}

// A property page opens its book's properties; a file of a type with a "New" template is linked
// through the frame's page document, so that saving it in its application updates the page.
void TTavuView::OnEditPage() {
  TModelPtr<TBookModel> book = currentBook();
  TModelPtr<TPageModel> page;
  if (book) book->getSelectedPage(&page);
  if (!page) return;
  // Decided before the content is read, because these pages are edited through the wizard and not
  // in an outside application.
  if (PageStringProperty(page, "Pagelet-Type") == "property") {
    TCreateBookWizard().changeBookProperties(book);
    return;
  }
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return;
  TUrl url(content->getUrl());
  // Brought into canonical form first, so that the file name and the extension are read from an
  // address of known shape.
  url.canonicalize(TUrl::kCanonicalFlags);
  const CString file = url.getFile(), extension = url.getExtension();
  // The frame enables this command by a similar test in isEditablePage, so a change to one has to
  // be matched in the other.
  if (file.IsEmpty() || extension.IsEmpty() || !TExtensionToShellNewHelper().GetItemForExtension(extension)) return;
  COlePageDoc* document = pageDocument();
  if (!document) return;
  BeginWaitCursor();
  // The existing page is bound to the linked file, where OnNewDocument inserts a new one.
  if (document->LinkFromFile(file, nullptr)) document->GetPage(page);
  EndWaitCursor();
}
void TTavuView::OnInsertUrl() { insertUrlPage(nullptr); }
// Follows book, selected page and content, and gives an empty string as soon as one of them is
// missing; the update handlers test for that.
CString TTavuView::getCurrentPageUrl() {
  TModelPtr<TBookModel> book = currentBook();
  TModelPtr<TPageModel> page;
  if (book) book->getSelectedPage(&page);
  if (!page) return CString();
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  return content ? content->getUrl() : CString();
}
bool TTavuView::isViewableInBrowser(CString& url) { return TViewInBrowser::IsViewableInBrowser(url); }
