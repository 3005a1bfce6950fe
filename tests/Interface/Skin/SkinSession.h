// What the skin tests share: their packs on the resource chain, parents for buttons, and the look state reset
// afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TCoordinates.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace skin::test {

inline std::string packPath(const char* stem) { return tomelo::test::testsDir() + "/skin_packs/" + stem + ".plr"; }

inline HMODULE loadPack(const std::string& path) {
  return LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// A panel page that records the commands of its buttons and the drags it is asked to start.
class RecordingPage : public CPanelView {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back({HIWORD(wParam), LOWORD(wParam), lParam});
    return TRUE;
  }
  void OnBeginButtonDrag(int controlId, HWND) override { drags.push_back(controlId); }
  // Every OLE drag over a button: its id and the data object it carried.
  DROPEFFECT OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD, CPoint) override {
    return record(controlId, data, DROPEFFECT_COPY);
  }
  DROPEFFECT OnPanelDragOver(int controlId, TOleDataObject* data, DWORD, CPoint) override {
    return record(controlId, data, DROPEFFECT_MOVE);
  }
  bool OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT, CPoint) override {
    return record(controlId, data, DROPEFFECT_LINK) == DROPEFFECT_LINK;
  }
  DROPEFFECT record(int controlId, TOleDataObject* data, DROPEFFECT answer) {
    oleDrags.push_back({controlId, data ? data->GetIDataObject(FALSE) : nullptr});
    return answer;
  }
  struct OleDrag {
    int id;
    IDataObject* data;
  };
  std::vector<OleDrag> oleDrags;
  struct Command {
    UINT code;
    UINT id;
    LPARAM from;
  };
  std::vector<Command> commands;
  std::vector<int> drags;
};

// The test pack is on the resource chain while a test runs; the styles, coordinates, chain, clock and
// recorded boxes are as before afterwards.
class SkinPacks {
 public:
  SkinPacks() {
    EXPECT_TRUE(TLGuiStart());
    pack_ = loadPack(packPath("SkinTest"));
    EXPECT_NE(pack_, nullptr);
    chainIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(pack_);
    tomelo::headless::ClearRecorded();
  }
  ~SkinPacks() {
    tomelo::gui::useRealClock();
    TBookStyles::exit();
    TCoordinates::reset();
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    TGlobalResource().RemoveLibrary(chainIndex_);
    FreeLibrary(pack_);
    tomelo::headless::ClearRecorded();
    TLGuiStop();
  }

  // A page of the given client size inside a popup; the page deletes itself with its window.
  RecordingPage* page(int width, int height, UINT id = 77) {
    if (!host_.GetSafeHwnd()) {
      EXPECT_TRUE(
          host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    }
    auto* p = new RecordingPage;
    p->setLogicalSpace(width, height);
    p->setLogicalSize(CSize(width, height));
    p->setLogicalPoint(CPoint(0, 0));
    EXPECT_TRUE(p->Create(nullptr, "page", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &host_, id));
    return p;
  }

  static std::string boxTexts() {
    std::string out;
    for (const auto& r : tomelo::headless::Recorded()) out += r.text + "\n";
    return out;
  }

  HMODULE pack_ = nullptr;
  long chainIndex_ = 0;
  CWnd host_;
};

class SkinSession : public testing::Test, public SkinPacks {};

}  // namespace skin::test
