// What the controller tests share: a fresh library, the controller server registered, the global context, a book of two chapters and the sounds asked.
#pragma once
#include <string>
#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Platform/Com/AtlBase.h"
#include "tests/Data/Models/ModelSession.h"

namespace tlcontrol::test {

using tldata::test::RecorderHandle;

class ControlSession : public tldata::test::ModelSession {
 protected:
  ControlSession();
  ~ControlSession() override;

  static TModelPtr<TPageModel> newPage(const char* title);
  static TModelPtr<TChapterModel> newChapter(const char* title);
  static TModelPtr<TBookModel> newBook(const char* name);
  // A book whose summary holds "c1" with "p1", "p2" and "c2" with "p3", "p4": its page list
  // is summary, c1, p1, p2, c2, p3, p4; the author page stands before the summary.
  void buildTwoChapterBook();
  // The catalog book's trash chapter, made as the first content of a new library would. The
  // catalog's model is kept (catalog_), as its page list follows its summary only while a
  // model of it lives.
  TModelPtr<TChapterModel> makeTrashChapter();
  // A shelf of the library holding the book.
  void putOnShelf(TBookModel* book);
  // Makes the book's "Security Properties" say it is protected.
  static void protect(TObjectModel* book);

  static CComPtr<IChapterControler> chapterControler(TChapterModel* chapter);
  static std::vector<std::string> titles(TPageModel* chapter);
  // The ids of the sounds started since the last call (or since the fixture began).
  static std::vector<int> soundsAsked();

  TModelPtr<TBookModel> book_, catalog_;
  TModelPtr<TSummaryModel> summary_;
  TModelPtr<TChapterModel> c1_, c2_;
  TModelPtr<TPageModel> p1_, p2_, p3_, p4_, author_;
};

}  // namespace tlcontrol::test
