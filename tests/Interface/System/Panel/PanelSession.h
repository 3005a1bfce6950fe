// What the panel tests share: a library, the main window that makes the panel, the look pack on the resource
// chain, the main window's commands recorded (and not run) on demand, and the recorders reset.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/Main/TGuiApplication.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/System/Panel/CPanelTabView.h"
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CPrintingEngine.h"
#include "tests/Interface/Wizard/WizardRuns.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Media/Sound.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/Control/ControlSession.h"
#include "tests/Interface/Main/MainWindow.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace panel::test {

// Builds the surroundings a panel test needs and takes them down again, so that each test starts
// from the same state. The session replaces the application object, loads the look and sound packs
// and clears the recorders; the test then calls open() to get the main window with its panel and
// view, and may call recordCommands() after that. The remaining helpers read and write the shared
// context or reach the pages and buttons through view_. The application here only gives fixed
// answers.
class PanelApp : public CWinApp, public TGuiApplication {
 public:
  // With a registry key set, MFC keeps the program's settings in the registry and not in an INI
  // file.
  PanelApp() : CWinApp("Tomelo") { SetRegistryKey("Tomelo"); }
  void CloseMainWindow() override {}
  CString GetHelpFilePath() override { return "/help/Tomelo.chm"; }
  CString GetSecondHelpFilePath() override { return "/help/Started.chm"; }
  CString GetPopupHelpPath() override { return CString(); }
  bool IsShiftF1() override { return false; }
  void ClearShiftF1() override {}
};

class PanelSession : public tlcontrol::test::ControlSession {
 protected:
  // The wizards the panel's drops open: cancelled unless a test finishes them.
  wizard::test::WizardRuns runs_;
  PanelSession() {
    // The old application object is destroyed before the new one is built, since MFC expects one
    // CWinApp at a time. The assignment alone would build the new one first.
    app_.reset();
    app_ = std::make_unique<PanelApp>();
    tomelo::test::removeMainWindowPlacements();
    EXPECT_TRUE(TLGuiStart());
    // The program's own formats, which the main program registers at its start.
    TOleDataObject::RegisterClipboardFormatA();
    // The first pack gets this index and the second the one after it; the destructor relies on
    // that.
    chainIndex_ = TGlobalResource().GetLibraryCount();
    for (const char* pack : {"/Skins/HiTech.plr", "/Sounds/Viraraver.plr"}) {
      HMODULE module = LoadLibraryEx((tomelo::test::binDir() + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      // A fatal assertion cannot be used in a constructor, so a pack that fails to load is only
      // reported here.
      EXPECT_NE(module, nullptr) << pack;
      packs_.push_back(module);
      TGlobalResource().AddLibrary(module);
    }
    reset();
  }
  // The order matters: windows go first, then the selection and the library, and only then the
  // packs whose resources they use.
  ~PanelSession() override {
    // Skipped when a test has closed the window itself; the handle is checked too, as frame_ may
    // be set while the window is already gone.
    if (frame_ && ::IsWindow(frameWindow_)) ::SendMessage(frameWindow_, WM_CLOSE, 0, 0);
    tomelo::test::pumpMessages();
    TLibraryManager::emptyBookSelection();
    TLibraryManager::exit();
    // The same index is removed each time, because the next pack moves down into the place just
    // freed.
    for (size_t i = 0; i < packs_.size(); ++i) TGlobalResource().RemoveLibrary(chainIndex_);
    // Freed only after both packs have left the chain, so no lookup can meet an unloaded module.
    for (HMODULE pack : packs_) FreeLibrary(pack);
    reset();
    CPrintingEngine::setAnswerer(nullptr);
    // The context may no longer exist at this point, hence the check.
    if (TContextModel::gContext) TContextModel::gContext->setBook(nullptr, true);
    TLGuiStop();
    tomelo::test::removeMainWindowPlacements();
  }
  static void reset() {
    CPrintingEngine::clearCalls();
    COlePageDoc::Recorded().clear();
    tomelo::media::ClearRecordedSounds();
    tomelo::headless::ClearRecorded();
  }

  // May be called again after a test has closed the window; the pointers are then replaced. A
  // failed assertion ends only this function, and the calling test goes on.
  void open() {
    frame_ = tomelo::test::openMainWindow(*app_);
    ASSERT_NE(frame_, nullptr);
    // Kept apart from frame_, so the window can still be asked about by handle once the object may
    // be gone.
    frameWindow_ = frame_->m_hWnd;
    tomelo::test::pumpMessages();
    panel_ = frame_->GetPanelFrame();
    ASSERT_NE(panel_, nullptr);
    view_ = panel_->GetTabView();
    ASSERT_NE(view_, nullptr);
  }

  // The main window's commands from now on, kept from running.
  void recordCommands() {
    // Needs the handle from open(); before that there is no window to watch.
    log_.watch(frameWindow_, "main");
    log_.onMessage([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (hwnd != frameWindow_ || message != WM_COMMAND) return std::nullopt;
      commands_.push_back({UINT(wParam), lParam});
      // An answer stops the command from reaching the window, while the empty one above lets
      // everything else through.
      return 0;
    });
  }
  struct Command {
    UINT wParam;
    LPARAM lParam;
  };

  static TContextModel* context() { return TContextModel::gContext; }
  static void putContextLong(const char* field, LONG value) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(context()->getDefaultProperty(true));
    // Asked for with true, the property set is used unchecked; contextLong asks with false and has
    // to allow for null.
    defaults->putLong(field, value);
  }
  // Answers false both when there is no property set and when the field cannot be read.
  static bool contextLong(const char* field, LONG& value) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(context()->getDefaultProperty(false));
    return defaults && defaults->getLong(field, value);
  }

  // The caller must hold on to the returned pointer for as long as the test uses the book.
  TModelPtr<TBookModel> makeBook(const char* name) {
    TModelPtr<TBookModel> book;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    book->setName(name);
    return book;
  }
  static void markSystem(TBookModel* book) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(book->getDefaultProperty(true));
    defaults->putBool(TContextModel::kSystemBookField, true);
  }

  CPanelView* page(int i) { return view_->GetPage(i); }
  CPanelView* small() { return view_->GetSmallPage(); }
  CIconView* button(CPanelView* on, int id) {
    // A missing page or button is recorded as a failure and null is returned, so the test is not
    // stopped here.
    CIconView* found = on ? on->GetButton(id) : nullptr;
    EXPECT_NE(found, nullptr) << "button " << id;
    return found;
  }
  // What a button posts when it is clicked.
  static void click(CPanelView* on, CIconView* button, UINT code = BN_CLICKED) {
    // Built like a real button's notification, with the id in the low word, the code in the high
    // word and the button's handle in lParam. It is sent, not queued, so the effect can be checked
    // on return.
    on->SendMessage(WM_COMMAND, MAKEWPARAM(button->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(button->m_hWnd));
  }

  std::vector<HMODULE> packs_;
  long chainIndex_ = 0;
  TTavuFrame* frame_ = nullptr;
  HWND frameWindow_ = nullptr;
  CPanelFrame* panel_ = nullptr;
  CPanelTabView* view_ = nullptr;
  tomelo::test::MessageLog log_;
  std::vector<Command> commands_;
};

}  // namespace panel::test
