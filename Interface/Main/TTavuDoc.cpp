// The main document: its listener on the context and the current book, the window title, its embedded item and the template.
#include "Interface/Main/TTavuDoc.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediumModel.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Main/TTavuView.h"
#include "Interface/Utils/CInPlaceFrame.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/MfcWin/AfxWin.h"

// Keeps the main window's title in step with the view mode and the current book. One listener,
// shared by the context and the current book, passes their events to onContextEvent, which moves
// it from the old book to the new one and rebuilds the title.
IMPLEMENT_DYNCREATE(TTavuDoc, COleServerDoc)

namespace {
constexpr char kProduct[] = "Tomelo";
constexpr char kVersion[] = "2.0";

UINT modeNameId(int mode) {
  switch (mode) {
    case TContextModel::kLibraryMode: return 500;
    case TContextModel::kBookStandMode: return 501;
    case TContextModel::kBookMode: return 502;
    case TContextModel::kPageMode: return 503;
    // 0 means no name: makeTitle then loads no string and leaves that part empty.
    default: return 0;
  }
}

TModelPtr<TBookModel> currentBook() {
  TModelPtr<TBookModel> book;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
  return book;
}
}  // namespace

void TTavuDocListener::propertyChange(TPropertyChangeEvent* event) {
  // Events that arrive after the document has let go of its listener must not reach it.
  if (isValid() && m_pDocument) m_pDocument->onContextEvent(event);
}

TTavuDoc::TTavuDoc() {
  m_pListener = new TTavuDocListener(this);
  if (TContextModel::gContext) TContextModel::gContext->addPropertyChangeListener(m_pListener);
  listenToBook(currentBook());
}

TTavuDoc::~TTavuDoc() {
  // Undoes the constructor's registrations before the listener is invalidated. The listener is not
  // deleted here.
  if (TContextModel::gContext) TContextModel::gContext->removePropertyChangeListener(m_pListener);
  forgetBook(currentBook());
  m_pListener->invalidate();
  m_pListener = nullptr;
}

void TTavuDoc::listenToBook(TBookModel* book) {
  if (book) book->addPropertyChangeListener(m_pListener);
}

void TTavuDoc::forgetBook(TBookModel* book) {
  if (book) book->removePropertyChangeListener(m_pListener);
}

BOOL TTavuDoc::OnNewDocument() { return COleServerDoc::OnNewDocument(); }

// The library lives in its database: the document itself holds nothing to store.
void TTavuDoc::Serialize(CArchive&) {}

COleServerItem* TTavuDoc::OnGetEmbeddedItem() { return new COleServerBaseItem(this, TRUE); }

CString TTavuDoc::makeTitle(int viewMode, TBookModel* book) {
  CString modeName;
  if (const UINT id = modeNameId(viewMode)) modeName.LoadString(id);
  const CString bookName = book ? book->getName() : CString();
  CString title;
  // The separators are fixed, so without a book the title ends in " - ".
  title.Format("%s - %s %s - %s", static_cast<LPCSTR>(modeName), kProduct, kVersion, static_cast<LPCSTR>(bookName));
  return title;
}

void TTavuDoc::onContextEvent(TPropertyChangeEvent* event) {
  const CString name = event->getPropertyName();
  const bool bookChange = name == TContextModel::T_CHANGE_BOOK;
  const bool modeChange = name == TContextModel::T_CHANGE_VIEW_MODE;
  if (!bookChange && !modeChange && name != TMediumModel::T_SET_NAME_PROPERTY) return;
  TModelPtr<TBookModel> book = currentBook();
  if (bookChange) {
    // The context may already hold the new book, so the old one is taken from the event. Without
    // this step the former book's renames would still rebuild the title.
    forgetBook(static_cast<TBookModel*>(event->getOldValue()));
    listenToBook(book);
  }
  const auto* newMode = static_cast<const TInteger*>(event->getNewValue());
  // The new value is read as a TInteger only for a mode change, since other events may carry other
  // types; a null value counts as mode 0.
  const int mode = modeChange ? (newMode ? int(*newMode) : 0) : GetActiveViewMode();
  // Events can come while there is no main window yet, or none any more.
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->SetWindowText(makeTitle(mode, book));
}

CSingleDocTemplate* GetSingleDocTemplate(long resourceId) {
  // The template is only made here; registering it is left to the caller.
  return new CSingleDocTemplate(static_cast<UINT>(resourceId), RUNTIME_CLASS(TTavuDoc), RUNTIME_CLASS(TTavuFrame),
                                RUNTIME_CLASS(TTavuView));
}
