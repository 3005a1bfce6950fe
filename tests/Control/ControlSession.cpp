// The controller tests' fixture.
#include "tests/Control/ControlSession.h"

#include <cstdlib>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TTrash.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Media/Sound.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

namespace tlcontrol::test {

namespace {

// The neutral language pack for the texts, and the sounds.
void loadPacksOnce() {
  // The flag lasts for the whole process, so later fixtures skip the loading. A failed ASSERT
  // returns from this function before the flag is set, and the next fixture tries again. Such an
  // ASSERT needs a void function and can't stand in a constructor, hence the separate helper.
  static bool loaded = false;
  if (loaded) return;
  for (std::string pack : {tomelo::test::binDir() + "/Languages/Neutral.plr",
                           tomelo::test::binDir() + "/../tests/ControlPacks/ControlSounds.plr"}) {
    // Maps the pack for its resources without running code from it. The handle is not freed here,
    // as the resources are read from it later.
    HINSTANCE library = LoadLibraryEx(pack.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr) << pack;
    TGlobalResource().AddLibrary(library);
  }
  loaded = true;
}

}  // namespace

// The order counts: COM is started before the server is registered, and the sounds are cleared
// last, so that soundsAsked begins with an empty record whatever the setup played.
ControlSession::ControlSession() {
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  CoInitialize(nullptr);
  // Repeated for each fixture, as one of the module tests takes the registration away.
  EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLControl.so", true), S_OK);
  loadPacksOnce();
  TContextModel::initGlobalContext();
  tomelo::media::ClearRecordedSounds();
}

// Members would otherwise be released after this body, when the global context and COM are already
// gone. The handles go from the pages up to the book, and those that a test never filled or has
// already released are simply empty.
ControlSession::~ControlSession() {
  p1_.Release(), p2_.Release(), p3_.Release(), p4_.Release(), author_.Release();
  c1_.Release(), c2_.Release();
  summary_.Release();
  book_.Release();
  catalog_.Release();
  TContextModel::exitGlobalContext();
  CoUninitialize();
}

TModelPtr<TPageModel> ControlSession::newPage(const char* title) {
  TModelPtr<TPageModel> page;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
  page->setTitle(title);
  return page;
}

TModelPtr<TChapterModel> ControlSession::newChapter(const char* title) {
  TModelPtr<TChapterModel> chapter;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true));
  chapter->setTitle(title);
  return chapter;
}

// Unlike pages and chapters, a book is labelled through setName, not setTitle.
TModelPtr<TBookModel> ControlSession::newBook(const char* name) {
  TModelPtr<TBookModel> book;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
  book->setName(name);
  return book;
}

// The new book already brings its summary and author page, so these are fetched and not created.
// The chapters join the summary before they get their pages, and the order of the addPage calls
// gives the order in the book.
void ControlSession::buildTwoChapterBook() {
  book_ = newBook("Two chapters");
  summary_.Attach(book_->getSummary());
  author_.Attach(book_->getPageBeforeSummaryAt(1));
  c1_ = newChapter("c1"), c2_ = newChapter("c2");
  p1_ = newPage("p1"), p2_ = newPage("p2"), p3_ = newPage("p3"), p4_ = newPage("p4");
  summary_->addPage(c1_, true);
  summary_->addPage(c2_, true);
  c1_->addPage(p1_, true), c1_->addPage(p2_, true);
  c2_->addPage(p3_, true), c2_->addPage(p4_, true);
}

TModelPtr<TChapterModel> ControlSession::makeTrashChapter() {
  TModelPtr<TMediaLibraryModel> library;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
  TModelPtr<TMediumModel> catalog;
  catalog.Attach(library->getSystemBook(1));
  // The library hands out its system book as a medium, so the cast checks that it really is a book
  // before the summary is asked for.
  auto* book = dynamic_cast<TBookModel*>(static_cast<TMediumModel*>(catalog));
  EXPECT_NE(book, nullptr);
  // Takes a second reference, since the local catalog handle gives up its own on return.
  catalog_ = book;
  TModelPtr<TChapterModel> trash = newChapter("Trash");
  trash->setIdentifier(TTrash::kTrashIdentifier);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  summary->addPage(trash, true);
  return trash;
}

void ControlSession::putOnShelf(TBookModel* book) {
  TModelPtr<TMediaShelfModel> shelf;
  EXPECT_TRUE(TMetaManager::createModelInstance(T_MEDIA_SHELF_MODEL_NAME, &shelf, true));
  shelf->addMedium(book);
}

// Reuses the security properties if the book has them and adds a new set otherwise, so other
// values stay and a second call changes nothing.
void ControlSession::protect(TObjectModel* book) {
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty("Security Properties"));
  if (!security) {
    security.Attach(newPropertyModel());
    book->putProperty("Security Properties", security);
  }
  security->putBool("ModifyProtected", true);
}

// Each call makes a new controller. Null leaves it unbound, which the tests use to try SetChapter
// themselves or to see an edit refused.
CComPtr<IChapterControler> ControlSession::chapterControler(TChapterModel* chapter) {
  CComPtr<IChapterControler> controler;
  EXPECT_EQ(controler.CoCreateInstance(CLSID_TChapterControler), S_OK);
  if (controler && chapter) {
    EXPECT_EQ(controler->SetChapter(modelHandle(chapter)), S_OK);
  }
  return controler;
}

// Also works for the summary, whose entries are the chapters. A page without a list gives an empty
// result. The caller owns the iterator, hence the delete.
std::vector<std::string> ControlSession::titles(TPageModel* chapter) {
  std::vector<std::string> all;
  TModelIterator* pages = chapter->getPages();
  if (!pages) return all;
  while (pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    // The title is copied into a std::string, as entry lets go of its page at the end of each
    // pass.
    all.emplace_back(static_cast<LPCSTR>(static_cast<TPageModel*>(static_cast<TObjectModel*>(entry))->getTitle()));
  }
  delete pages;
  return all;
}

// Only started sounds named by number count: "#100" gives 100, while a lone "#" or a file name is
// skipped. The whole record is then cleared, so a second call in a row returns nothing.
std::vector<int> ControlSession::soundsAsked() {
  std::vector<int> ids;
  for (const tomelo::media::SoundEvent& e : tomelo::media::RecordedSounds())
    if (e.what == "start" && e.name.size() > 1 && e.name[0] == '#') ids.push_back(std::atoi(e.name.c_str() + 1));
  tomelo::media::ClearRecordedSounds();
  return ids;
}

}  // namespace tlcontrol::test
