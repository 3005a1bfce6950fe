// The context model: view modes and their events, the current book with its read check, online state, the program-wide context.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Data/Models/IModelSecuritySink.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/DBCreate.h"
#include "Data/TBook.h"
#include "Data/TContextObject.h"
#include "Data/TGenericContainer.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::RecorderHandle;

// COM objects of the tests live on the stack of the fixture: counting only.
template <class Itf>
struct StackObject : Itf {
  // Knows IUnknown and its own interface only. For other ids the out pointer is set to null before
  // the error is returned, and a successful answer counts as a new reference, both as COM demands.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == __uuidof(Itf) ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Reaching zero destroys nothing, as the object belongs to the fixture or to the test. The count
  // serves to check that references were given back.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // The owner's own reference. A count of 1 at the end therefore means that everyone else has let
  // go.
  ULONG refs = 1;
};

// The connection status: answers IsOnline with online and records every SetOnline.
struct FakeStatus : StackObject<IInternetStatus> {
  STDMETHODIMP get_ProductToken(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ProductToken(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP IsConfigured(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP IsConnected(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Dial() override { return E_NOTIMPL; }
  STDMETHODIMP RunConnectionWizard() override { return E_NOTIMPL; }
  // Notes the out pointer itself and writes nothing through it, so a test can see whether null was
  // passed.
  STDMETHODIMP SetOnline(LONG flag, LONG* connected) override {
    calls.push_back({flag, connected});
    return S_OK;
  }
  STDMETHODIMP IsOnline(LONG* flag, LONG*) override {
    *flag = online;
    return S_OK;
  }
  struct Call {
    LONG flag;
    LONG* connected;
    // Lets a test compare whole lists of calls with EXPECT_EQ.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  // Online at the start. A test that changes it before a new global context is made decides how
  // that context begins.
  LONG online = 1;
};

struct StatusFactory : StackObject<IClassFactory> {
  explicit StatusFactory(FakeStatus* status) : status(status) {}
  // Hands out the same status object each time, so the fixture sees the calls of whoever asked for
  // one.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return status->QueryInterface(riid, ppv); }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  FakeStatus* status;
};

// The password prompt, answering from a script: a text is typed and confirmed, nullopt cancels.
// A prompt asked past its script cancels, so that a wrong loop ends.
struct ScriptedPrompt : StackObject<IModelSecuritySink> {
  STDMETHODIMP PasswordDialog(LONG_PTR model, BSTR* password) override {
    // Noted before the answer is looked up, so asked.size() - 1 is the index of this call's
    // answer. With two answers, the third call finds 3 > 2 and cancels before it reads past the
    // end.
    asked.push_back(model);
    if (asked.size() > answers.size() || !answers[asked.size() - 1]) return S_FALSE;
    // The text goes out as a newly allocated BSTR with its length given, so an empty answer is an
    // empty string and not null. By COM's rules the caller frees it.
    const std::u16string typed = tomelo::com::toUtf16(*answers[asked.size() - 1]);
    *password = SysAllocStringLen(typed.data(), UINT(typed.size()));
    return S_OK;
  }
  std::vector<std::optional<std::string>> answers;
  std::vector<LONG_PTR> asked;
};

// Puts a fake connection status in place and then starts the program-wide context, which the tests
// use through context. The destructor takes all this down in reverse order.
class ContextModelTest : public tldata::test::ModelSession {
 protected:
  ContextModelTest() : factory_(&status_) {
    CoInitialize(nullptr);
    // Must come before initGlobalContext, because the context gets its online state from the
    // status, which it can find only through this registration.
    EXPECT_EQ(CoRegisterClassObject(CLSID_TInternetStatus, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    TContextModel::initGlobalContext();
    context = TContextModel::gContext;
  }
  ~ContextModelTest() override {
    // The listeners come off while the context still exists. After that go the fixture's
    // reference, the global context, the class registration and at last COM, each before the thing
    // it depends on.
    for (auto& [model, recorder] : listening_) model->removePropertyChangeListener(recorder);
    context.Release();
    TContextModel::exitGlobalContext();
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }

  // A system book is an ordinary book with a flag in its default property object. The context does
  // not go back to such a book when the current book is set to null.
  TModelPtr<TBookModel> newBook(const std::string& label, bool system = false) {
    TModelPtr<TBookModel> book;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    if (system) {
      TModelPtr<TPropertyObjectModel> defaults;
      defaults.Attach(book->getDefaultProperty(true));
      defaults->putBool(TContextModel::kSystemBookField, true);
    }
    // Assigned and not inserted: a later book may get the address of one that is gone, and then
    // its own label must replace the old one.
    labels_[book] = label;
    return book;
  }

  // With a null password the book is marked as protected but holds no password text, which is a
  // case of its own in the password test.
  static void protect(TBookModel* book, const char* password) {
    TModelPtr<TPropertyObjectModel> security;
    security.Attach(newPropertyModel());
    security->putBool(TContextModel::kReadProtectedField, true);
    if (password) security->putString(TContextModel::kReadPasswordField, password);
    book->putProperty(TContextModel::kSecurityProperties, security);
  }

  // Puts the book on a new shelf of a new case at that location.
  static void standInCase(TBookModel* book, int location) {
    tldata::UpdateTransaction level;
    vl_vlt::vl_database* db = TGlobalsDB::getLibraryDBManager()->getDatabase();
    auto* bookCase = tldata::createInDatabase<TMediaCase>(db);
    auto* shelf = tldata::createInDatabase<TMediaShelf>(db);
    bookCase->setLocation(location);
    // The case lists the shelf and the shelf names the case as its parent, so the way from the
    // book up to the location is open in both directions.
    bookCase->addContainer(shelf, 0);
    shelf->setParent(bookCase);
    shelf->addMedium(static_cast<TBook*>(book->getDBObject()), "");
    level.commit();
  }

  // The events the model fires from now on, one line each: name, old -> new, "forced".
  std::vector<std::string>& listen(TContextModel* model) {
    // The reference is kept by the recorder's function and by the caller. It stays valid when
    // further models are added, because a std::map does not move its entries.
    auto& lines = lines_[model];
    // A std::list for the same reason: the raw pointers handed out by get() belong to handles that
    // stay in place.
    auto& recorder = recorders_.emplace_back();
    recorder->onEvent = [this, &lines](TPropertyChangeEvent* e) {
      const std::string name = e->getPropertyName();
      std::string line = name + " " + value(name, e->getOldValue()) + " -> " + value(name, e->getNewValue());
      lines.push_back(e->isForced() ? line + " forced" : line);
    };
    model->addPropertyChangeListener(recorder.get());
    listening_.push_back({model, recorder.get()});
    return lines;
  }

  // The type behind the pointer depends on the event, so the name decides the cast. Online events
  // carry a TBoolean, the book event a TBookModel, and the others, for mode and case, a TInteger.
  // Only the book may be null.
  std::string value(const std::string& event, void* v) {
    if (event == TContextModel::T_SWITCH_ONLINE_MODE) return int(*static_cast<TBoolean*>(v)) ? "true" : "false";
    if (event != TContextModel::T_CHANGE_BOOK) return std::to_string(int(*static_cast<TInteger*>(v)));
    if (!v) return "null";
    // Looks the address up without touching the book. A book without a label reads "?".
    auto found = labels_.find(static_cast<TBookModel*>(v));
    return found == labels_.end() ? "?" : found->second;
  }

  std::string current(TContextModel* model) {
    TModelPtr<TBookModel> book;
    EXPECT_EQ(model->getBook(&book), S_OK);
    // A book that newBook did not make has no label here and comes out as an empty string.
    return book ? labels_[book] : "null";
  }

  // What the persistent object holds.
  struct Stored {
    int viewMode, bookCase;
    bool online, wizard;
    TBook* book;
  };
  // Reads the persistent object past the model's getters, so a test can tell a state that was
  // written from one that the model merely remembers. The book is a bare pointer, good for
  // comparing after the transaction has ended.
  static Stored stored(TContextModel* model) {
    tldata::ReadTransaction level;
    TContextObject* object = model->getDBContextObject();
    return {object->getViewMode(), object->getBookCase(), object->isOnline(), object->isWizardMode(),
            object->getBook()};
  }

  FakeStatus status_;
  StatusFactory factory_;
  DWORD cookie_ = 0;
  TModelPtr<TContextModel> context;
  std::map<TBookModel*, std::string> labels_;
  std::map<TContextModel*, std::vector<std::string>> lines_;
  std::list<RecorderHandle> recorders_;
  std::vector<std::pair<TObjectModel*, tldata::test::EventRecorder*>> listening_;
};

// ---- view modes ----

TEST_F(ContextModelTest, ViewModesAcceptedIgnoredAndForced) {
  struct Case {
    const char* what;
    bool withBook;
    int mode;
    bool force;
    int expected;
    std::vector<std::string> events;
  };
  // Each case starts in mode 1. Modes outside 1 to 8 are ignored, and 4 and 8 need a current book.
  // Forcing lifts neither rule: 0 and 8 are refused even when forced. It only lets the mode that
  // is already set be announced again, marked as forced.
  const std::vector<Case> cases = {
      {"3 is a mode", false, 3, false, 3, {"Context: ChangeViewMode 1 -> 3"}},
      {"above 8", false, 9, false, 1, {}},
      {"below 1, forced", false, 0, true, 1, {}},
      {"book mode without book", false, 4, false, 1, {}},
      {"page mode without book", false, 8, true, 1, {}},
      {"book mode with a book", true, 4, false, 4, {"Context: ChangeViewMode 1 -> 4"}},
      {"page mode with a book", true, 8, false, 8, {"Context: ChangeViewMode 1 -> 8"}},
      {"same mode", false, 1, false, 1, {}},
      {"same mode forced", false, 1, true, 1, {"Context: ChangeViewMode 1 -> 1 forced"}},
  };
  TModelPtr<TBookModel> book = newBook("B");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TModelPtr<TContextModel> fresh;
    // A copy for each case, so that the mode set by one case is not the start of the next.
    fresh.Attach(context->duplicate());
    ASSERT_TRUE(fresh);
    // Set before listen, so the change of book does not appear among the expected events.
    if (c.withBook) fresh->setBook(book, false);
    auto& events = listen(fresh);
    fresh->setViewMode(c.mode, c.force);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(fresh->getViewMode(), c.expected);
    // Checks that a refused mode was not written either.
    EXPECT_EQ(stored(fresh).viewMode, c.expected);
  }
}

TEST_F(ContextModelTest, BookStandFollowsTheCaseOfTheCurrentBookBeforeItsOwnEvent) {
  TModelPtr<TBookModel> book = newBook("B");
  standInCase(book, 3);
  // A case other than the book's, so that the switch to the book stand has to move from 1 to 3.
  // The second half repeats the switch with the case already at 3.
  context->setBookCase(1, false);
  context->setBook(book, false);
  auto& events = listen(context);
  context->setViewMode(TContextModel::kBookStandMode, false);
  EXPECT_EQ(events, (std::vector<std::string>{"Context: ChangeBookCase 1 -> 3", "Context: ChangeViewMode 1 -> 2"}));
  EXPECT_EQ(context->getBookCase(), 3);
  EXPECT_EQ(stored(context).bookCase, 3);

  // Already in that case: only the mode is announced.
  context->setViewMode(TContextModel::kLibraryMode, false);
  // Drops the line of the step back to library mode, which is not under test.
  events.clear();
  context->setViewMode(TContextModel::kBookStandMode, false);
  EXPECT_EQ(events, (std::vector<std::string>{"Context: ChangeViewMode 1 -> 2"}));
}

TEST_F(ContextModelTest, FireCurrentStateAnnouncesCaseBookAndOnlineForced) {
  TModelPtr<TBookModel> book = newBook("B");
  context->setBook(book, false);
  context->setBookCase(2, false);
  auto& events = listen(context);
  // Forgets what the context told the status while it was being set up.
  status_.calls.clear();
  context->fireCurrentState();
  // Nothing has changed, so case and online state show the same value on both sides. The book is
  // announced as coming from null. The view mode is not among the events.
  EXPECT_EQ(events, (std::vector<std::string>{"Context: ChangeBookCase 2 -> 2 forced", "Context: ChangeBook null -> B forced",
                                              "Context: SwitchOnLineMode true -> true forced"}));
  // Announcing the online state also tells the status once, with the current state and no out
  // pointer.
  EXPECT_EQ(status_.calls, (std::vector<FakeStatus::Call>{{1, nullptr}}));
}

// ---- the current book ----

TEST_F(ContextModelTest, NullGoesBackToTheLastUserBookUnlessItWentToTheTrash) {
  TModelPtr<TBookModel> user = newBook("U"), catalog = newBook("catalog", true), other = newBook("V");
  auto& events = listen(context);
  context->setBook(user, false);
  context->setBook(catalog, false);
  // The catalog is a system book, so null means back to U, the last book that was not one. The
  // stored object follows as well.
  context->setBook(nullptr, false);
  EXPECT_EQ(current(context), "U");
  EXPECT_EQ(stored(context).book, user->getDBObject());
  EXPECT_EQ(events, (std::vector<std::string>{"Context: ChangeBook null -> U", "Context: ChangeBook U -> catalog",
                                              "Context: ChangeBook catalog -> U"}));

  // From a user book null means no book at all.
  context->setBook(nullptr, false);
  EXPECT_EQ(current(context), "null");
  EXPECT_EQ(stored(context).book, nullptr);

  context->setBook(user, false);
  context->setBook(catalog, false);
  TBoolean yes(1);
  // The trash event is fired by hand from the remembered book itself. It reaches the context
  // although the catalog is current at that moment, and the way back to U is lost.
  user->firePropertyChange(TMediumModel::T_PUT_IN_TRASH_PROPERTY, nullptr, &yes);
  context->setBook(nullptr, false);
  EXPECT_EQ(current(context), "null");
}

TEST_F(ContextModelTest, ATrashedBookIsForgottenByTheContextThatRememberedIt) {
  TModelPtr<TBookModel> user = newBook("U"), other = newBook("V"), catalog = newBook("catalog", true);
  context->setBook(other, false);
  context->setBook(catalog, false);
  TModelPtr<TContextModel> second;
  // Made while both share the same state, after which the copy opens U and so remembers another
  // book than the first context, which keeps V.
  second.Attach(context->duplicate());
  second->setBook(user, false);
  second->setBook(catalog, false);

  TBoolean yes(1);
  user->firePropertyChange(TMediumModel::T_PUT_IN_TRASH_PROPERTY, nullptr, &yes);
  second->setBook(nullptr, false);
  context->setBook(nullptr, false);
  // Only the context that remembered U ends without a book. The other one still finds its way back
  // to V.
  EXPECT_EQ(current(second), "null");
  EXPECT_EQ(current(context), "V");
}

TEST_F(ContextModelTest, ReadPasswordIsAskedUntilTypedExactly) {
  struct Case {
    const char* what;
    std::optional<const char*> password;  // nullopt: not protected
    bool storePassword;
    std::vector<std::optional<std::string>> answers;
    bool withPrompt;
    size_t asked;
    std::string current;
  };
  // Sec is a beginning of the password, SECRET and secret differ in case and the answer with a
  // blank at its end is too long: all are refused, so only the exact text opens the book. In the
  // second row that takes four questions. A cancelled or missing prompt leaves the old book in
  // place.
  const std::vector<Case> cases = {
      {"not protected", std::nullopt, true, {}, true, 0, "P"},
      {"short, other case, then exact", "Secret", true, {"Sec", "SECRET", "secret", "Secret"}, true, 4, "P"},
      {"longer than the password", "Secret", true, {"Secret ", "Secret"}, true, 2, "P"},
      {"cancelled", "Secret", true, {"nope", std::nullopt}, true, 2, "B"},
      {"no password stored: only the empty answer", "", false, {"x", ""}, true, 2, "P"},
      {"no prompt", "Secret", true, {}, false, 0, "B"},
  };
  auto& events = listen(context);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TModelPtr<TBookModel> before = newBook("B"), book = newBook("P");
    // When no password is to be stored, the empty text of that row is not written as an empty
    // password: the field is left out.
    if (c.password) protect(book, c.storePassword ? *c.password : nullptr);
    ScriptedPrompt prompt;
    prompt.answers = c.answers;
    context->setPasswordPrompt(c.withPrompt ? &prompt : nullptr);
    // Gives the refused cases a book to stay on. Its own event is cleared afterwards, so that just
    // the change to the protected book is counted.
    context->setBook(before, false);
    events.clear();
    context->setBook(book, false);
    EXPECT_EQ(prompt.asked.size(), c.asked);
    for (LONG_PTR asked : prompt.asked) EXPECT_EQ(asked, reinterpret_cast<LONG_PTR>(static_cast<TBookModel*>(book)));
    EXPECT_EQ(current(context), c.current);
    EXPECT_EQ(events.size(), c.current == "P" ? 1u : 0u);
    // The prompt is a local, so the context must let go of it before the round ends. A count of 1
    // shows that it did.
    context->setPasswordPrompt(nullptr);
    EXPECT_EQ(prompt.refs, 1u);
  }
}

TEST_F(ContextModelTest, GetBookWantsAnOutParameter) { EXPECT_EQ(context->getBook(nullptr), E_INVALIDARG); }

// ---- online, wizard, the program-wide context ----

TEST_F(ContextModelTest, OnlineComesFromTheStatusAndGoesBackToIt) {
  EXPECT_TRUE(context->isOnline());  // the status says so; the new context object says offline
  EXPECT_FALSE(stored(context).online);
  auto& events = listen(context);
  context->setOnline(false, false);
  context->setOnline(true, false);
  context->setOnline(true, false);
  // The context starts online, so false is a change, the first true is another and the second true
  // is none.
  EXPECT_EQ(events, (std::vector<std::string>{"Context: SwitchOnLineMode true -> false",
                                              "Context: SwitchOnLineMode false -> true"}));
  // The status hears of real changes only, twice for three calls.
  EXPECT_EQ(status_.calls, (std::vector<FakeStatus::Call>{{0, nullptr}, {1, nullptr}}));
  EXPECT_TRUE(stored(context).online);
}

TEST_F(ContextModelTest, WizardModeIsStoredWithoutAnEvent) {
  auto& events = listen(context);
  context->setWizardMode(true);
  EXPECT_TRUE(context->isWizardMode());
  EXPECT_TRUE(stored(context).wizard);
  EXPECT_TRUE(events.empty());
}

TEST_F(ContextModelTest, TheStateSurvivesTheGlobalContextAndItsExitWritesNothing) {
  TModelPtr<TBookModel> book = newBook("B");
  context->setBook(book, false);
  // Book mode needs a current book, so the book has to be set first.
  context->setViewMode(TContextModel::kBookMode, false);
  context->setBookCase(5, false);
  context->setWizardMode(true);
  auto& events = listen(context);
  const Stored before = stored(context);
  // Kept as an address only, to ask later whether a model still lives there. It must not be used
  // after the exit.
  TContextModel* global = context;
  for (auto& [model, recorder] : listening_) model->removePropertyChangeListener(recorder);
  // Emptied so that the destructor does not go back to a model that is gone by then.
  listening_.clear();
  // Gives up the fixture's reference, so that the exit below can really end the model.
  context.Release();

  TContextModel::exitGlobalContext();
  EXPECT_FALSE(TContextModel::gContext);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(global));

  // Changed before the new context starts, which therefore comes up offline, while book, mode,
  // case and wizard state come back as they were stored.
  status_.online = 0;
  TContextModel::initGlobalContext();
  context = TContextModel::gContext;
  const Stored after = stored(context);
  EXPECT_EQ(after.book, before.book);
  // The label is found again because the local pointer kept the book's model alive, and with it
  // the address under which the label is filed.
  EXPECT_EQ(current(context), "B");
  EXPECT_EQ(context->getViewMode(), 4);
  EXPECT_EQ(context->getBookCase(), 5);
  EXPECT_TRUE(context->isWizardMode());
  EXPECT_FALSE(context->isOnline());
}

TEST_F(ContextModelTest, DuplicateCopiesTheStateIntoAnObjectOfItsOwn) {
  TModelPtr<TBookModel> book = newBook("B");
  context->setBook(book, false);
  context->setViewMode(TContextModel::kPageMode, false);
  context->setBookCase(7, false);
  context->setWizardMode(true);
  TModelPtr<TContextModel> copy;
  copy.Attach(context->duplicate());
  ASSERT_TRUE(copy);
  // Copy and original have a persistent object each, but both point to the same book.
  EXPECT_NE(copy->getDBObject(), context->getDBObject());
  EXPECT_EQ(current(copy), "B");
  EXPECT_EQ(copy->getViewMode(), 8);
  EXPECT_EQ(copy->getBookCase(), 7);
  EXPECT_TRUE(copy->isOnline());
  EXPECT_TRUE(copy->isWizardMode());
  EXPECT_EQ(stored(copy).book, book->getDBObject());
}

}  // namespace
