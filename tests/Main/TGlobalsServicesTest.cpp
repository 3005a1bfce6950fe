// The network of the process, the contents listener over the real cache, the global context and its password prompt.
#include "Control/TLControl.h"
#include "Interface/Main/TModelSecuritySink.h"
#include "Main/TGlobalContentsListener.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Main/MainLibrarySupport.h"

using namespace tomelo::test;
using Texts = std::vector<std::string>;

namespace {

// The servers are registered in the constructor, so they are in place before the SetUp of a
// derived fixture such as Listener and before any test body. The network test depends on this, as
// the network object is made through the registry.
class Services : public LibraryStart {
 protected:
  Services() { registerServers(); }
};

TEST_F(Services, TheNetworkIsMadeOnceThroughTheRegistryAndCarriesTheProductToken) {
  ASSERT_TRUE(TGlobals::initNetwork()) << boxTexts();
  INetworkInit* made = TGlobals::networkInit();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(TGlobals::internetStatus(), nullptr);
  EXPECT_TRUE(TGlobals::initNetwork());
  EXPECT_EQ(TGlobals::networkInit(), made) << "a second call makes nothing";
  CComBSTR token;
  ASSERT_EQ(TGlobals::internetStatus()->get_ProductToken(&token), S_OK);
  // The token arrives as UTF-16 with its own length, so it is converted to UTF-8 before it is
  // compared with the narrow literal.
  EXPECT_EQ(tomelo::com::toUtf8(std::u16string_view(token.m_str, token.Length())), "Tomelo-2.0FR");
  TGlobals::exitNetwork();
  EXPECT_EQ(TGlobals::networkInit(), nullptr);
  EXPECT_EQ(TGlobals::internetStatus(), nullptr);
  // A second exit finds both pointers already null and must simply return.
  TGlobals::exitNetwork();
}

// Whether each cache holds an entry for the URL.
std::pair<bool, bool> cached(const std::string& url) {
  CComBSTR address(url.c_str());
  bool found[2] = {false, false};
  int i = 0;
  // The order of the names fixes the order of the pair: first Network, then Filter. The index also
  // advances when a cache cannot be opened, so such a cache counts as not holding the URL and the
  // other answer stays in its own slot.
  for (LPCWSTR name : {u"Network", u"Filter"}) {
    IPelinorCache* cache = nullptr;
    if (SUCCEEDED(GetCache(name, &cache)) && cache) {
      IPelinorCacheEntry* entry = nullptr;
      // A success code alone does not count as a hit; the entry has to be non-null as well.
      found[i] = SUCCEEDED(cache->GetEntry(address, &entry, 0)) && entry;
      if (entry) entry->Release();
      cache->Release();
    }
    ++i;
  }
  return {found[0], found[1]};
}

// Puts a committed entry for the URL into both caches. The ASSERT macros return from this helper
// only, not from the calling test, so a failure here does not stop the caller by itself.
void cache(const std::string& url) {
  CComBSTR address(url.c_str());
  for (LPCWSTR name : {u"Network", u"Filter"}) {
    IPelinorCache* c = nullptr;
    ASSERT_EQ(GetCache(name, &c), S_OK);
    IPelinorCacheEntry* entry = nullptr;
    ASSERT_EQ(c->CreateEntry(address, &entry), S_OK);
    ASSERT_EQ(entry->Commit(), S_OK);
    entry->Release();
    c->Release();
  }
}

class Listener : public Services {
 protected:
  void SetUp() override {
    newLibrary();
    ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
  }
  // The reference is dropped here rather than by the member's destructor, which would run only
  // after TearDown is over.
  void TearDown() override { bag.Release(); }

  // A page of a new content for the URL, the content kept in the bag while the page shows it.
  TModelPtr<TPageModel> pageFor(const std::string& url) {
    TModelPtr<TPageModel> p;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &p, true));
    TModelPtr<TContentModel> content;
    // The local pointer ends with this function, so after the return it is the page that keeps the
    // content in use.
    content.Attach(bag->getContentForUrl(url.c_str()));
    p->setContent(content, false);
    return p;
  }
  TModelPtr<TContentsBagModel> bag;
};

TEST_F(Listener, AContentLeavingTheBagLeavesBothCachesAndAnAddedOneLeavesThem) {
  TGlobals::initGlobalListeners();
  TGlobals::initGlobalListeners();  // no second listener
  TModelPtr<TPageModel> p = pageFor("http://example.test/a.html");
  TModelPtr<TContentModel> content;
  content.Attach(p->getContent());
  // Copied into a string of its own, because the address is still needed for the lookups after the
  // content has been let go.
  const std::string url(content->getUrl());  // the content's own version of the address
  cache(url);
  // The starting point has to be checked: caches that never held the entry would also give false
  // and false after the removal.
  ASSERT_EQ(cached(url), std::make_pair(true, true));

  // Only the removal event counts: another event of the bag names no content.
  TPropertyChangeEvent other(bag, TContentsBagModel::T_ADD_CONTENT_PROPERTY, nullptr,
                             static_cast<TContentModel*>(content), nullptr, nullptr);
  // The event goes straight to the listener and carries the content whose address is cached, so a
  // listener that dropped entries on just any event about a content would show up here.
  TGlobals::contentsListener()->propertyChange(&other);
  EXPECT_EQ(cached(url), std::make_pair(true, true));

  // The test gives up its own reference first, so that the page is the one to let go last.
  content.Release();
  p->setContent(nullptr, false);  // its last page lets the content go: the bag removes it
  EXPECT_EQ(cached(url), std::make_pair(false, false));

  // Once the listener is gone, removals leave the caches alone: there was one listener only.
  TGlobals::exitGlobalListeners();
  EXPECT_EQ(TGlobals::contentsListener(), nullptr);
  TModelPtr<TPageModel> q = pageFor("http://example.test/b.html");
  TModelPtr<TContentModel> second;
  second.Attach(q->getContent());
  const std::string kept(second->getUrl());
  second.Release();
  cache(kept);
  q->setContent(nullptr, false);
  // A second listener left over from the doubled init call would outlive the single exit and empty
  // both caches here.
  EXPECT_EQ(cached(kept), std::make_pair(true, true));
}

// The context's announcements, in order.
class Recorder : public TPropertyChangeListener {
 public:
  // The name is copied into a string, so the list stays valid after the event is gone.
  void propertyChange(TPropertyChangeEvent* event) override { names.emplace_back(event->getPropertyName()); }
  Texts names;
};

TEST_F(Services, SafeModeResetsTheContextToTheLibraryAndAnnouncesEachChange) {
  newLibrary();
  int safe = 1;
  TContextModel::initGlobalContext();
  // View mode and bookcase get the values that safe mode will set, and they get them before the
  // recorder is added. What it records therefore comes from initGlobalContext alone, and from
  // values that stay the same.
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  TContextModel::gContext->setBookCase(0, false);
  auto* recorder = new Recorder;
  TContextModel::gContext->addPropertyChangeListener(recorder);
  TGlobals::initGlobalContext(&safe);
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kLibraryMode);
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 0);
  TModelPtr<TBookModel> open;
  TContextModel::gContext->getBook(&open);
  EXPECT_FALSE(open);
  // Comparing the whole list fixes the order and the number of the announcements: view mode,
  // bookcase, book, and nothing after them.
  EXPECT_EQ(recorder->names, (Texts{TContextModel::T_CHANGE_VIEW_MODE, TContextModel::T_CHANGE_BOOK_CASE,
                                    TContextModel::T_CHANGE_BOOK}))
      << "fired though nothing changed";
  TContextModel::gContext->removePropertyChangeListener(recorder);
  // The recorder is taken off the context before it is invalidated, so no later announcement can
  // reach it.
  recorder->invalidate();
}

TEST_F(Services, WithoutSafeModeTheContextKeepsWhatTheLibraryHolds) {
  newLibrary();
  tomelo::headless::ClearRecorded();
  // Safe mode is read through the pointer: zero behind a valid pointer means that it is off.
  int safe = 0;
  TGlobals::initGlobalContext(&safe);
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookStandMode) << "as the first content left it";
}

TEST_F(Services, AReadProtectedBookIsAskedForAndNotOpened) {
  newLibrary();
  int safe = 0;
  TGlobals::initGlobalContext(&safe);
  TModelPtr<TBookModel> b;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &b, true));
  TModelPtr<TPropertyObjectModel> security;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &security, true));
  // The protection is a property object with a flag and a password, stored on the book under the
  // security key. It has to be complete before setBook, because that call brings up the prompt.
  security->putBool(TContextModel::kReadProtectedField, true);
  security->putString(TContextModel::kReadPasswordField, "secret");
  b->putProperty(TContextModel::kSecurityProperties, security);
  TContextModel::gContext->setBook(b, false);  // the prompt cancels: no second question, no book
  TModelPtr<TBookModel> open;
  TContextModel::gContext->getBook(&open);
  EXPECT_FALSE(open);
  // The main window's password dialog asked once and was cancelled, as nobody can type here.
  int asked = 0;
  // Other boxes may have been recorded too, so only those with the prompt's text are counted. None
  // would mean that the book was refused without a question, two that the cancel was followed by
  // another one.
  for (const auto& record : tomelo::headless::Recorded())
    if (record.text.find("This book is protected") != std::string::npos) {
      ++asked;
      EXPECT_EQ(record.answer, IDCANCEL);
    }
  EXPECT_EQ(asked, 1);
}

TEST_F(Services, ThePasswordPromptCancelsForABookAndRefusesAnythingElse) {
  newLibrary();
  IModelSecuritySink* prompt = nullptr;
  ASSERT_EQ(TModelSecuritySink::Create(&prompt), S_OK);
  TModelPtr<TBookModel> b = book(TMediaLibraryModel::SURF_BOOK);
  TModelPtr<TPageModel> p = page(TMediaLibraryModel::SURF_BOOK, "searchWeb");
  // A valid address that belongs to no model, so the prompt cannot tell it from a model by a null
  // check.
  int notAModel = 0;
  struct Case {
    const char* what;
    LONG_PTR model;
    bool out;
    // S_FALSE passes SUCCEEDED, so a cancel is told from a given password only by the exact value.
    // The second row uses the same valid book and leaves out just the out pointer, so its E_FAIL
    // comes from that alone.
    HRESULT expected;
  } cases[] = {{"book", tlcontrol::modelHandle(static_cast<TBookModel*>(b)), true, S_FALSE},
               {"no out pointer", tlcontrol::modelHandle(static_cast<TBookModel*>(b)), false, E_FAIL},
               {"page", tlcontrol::modelHandle(static_cast<TPageModel*>(p)), true, E_FAIL},
               {"not a model", reinterpret_cast<LONG_PTR>(&notAModel), true, E_FAIL},
               {"null", 0, true, E_FAIL}};
  for (const Case& c : cases) {
    // Starts as null and must still be null after each row, the cancelled one included, so there
    // is no string to free.
    BSTR answer = nullptr;
    EXPECT_EQ(prompt->PasswordDialog(c.model, c.out ? &answer : nullptr), c.expected) << c.what;
    EXPECT_EQ(answer, nullptr) << c.what;
  }
  prompt->Release();
}

}  // namespace
