// TContextModel: the shared user-interface state written through to the context object, its events, the read check of protected books.
#include "Data/Models/TContextModel.h"

#include <cstring>
#include <string>

#include "Data/Models/IModelSecuritySink.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/TReadPassword.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TBook.h"
#include "Data/TContextObject.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

// Reads are answered from cached fields, which initialize() fills from the persistent context
// object; the setters update both and, except for the wizard flag, then fire an event. setBook
// ties the parts together: it runs the password check, remembers the user book that a system book
// replaces, and comes back to it when the system book is closed. A listener on the remembered book
// drops it once that book goes to the trash. Book and page mode need a current book, so the book
// has to be set before the mode.
TLDATA_IMPLEMENT_MODEL_CLASS(TContextModel, TObjectModel, T_CONTEXT_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TContextModel, TContextObject, T_CONTEXT_MODEL_NAME);

TModelPtr<TContextModel> TContextModel::gContext;

namespace {

TBook* dbBookOf(TBookModel* book) { return book ? static_cast<TBook*>(book->getDBObject()) : nullptr; }

// The answer of the prompt as the bytes the stored password is kept in.
std::string answerText(BSTR answer) {
  if (!answer) return std::string();
  return tomelo::com::toUtf8(std::u16string_view(answer, SysStringLen(answer)));
}

// Stores the value in the persistent context object and in the model's cache, in one update.
template <class T>
void writeThrough(TContextModel* model, void (TContextObject::*store)(T), T value, T& cache) {
  // The persistent object is written before the cache, so an exception from the store leaves the
  // cached value as it was.
  tldata::UpdateTransaction level;
  (model->getDBContextObject()->*store)(value);
  cache = value;
  level.commit();
}

}  // namespace

// ---- the trash listener ----

void TContextTrashListener::propertyChange(TPropertyChangeEvent* event) {
  const char* name = event->getPropertyName();
  // The listener is told of other changes to the remembered book too; only the trash event matters
  // here.
  if (!name || std::strcmp(name, TMediumModel::T_PUT_IN_TRASH_PROPERTY) != 0) return;
  m_context->forgetLastUserBook();
}

// ---- the program-wide context ----

void TContextModel::initGlobalContext() {
  if (gContext) return;
  TContextModel* made = nullptr;
  TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &made, false);
  // Attach takes over the reference that came with the new model, without adding another.
  gContext.Attach(made);
}

void TContextModel::exitGlobalContext() {
  if (!gContext) return;
  // Others may still hold the context after the release below; letting the book go first keeps
  // them from keeping it alive.
  gContext->m_book.Release();
  gContext.Release();
}

// ---- life ----

TContextModel::TContextModel(TContextObject* object)
    : TObjectModel(object), m_trashListener(new TContextTrashListener(this)) {
  // Without a connection status (the pointer stays null) the context works from the stored
  // online flag alone.
  m_status.CoCreateInstance(CLSID_TInternetStatus, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
}

TContextModel::~TContextModel() {
  // The listener has to come off the book while m_lastUserBook still points to it, and before it
  // loses its context.
  if (m_lastUserBook) m_lastUserBook->removePropertyChangeListener(m_trashListener);
  m_trashListener->invalidate();
  m_status.Release();
  m_passwordPrompt.Release();
  m_lastUserBook.Release();
  m_book.Release();
}

TContextObject* TContextModel::getDBContextObject() { return static_cast<TContextObject*>(dbObject()); }

int TContextModel::initialize() {
  const int result = TObjectModel::initialize();
  bool storedOnline = false;
  {
    tldata::ReadTransaction level;
    TContextObject* context = getDBContextObject();
    m_viewMode = context->getViewMode();
    m_bookCase = context->getBookCase();
    m_wizard = context->isWizardMode();
    storedOnline = context->isOnline();
    m_book.Attach(tldata::modelOfKind<TBookModel>(context->getBook(), T_BOOK_MODEL_NAME));
  }
  LONG online = storedOnline;
  // A failed query may have touched the variable, so the stored flag is put back. The result goes
  // only into the cache, not into the persistent object.
  if (m_status && FAILED(m_status->IsOnline(&online, nullptr))) online = storedOnline;
  m_online = online != 0;
  return result;
}

int TContextModel::destroy() { return TObjectModel::destroy(); }

TContextModel* TContextModel::duplicate() {
  tldata::UpdateTransaction level;
  TContextModel* copy = nullptr;
  if (!TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &copy, true)) return nullptr;
  copy->copyFrom(this);
  return copy;
}

void TContextModel::copyFrom(TContextModel* other) {
  if (!other) return;
  // The order matters: setViewMode ignores modes 4 and 8 without a current book, and entering
  // stand mode may move the book case, which setBookCase then sets to the source's value. A source
  // without a book leaves this context's own book in place.
  if (other->m_book) setBook(other->m_book, false);
  setViewMode(other->getViewMode(), false);
  setBookCase(other->getBookCase(), false);
  setOnline(other->isOnline(), false);
  setWizardMode(other->isWizardMode());
  m_status = other->m_status;
  m_passwordPrompt = other->m_passwordPrompt;
}

void TContextModel::fireCurrentState() {
  // Cleared before the events, so that listeners they reach already see 0.
  m_pendingAnnouncement = 0;
  setBookCase(m_bookCase, true);
  setBook(m_book, true);
  setOnline(m_online, true);
}

// ---- view mode and book case ----

int TContextModel::getViewMode() { return m_viewMode; }

void TContextModel::setViewMode(int mode, bool force) {
  if (mode < kLibraryMode || mode > kPageMode) return;
  if ((mode == kBookMode || mode == kPageMode) && !m_book) return;
  const int previous = m_viewMode;
  if (!force && mode == previous) return;
  if (mode != previous) {
    tldata::UpdateTransaction level;
    getDBContextObject()->setViewMode(mode);
    m_viewMode = mode;
    int location = 0;
    // Entering stand mode brings the case of the current book into view. With case 1 shown and the
    // book in case 3, setBookCase(3) runs inside this update, and its event is fired before the
    // one for the view mode.
    if (mode == kBookStandMode && m_book && caseLocationOf(m_book, location) && location != m_bookCase)
      setBookCase(location, false);
    level.commit();
  }
  TInteger oldValue(previous), newValue(mode);
  firePropertyChange(T_CHANGE_VIEW_MODE, &oldValue, &newValue, nullptr, force);
}

// Climbs two parents, from book to shelf to case. The location is written only when both exist.
bool TContextModel::caseLocationOf(TBookModel* book, int& location) {
  TModelPtr<TMediaContainerModel> shelf;
  shelf.Attach(book->getParent());
  if (!shelf) return false;
  TModelPtr<TGenericContainerModel> bookCase;
  bookCase.Attach(shelf->getParent());
  if (!bookCase) return false;
  location = bookCase->getLocation();
  return true;
}

int TContextModel::getBookCase() { return m_bookCase; }

void TContextModel::setBookCase(int bookCase, bool force) {
  const int previous = m_bookCase;
  if (!force && bookCase == previous) return;
  // A forced call stores the value again even when it is unchanged, unlike setViewMode and
  // setOnline, which write only real changes.
  writeThrough(this, &TContextObject::setBookCase, bookCase, m_bookCase);
  TInteger oldValue(previous), newValue(bookCase);
  firePropertyChange(T_CHANGE_BOOK_CASE, &oldValue, &newValue, nullptr, force);
}

// ---- the current book ----

bool TContextModel::isSystemBook(TBookModel* book) {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(true));
  bool system = false;
  // A book without default properties or without the field counts as a user book.
  return defaults && defaults->getBool(kSystemBookField, system) && system;
}

bool TContextModel::passesReadCheck(TBookModel* book) {
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty(kSecurityProperties));
  bool isProtected = false;
  if (!security || !security->getBool(kReadProtectedField, isProtected) || !isProtected) return true;
  if (!m_passwordPrompt) return false;
  CString stored;
  security->getString(kReadPasswordField, stored);
  // Asks again after each wrong password; the loop ends with a match or when the dialog returns
  // anything but S_OK. A null answer is compared as empty text.
  for (;;) {
    BSTR answer = nullptr;
    const HRESULT hr = m_passwordPrompt->PasswordDialog(reinterpret_cast<LONG_PTR>(book), &answer);
    const std::string typed = answerText(answer);
    SysFreeString(answer);
    if (hr != S_OK) return false;
    if (TReadPassword::matches(stored, CString(typed.c_str()))) return true;
  }
}

void TContextModel::rememberLastUserBook(TBookModel* book) {
  // Returning early for the same book keeps it from being registered with the listener twice.
  if (m_lastUserBook == book) return;
  if (m_lastUserBook) m_lastUserBook->removePropertyChangeListener(m_trashListener);
  m_lastUserBook = book;
  if (book) book->addPropertyChangeListener(m_trashListener);
}

void TContextModel::forgetLastUserBook() {
  if (!m_lastUserBook) return;
  // Keeps the book alive until both the registration and the pointer have let it go.
  TModelPtr<TBookModel> book(m_lastUserBook);
  // Only the memory of the book goes; the current book stays. Closing a system book after this
  // leaves no current book.
  m_lastUserBook.Release();
  book->removePropertyChangeListener(m_trashListener);
}

void TContextModel::setBook(TBookModel* book, bool force) {
  if (!force && book == m_book) return;
  TModelPtr<TBookModel> previous;
  if (book != m_book) {
    // The check runs only for a change of book, so announcing the current one again by force asks
    // for no password. A refusal returns before anything is stored or fired, even when forced.
    if (book && !passesReadCheck(book)) return;
    previous = m_book;
    tldata::UpdateTransaction level;
    if (book) {
      // Example: with user book A current, opening system book S remembers A; setBook(nullptr)
      // then makes A current again, without a new password check. Going from one system book to
      // another leaves A remembered.
      if (previous && isSystemBook(book) && !isSystemBook(previous)) rememberLastUserBook(previous);
      m_book = book;
    } else if (previous && isSystemBook(previous)) {
      m_book = m_lastUserBook;
    } else {
      m_book.Release();
    }
    getDBContextObject()->setBook(dbBookOf(m_book));
    level.commit();
  }
  // Holds the new book during the event, since a listener may change m_book. In a forced call
  // without a change, previous is still null, so the event carries null as its old value.
  TModelPtr<TBookModel> current(m_book);
  firePropertyChange(T_CHANGE_BOOK, static_cast<TBookModel*>(previous), static_cast<TBookModel*>(current), nullptr,
                     force);
}

HRESULT TContextModel::getBook(TBookModel** book) {
  if (!book) return E_INVALIDARG;
  *book = m_book;
  if (*book) (*book)->addRef();
  return S_OK;
}

// ---- online, wizard, prompt ----

bool TContextModel::isOnline() { return m_online; }

void TContextModel::setOnline(bool online, bool force) {
  const bool previous = m_online;
  if (!force && online == previous) return;
  // The connection status is told on forced calls too, while the stored flag is written only when
  // it differs. The result of the call is not looked at.
  if (m_status) m_status->SetOnline(online, nullptr);
  if (online != previous) writeThrough(this, &TContextObject::setOnline, online, m_online);
  TBoolean oldValue(previous), newValue(online);
  firePropertyChange(T_SWITCH_ONLINE_MODE, &oldValue, &newValue, nullptr, force);
}

bool TContextModel::isWizardMode() { return m_wizard; }

// Without a comparison first, setting the same value writes it again.
void TContextModel::setWizardMode(bool wizard) { writeThrough(this, &TContextObject::setWizardMode, wizard, m_wizard); }

void TContextModel::setPasswordPrompt(IModelSecuritySink* prompt) { m_passwordPrompt = prompt; }
