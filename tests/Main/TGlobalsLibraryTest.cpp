// The library at start-up: its opening and the messages of its failures, the check, the first content and the refresh of an existing library.
#include <sys/stat.h>

#include "Data/Models/TMediumModel.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/Guid.h"
#include "Control/TLControl.h"
#include "tests/Main/MainLibrarySupport.h"
// After the platform's headers: the system's file-lock names would hide some of theirs.
#include "tests/Data/Utils/DataSession.h"

using namespace tomelo::test;
using Texts = std::vector<std::string>;

namespace {

using Library = LibraryStart;

// The text of the last box shown.
std::string lastBox() {
  const auto boxes = tomelo::headless::Recorded();
  return boxes.empty() ? std::string() : boxes.back().text;
}

// Walks through all that the first content puts into a library: three cases of five shelves, the
// pages of the catalog, surf and preference books, and the properties of the books. It ends by
// making the content a second time to see which parts are repeated.
TEST_F(Library, ANewLibraryGetsItsCasesShelvesSystemPagesAndProperties) {
  newLibrary();
  TModelPtr<TMediaLibraryModel> lib = library();
  const Texts caseNames = {"Personal", "Work", "Leisure"};
  const Texts shelfNames[] = {{"Reading", "Family", "Health", "Home", "Notes"},
                              {"Projects", "Clients", "Reference", "Meetings", "Archive"},
                              {"Travel", "Cooking", "Music", "Sports", "Hobbies"}};
  EXPECT_EQ(lib->getContainerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(lib->getContainerAt(i));
    // Stops here when a case is missing, as the next lines would use a null pointer.
    ASSERT_TRUE(bookCase) << i;
    EXPECT_EQ(std::string(bookCase->getName()), caseNames[i]);
    EXPECT_EQ(bookCase->getContainerCount(), 5);
    for (int j = 0; j < 5; ++j) {
      TModelPtr<TGenericContainerModel> shelf;
      shelf.Attach(bookCase->getContainerAt(j));
      ASSERT_TRUE(shelf) << i << "," << j;
      EXPECT_EQ(std::string(shelf->getName()), shelfNames[i][j]);
    }
  }

  // Each page the controller makes for the URL has a content of its own, a version of that URL.
  const auto isNeutralPage = [](const std::string& url) {
    const std::string tail = ")internal://neutral/10015";
    return url.rfind("pelinor:(id=", 0) == 0 && url.size() > tail.size() && url.substr(url.size() - tail.size()) == tail;
  };
  Texts catalog = summaryEntries(TMediaLibraryModel::CATALOG_BOOK);
  ASSERT_FALSE(catalog.empty());
  // Only the last entry is fixed, so the catalog may hold other pages before the trash chapter.
  EXPECT_EQ(catalog.back(), "Trash/trashChapter");
  EXPECT_EQ(behaviourOf(page(TMediaLibraryModel::CATALOG_BOOK, "trashChapter")), 0x101C);

  EXPECT_EQ(summaryEntries(TMediaLibraryModel::SURF_BOOK), (Texts{"Search the Web/searchWeb"}));
  TModelPtr<TPageModel> search = page(TMediaLibraryModel::SURF_BOOK, "searchWeb");
  EXPECT_EQ(behaviourOf(search), 0x101C);
  EXPECT_TRUE(isNeutralPage(urlOf(search))) << urlOf(search);
  TModelPtr<TPropertyObjectModel> network;
  network.Attach(search->getProperty("Network Properties"));
  LONG flags = 0;
  // The pointer is tested first in the same condition, so a missing property object fails the test
  // and is not used.
  ASSERT_TRUE(network && network->getLong("Flags", flags));
  EXPECT_EQ(flags, 3);

  // Each entry reads title, slash, identifier. The order counts too, so this list has to follow
  // when a page is added, moved or renamed.
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::PREFERENCE_BOOK),
            (Texts{"Author/authorPref", "Document folders/documentPathPref", "Page size/stretchPref", "Sounds/soundPref",
                   "Look/lookPref", "Language/languagePref"}));
  // Runs over the program's own table, so a page added there is checked here as well. The expected
  // 0x103C differs from the 0x101C of the search page and the trash chapter by the bit 0x20.
  for (const auto& p : tomelo::main::kPreferencePages) {
    TModelPtr<TPageModel> pref = page(TMediaLibraryModel::PREFERENCE_BOOK, p.identifier);
    EXPECT_EQ(behaviourOf(pref), 0x103C) << p.identifier;
    EXPECT_TRUE(isNeutralPage(urlOf(pref))) << urlOf(pref);
  }

  const std::pair<int, const char*> identities[] = {{TMediaLibraryModel::CATALOG_BOOK, "catalogBook"},
                                                    {TMediaLibraryModel::SURF_BOOK, "surfBook"},
                                                    {TMediaLibraryModel::PREFERENCE_BOOK, "preferencesBook"}};
  for (const auto& [kind, identifier] : identities) {
    TModelPtr<TBookModel> b = book(kind);
    EXPECT_EQ(std::string(b->getIdentifier()), identifier);
    EXPECT_EQ(stringField(b, "Author Properties", "Name"), "Tomelo") << identifier;
    EXPECT_EQ(stringField(b, "Author Properties", "EMail"), "info@tomelo.example") << identifier;
    EXPECT_EQ(stringField(b, "Author Properties", "Photo"), "") << identifier;
  }
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book(TMediaLibraryModel::PREFERENCE_BOOK)->getProperty("Security Properties"));
  bool protectedBook = false;
  ASSERT_TRUE(security) << "every medium is made with its security properties";
  EXPECT_TRUE(security->getBool("ModifyProtected", protectedBook) && protectedBook);
  // No help book is made, and the root check further down still passes without one.
  EXPECT_FALSE(book(TMediaLibraryModel::HELP_BOOK));

  TModelPtr<TContextModel> context;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &context, false));
  EXPECT_EQ(context->getViewMode(), TContextModel::kBookStandMode);
  EXPECT_TRUE(TGlobals::checkLibraryRoot());

  // Again on the same library: no second preference page, another search page and trash chapter.
  ASSERT_TRUE(TGlobals::createFirstContent());
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::PREFERENCE_BOOK).size(), 6u);
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::SURF_BOOK).size(), 2u);
}

// The names reader over a pack whose case list has a hole and names no nested list.
TEST_F(Library, TheNamesReaderFollowsItsRecordAndAPackWithoutNestedListsLeavesTheShelvesUnnamed) {
  // Packs already loaded are released first, so that their names cannot fill the gaps this test
  // needs.
  TGlobals::freeResourceLibraries();
  ASSERT_TRUE(TGlobals::loadResourceLibrary(mainPack("MainFlatNames").c_str(), 1));
  {
    CResInitNamesInfo names("MEDIA_CASE_TITLE");
    ASSERT_NE(names.LoadInfo(), nullptr);
    EXPECT_EQ(std::string(names.getName(0)), "Only case");
    EXPECT_EQ(std::string(names.getName(1)), "") << "a hole";
    EXPECT_EQ(std::string(names.getName(3)), "") << "past the end";
    EXPECT_EQ(names.getSubNames(1), nullptr);
    // The caller owns the nested reader. One is returned for a case that exists even though its
    // list does not, and the absence shows only when LoadInfo gives null. For the hole at index 1
    // there is no reader at all.
    std::unique_ptr<CResInitNamesInfo> sub(names.getSubNames(0));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->LoadInfo(), nullptr) << "no such list";
    EXPECT_EQ(std::string(sub->getName(0)), "");
    names.FreeInfo();
    EXPECT_EQ(std::string(names.getName(0)), "");
    CResInitNamesInfo missing("NO_SUCH_NAMES");
    EXPECT_EQ(missing.LoadInfo(), nullptr);
  }
  // The controllers have to be registered before the first content is made, because its pages come
  // from them. This test takes the steps one by one, since it needs its own pack in place.
  ASSERT_EQ(tomelo::com::registerServerModule(binDir() + "/TLControl.so", true), S_OK);
  ASSERT_TRUE(TGlobals::initDb());
  ASSERT_TRUE(TGlobals::createFirstContent());
  TModelPtr<TGenericContainerModel> first, second, shelf;
  first.Attach(library()->getContainerAt(0));
  second.Attach(library()->getContainerAt(2));
  // Index 4 is the fifth shelf: it exists although no nested list gives it a name.
  shelf.Attach(first->getContainerAt(4));
  EXPECT_EQ(std::string(first->getName()), "Only case");
  EXPECT_EQ(std::string(second->getName()), "Third case");
  EXPECT_EQ(std::string(shelf->getName()), "");
  // No pack has the author's name: the program's name stands in.
  EXPECT_EQ(stringField(book(TMediaLibraryModel::SURF_BOOK), "Author Properties", "Name"), "Tomelo");
}

// One way to spoil a complete library, with the answer the check must give afterwards.
struct RootDamage {
  const char* name;
  void (*damage)(TMediaLibraryModel* library);
  bool passes;
};

// The test framework finds this function by its name and prints the case's name in place of its
// raw bytes.
void PrintTo(const RootDamage& c, std::ostream* out) { *out << c.name; }
void noDamage(TMediaLibraryModel*) {}
void secondCaseLacksItsFifthShelf(TMediaLibraryModel* library) {
  TModelPtr<TGenericContainerModel> bookCase;
  // Indexes count from 0, so this takes shelf 5 from case 2 and leaves it with 4 shelves. The
  // rebuild tests use the same damage and count on that number.
  bookCase.Attach(library->getContainerAt(1));
  bookCase->removeContainerAt(4);
}
void noFirstCase(TMediaLibraryModel* library) { library->removeContainerAt(0); }
// The book is fetched through its kind but removed from the system shelf, the container that holds
// it.
void noSurfBook(TMediaLibraryModel* library) {
  TModelPtr<TMediumModel> surf;
  surf.Attach(library->getSystemBook(TMediaLibraryModel::SURF_BOOK));
  TModelPtr<TMediaShelfModel> shelf;
  shelf.Attach(library->getSystemShelf());
  shelf->removeMedium(surf, true);
}

class RootCheck : public LibraryStart, public testing::WithParamInterface<RootDamage> {};

// Each case starts from a new complete library, so the damage is the only difference. The
// undamaged case shows that a complete library passes, which gives the three failures their
// meaning.
TEST_P(RootCheck, NeedsEveryCaseShelfAndSystemBookButTheHelpBook) {
  newLibrary();
  GetParam().damage(library());
  EXPECT_EQ(TGlobals::checkLibraryRoot(), GetParam().passes);
}

// The last argument names the tests after their cases. The framework allows only letters, digits
// and underscores in such names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Damages, RootCheck,
                         testing::Values(RootDamage{"Complete", &noDamage, true},
                                         RootDamage{"SecondCaseLacksItsFifthShelf", &secondCaseLacksItsFifthShelf, false},
                                         RootDamage{"NoFirstCase", &noFirstCase, false},
                                         RootDamage{"NoSurfBook", &noSurfBook, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- opening, and the messages of its failures ----

struct OpenCase {
  const char* name;
  E_GLOBALS_INIT_DB_RESULT init;
  E_GLOBALS_CHECK_DB_RESULT check;
  const char* title;  // a part of the fatal box's description; null when the library is usable
  bool created;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }
// The replaced steps are lambdas without captures, so they read the current case from this
// variable. It must be set before initDb calls them.
OpenCase gOpen;
class Opening : public LibraryStart, public testing::WithParamInterface<OpenCase> {};

TEST_P(Opening, TurnsEachResultIntoItsMessageWithTheSplashHiddenFirst) {
  gOpen = GetParam();
  // Preferences come before the language, and both before initDb, whose messages are compared as
  // text.
  TGlobals::initDefaultPreferences();
  ASSERT_TRUE(TGlobals::initLanguage());
  TGlobals::fDatabase.initDB = [] { return gOpen.init; };
  TGlobals::fDatabase.checkDB = [] { return gOpen.check; };
  TGlobals::createSplashScreen();
  // Creating the splash screen leaves records of its own. Clearing them here makes the lists below
  // hold only what initDb did.
  TSplashScreen::ClearRecorded();
  tomelo::headless::ClearRecorded();
  const bool ok = TGlobals::initDb();
  EXPECT_EQ(ok, gOpen.title == nullptr);
  EXPECT_EQ(TGlobals::newLibrary(), gOpen.created);
  if (gOpen.title) {
    EXPECT_NE(lastBox().find(gOpen.title), std::string::npos) << lastBox();
    // The list must hold exactly this one call; 0 is SW_HIDE. The box would otherwise compete with
    // a splash window still on the screen.
    EXPECT_EQ(TSplashScreen::Recorded(), (Texts{"ShowWindow 0"}));
  } else {
    EXPECT_TRUE(tomelo::headless::Recorded().empty());
  }
}

// A case tests one step at a time: a failing initDB is paired with a check that would pass, and a
// failing check with an opening that succeeded. In "CheckOther" the library was created and its
// check then failed, so initDb returns false while newLibrary stays true.
INSTANTIATE_TEST_SUITE_P(
    Results, Opening,
    testing::Values(OpenCase{"Created", E_INIT_DB_CREATED, E_CHECK_DB_OK, nullptr, true},
                    OpenCase{"Opened", E_INIT_DB_OPENED, E_CHECK_DB_OK, nullptr, false},
                    OpenCase{"AlreadyOpen", E_INIT_DB_ALREADY_DONE, E_CHECK_DB_OK, nullptr, false},
                    OpenCase{"InitDbError", E_INIT_DB_DB_ERROR, E_CHECK_DB_OK, "could not be opened or read", false},
                    OpenCase{"InitLocked", E_INIT_DB_LOCKED, E_CHECK_DB_OK, "being used by another program", false},
                    OpenCase{"InitPrepare", E_INIT_DB_PREPARE_FAILED, E_CHECK_DB_OK, "The library database could not be opened.", false},
                    OpenCase{"InitPath", E_INIT_DB_PATH_NOT_FOUND, E_CHECK_DB_OK, "The library database could not be opened.", false},
                    OpenCase{"InitOther", E_INIT_DB_OTHER_ERROR, E_CHECK_DB_OK, "The library database could not be opened.", false},
                    OpenCase{"CheckDbError", E_INIT_DB_OPENED, E_CHECK_DB_DB_ERROR, "could not be opened or read", false},
                    OpenCase{"CheckVersion", E_INIT_DB_OPENED, E_CHECK_DB_OTHER_VERSION, "made by another version", false},
                    OpenCase{"CheckLocked", E_INIT_DB_OPENED, E_CHECK_DB_LOCKED, "being used by another program", false},
                    OpenCase{"CheckOther", E_INIT_DB_CREATED, E_CHECK_DB_OTHER_ERROR, "The library database could not be opened.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Library, ALibraryHeldByAnotherProcessIsReportedAsInUse) {
  languagesAndControllers();
  ASSERT_TRUE(TGlobals::initDb());
  // The test's own hold on the library must be given up first, or the holder could not take the
  // file.
  TGlobalsDB::deinitDB();
  FileHolder holder(libraryPath());
  // Without a real hold the failure expected below would prove nothing.
  ASSERT_TRUE(holder.held());
  // The first initDb created the library and left the flag set; the second attempt starts as one
  // on an existing library.
  TGlobals::setNewLibrary(false);
  EXPECT_FALSE(TGlobals::initDb());
  EXPECT_NE(lastBox().find("being used by another program"), std::string::npos) << lastBox();
}

// ---- the rebuild of a damaged library and the failures of the first content, through whole starts ----

class Rebuild : public LibraryStart {
 protected:
  Rebuild() { registerServers(); }
  // A library as a first start leaves it, then closed, with its second case lacking a shelf when damaged.
  void existingLibrary(bool damaged) {
    int safe = 0;
    ASSERT_TRUE(TGlobals::init(&safe)) << boxTexts();
    // The damage is done while the library is still open, so that it is saved with the rest when
    // exit closes it.
    if (damaged) secondCaseLacksItsFifthShelf(library());
    TGlobals::exit();
    TGlobals::reset();
    // Drops the boxes of the first start, so the messages found later belong to the second.
    tomelo::headless::ClearRecorded();
    CoInitialize(nullptr);  // the end of the first start uninitialised it
  }
  static bool start() {
    int safe = 0;
    return TGlobals::init(&safe);
  }
  // Gives -1 when the case itself is missing, which keeps that apart from a case with no shelves.
  static int shelvesOfSecondCase() {
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(library()->getContainerAt(1));
    return bookCase ? bookCase->getContainerCount() : -1;
  }
};

// The old file is kept under ".bad" and the start goes on with a new library. The second case has
// 5 shelves again where the damaged one had 4, and the six preference pages show that the first
// content was made in the same start.
TEST_F(Rebuild, ADamagedLibraryIsKeptAsBadAndANewOneWithItsFirstContentMadeInTheSameStart) {
  existingLibrary(true);
  EXPECT_TRUE(start()) << boxTexts();
  EXPECT_NE(boxTexts().find("The library database is damaged"), std::string::npos) << boxTexts();
  EXPECT_TRUE(TGlobals::newLibrary());
  EXPECT_TRUE(fileExists(libraryPath() + ".bad"));
  EXPECT_EQ(shelvesOfSecondCase(), 5);
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::PREFERENCE_BOOK).size(), 6u);
}

TEST_F(Rebuild, ALibraryThatCannotBeDestroyedEndsTheStartAsItWas) {
  existingLibrary(true);
  ASSERT_EQ(mkdir((libraryPath() + ".bad.tmp").c_str(), 0700), 0);  // the safety copy cannot be written
  EXPECT_FALSE(start());
  // Both boxes are expected: the damage is reported first, then the failure to replace the
  // library.
  const std::string boxes = boxTexts();
  EXPECT_NE(boxes.find("The library database is damaged"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("could not be replaced"), std::string::npos) << boxes;
  EXPECT_FALSE(fileExists(libraryPath() + ".bad"));
  // Closing and opening again makes the count come from the stored library and not from objects
  // left in memory. The result "opened" also shows that the file was found and not made anew.
  TGlobalsDB::deinitDB();
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  EXPECT_EQ(shelvesOfSecondCase(), 4) << "the damaged library is still there";
}

TEST_F(Rebuild, AFirstContentThatCannotBeMadeDestroysTheNewLibrary) {
  // The chapter controller is known as registered from here, but its class is gone.
  TPreferences("Register\\COM Dll").SetString("TLControl.so", CString((binDir() + "/TLControl.so").c_str()));
  TRegKey classes;
  ASSERT_EQ(classes.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // The recorded path matches the program's folder, so the start takes the server as registered
  // and does not bring the class back. Without that record the registration would restore it and
  // the first content would succeed.
  classes.RecurseDeleteKey(tomelo::com::guidToString(CLSID_TChapterControler).c_str());
  EXPECT_FALSE(start());
  EXPECT_NE(boxTexts().find("first content of the new library could not be made"), std::string::npos) << boxTexts();
  // The half-made library must go, or the next start would open it as an existing one.
  EXPECT_FALSE(fileExists(libraryPath()));
  EXPECT_TRUE(fileExists(libraryPath() + ".bad")) << "its safety copy";
}

// ---- the refresh of an existing library ----

class Refresh : public LibraryStart {
 protected:
  // The pack that gives the system pages other titles, taking the place of the preferred language.
  static void anotherLanguage() { ASSERT_TRUE(TGlobals::loadResourceLibrary(mainPack("MainOtherTitles").c_str(), 2)); }
  // The page must exist, as the pointer is used without a test. The title is copied into a string
  // before the temporary pointer is released.
  static std::string title(int kind, const char* identifier) { return std::string(page(kind, identifier)->getTitle()); }
};

// The first refresh runs in the language the library was made in and must leave the titles alone.
// After the other pack is loaded, the pages of all three books are expected to follow.
TEST_F(Refresh, AnotherLanguageRetitlesTheSystemPagesAndTheSameOneChangesNothing) {
  newLibrary();
  TGlobals::updateLibraryContent();  // same language: titles as they are
  EXPECT_EQ(title(TMediaLibraryModel::PREFERENCE_BOOK, "lookPref"), "Look");
  anotherLanguage();
  TGlobals::updateLibraryContent();
  const std::pair<const char*, const char*> preferences[] = {
      {"authorPref", "Auteur"}, {"lookPref", "Aspect"}, {"languagePref", "Langue"},
      {"stretchPref", "Taille"}, {"soundPref", "Sons"},  {"documentPathPref", "Dossiers"}};
  for (const auto& [identifier, expected] : preferences)
    EXPECT_EQ(title(TMediaLibraryModel::PREFERENCE_BOOK, identifier), expected) << identifier;
  EXPECT_EQ(title(TMediaLibraryModel::SURF_BOOK, "searchWeb"), "Chercher");
  EXPECT_EQ(title(TMediaLibraryModel::CATALOG_BOOK, "trashChapter"), "Corbeille");
}

// The author page's title decides whether the language has changed. It is still current here, so
// the refresh does not look at the later titles, and the outdated one of the sound page stays.
TEST_F(Refresh, ACurrentAuthorPageLeavesAnOutdatedLaterTitleAlone) {
  newLibrary();
  page(TMediaLibraryModel::PREFERENCE_BOOK, "soundPref")->setTitle("Old sounds");
  TGlobals::updateLibraryContent();
  EXPECT_EQ(title(TMediaLibraryModel::PREFERENCE_BOOK, "soundPref"), "Old sounds");
}

TEST_F(Refresh, TheAuthorPagesContentMovesToTheNeutralPageOnceAndTheIndexPageLeavesTheSummary) {
  newLibrary();
  TModelPtr<TBookModel> preferences = book(TMediaLibraryModel::PREFERENCE_BOOK);
  TModelPtr<TPageModel> author = page(TMediaLibraryModel::PREFERENCE_BOOK, "authorPref");
  TModelPtr<TPageModel> look = page(TMediaLibraryModel::PREFERENCE_BOOK, "lookPref");
  TModelPtr<TContentModel> shared;
  shared.Attach(author->getContent());
  // Both pages now share the author page's content, so the refresh has to reach a page it was not
  // called for.
  look->setContent(shared, false);  // two pages of one content
  TModelPtr<TPageModel> index;
  // Builds the index page by hand, since the first content no longer makes one, and adds it as a
  // seventh entry of the summary.
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &index, true));
  index->setIdentifier("indexPref");
  index->setTitle("Index");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(preferences->getSummary());
  summary->addPage(index, true);

  TGlobals::updateLibraryContent();
  // The refreshed URL has no "(id=...)" part, unlike the URLs of the pages in a new library.
  const std::string refreshed = "pelinor:internal://neutral/10015";
  EXPECT_EQ(urlOf(author), refreshed);
  EXPECT_EQ(urlOf(look), refreshed) << "every page of the old content follows";
  // The page can no longer be found through the summary, but the pointer held by the test still
  // reaches it, so its title can be read.
  EXPECT_FALSE(page(TMediaLibraryModel::PREFERENCE_BOOK, "indexPref"));
  EXPECT_EQ(std::string(index->getTitle()), "Index") << "the page itself stays";
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::PREFERENCE_BOOK).size(), 6u);

  // The content already has this URL, so the function reports that it changed nothing. This is
  // what makes the move happen only once.
  EXPECT_FALSE(TGlobals::refreshPageContent(preferences, "authorPref", CString(refreshed.c_str())))
      << "a later start changes nothing";
}

TEST_F(Library, AFailedBackupIsOnlyLoggedAndTheLibraryClosedAllTheSame) {
  languagesAndControllers();
  ASSERT_TRUE(TGlobals::initDb());
  // A directory takes the name of the temporary backup file, so the backup cannot be written
  // there.
  ASSERT_EQ(mkdir((libraryPath() + ".bak.tmp").c_str(), 0700), 0);
  TGlobals::exitDatabaseEngines();
  EXPECT_NE(logText().find("An error occurred during the backup of the database"), std::string::npos);
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
  // The holder can take the file only when the library has let go of it, which shows that the
  // failed backup did not stop the closing.
  EXPECT_TRUE(FileHolder(libraryPath()).held()) << "closed";
}

}  // namespace

namespace {

// An end without any library (a registration switch, a start that failed early) makes none.
TEST_F(Library, AnEndWithoutALibraryNeitherMakesNorBacksUpOne) {
  // Called without any initDb before it. Both files are checked, because a library opened just to
  // be closed would leave one and its backup the other.
  TGlobals::exitDatabaseEngines();
  EXPECT_FALSE(fileExists(libraryPath()));
  EXPECT_FALSE(fileExists(libraryPath() + ".bak"));
}

}  // namespace
