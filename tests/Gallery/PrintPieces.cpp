// The page setup dialog, and a print job of a chapter made of files: its contents page and a PDF per page.
#include "tests/Gallery/PrintPieces.h"

#include <cstdio>
#include <filesystem>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Utils/CPageSetupDlg.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/PrintDialog.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/support/TestPagelet.h"

namespace {

// Given to the test pagelet as its callback: the page arrives as an integer that holds a
// TPageModel pointer. A page without content gives an empty string.
std::string contentUrl(LONG_PTR page) {
  TModelPtr<TContentModel> content;
  content.Attach(reinterpret_cast<TPageModel*>(page)->getContent());
  return content ? std::string(TUrl(content->getUrl()).simpleUrlString(true)) : std::string();
}

// A new book of the library holding one chapter with a page per file.
TModelPtr<TChapterModel> chapterOfFiles(const std::vector<std::string>& files) {
  TModelPtr<TBookModel> book;
  TModelPtr<TChapterModel> chapter;
  TModelPtr<TContentsBagModel> bag;
  // Without all three models there is nothing to print; the null chapter makes printPiece return
  // 1.
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true) ||
      !TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true) ||
      !TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false))
    return TModelPtr<TChapterModel>();
  book->setName("Printed files");
  chapter->setTitle("Printed files");
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (summary) summary->addPage(chapter, true);
  for (const std::string& file : files) {
    // The URL needs an absolute path: docs/a.htm run from /home becomes /home/docs/a.htm behind
    // the scheme, and its stem gives the title "a".
    const std::filesystem::path path = std::filesystem::absolute(file);
    TModelPtr<TPageModel> page;
    // A file whose page cannot be made is left out, and the others still go into the chapter.
    if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true)) continue;
    page->setTitle(path.stem().string().c_str());
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(("file://" + path.string()).c_str()));
    page->setContent(content, false);
    chapter->addPage(page, true);
  }
  return chapter;
}

}  // namespace

int pageSetupPiece(bool dump) {
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  if (dump)
    tomelo::gui::SetDialogDriver([](HWND shown) {
      // The driver runs while DoModal is waiting: it prints the tree, then sends the cancel that
      // lets DoModal return without a user.
      dumpTree(shown, 0);
      ::SendMessage(shown, WM_COMMAND, IDCANCEL, 0);
    });
  int answer = 0;
  {
    // The block ends the dialog object's life before TLGuiStop.
    CPageSetupDlg dialog;
    answer = int(dialog.DoModal());
  }
  // Reset so that no later dialog is dumped and cancelled by the driver above.
  tomelo::gui::SetDialogDriver(nullptr);
  if (dump) std::printf("answer %d\n", answer);
  TLGuiStop();
  // DoModal answers -1 when the dialog could not be made; OK and Cancel both count as success.
  return answer == -1 ? 1 : 0;
}

// Sets the test pagelet up as the default one, prints a single chapter through it, then undoes
// each setting in turn. Gives 2 without a file, 0 when the engine printed, and 1 otherwise.
int printPiece(const std::vector<std::string>& args, bool dump) {
  if (args.size() < 2) return 2;
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  TOccManager occ;
  AfxEnableControlContainer(&occ);
  tomelo::test::TestPagelet::Register();
  tomelo::test::TestPagelet::nextParts().browser = true;
  tomelo::test::TestPagelet::setUrlOfPage(&contentUrl);
  TPreferences display("Interface\\Display");
  display.SetString("default", tomelo::test::kTestPageletProgId);
  int status = 1;
  {
    // The first argument is skipped and the rest are the files. The block lets the chapter and the
    // owner window go while the GUI is still started.
    TModelPtr<TChapterModel> chapter = chapterOfFiles(std::vector<std::string>(args.begin() + 1, args.end()));
    CWnd owner;
    if (chapter && owner.CreateEx(0, AfxRegisterWndClass(0), "Gallery: print", WS_POPUP | (dump ? 0 : WS_VISIBLE), 0,
                                  0, 200, 100, nullptr, nullptr)) {
      // The owner serves as the program's main window for the length of the job; it lives on the
      // stack, so the pointer is cleared before it is destroyed.
      AfxGetApp()->m_pMainWnd = &owner;
      auto* engine = new CPrintingEngine;
      if (engine->Create(&owner, 1)) {
        // The job is the whole range: the upper bound is 1, and the one step follows once print
        // has returned, whatever its result.
        engine->setUpper(1);
        status = engine->print(chapter, 2) ? 0 : 1;
        engine->step(1);
        // An engine with a window is ended by message; the delete below is for one that never got
        // a window.
        engine->SendMessage(WM_CLOSE);
      } else if (!engine->m_hWnd) {
        delete engine;
      }
      AfxGetApp()->m_pMainWnd = nullptr;
      owner.DestroyWindow();
    }
  }
  const std::string folder = tomelo::gui::CurrentPrintDestination().folder;
  std::error_code ignored;
  // With the error_code a folder that cannot be read gives an empty walk instead of an exception.
  // The extension is the only filter, and the order of the walk is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.path().extension() == ".pdf") std::printf("pdf\t%s\n", entry.path().string().c_str());
  display.Remove("default");
  tomelo::test::TestPagelet::setUrlOfPage(nullptr);
  tomelo::test::TestPagelet::Unregister();
  AfxGetModuleState()->m_pOccManager = nullptr;
  TLGuiStop();
  return status;
}
