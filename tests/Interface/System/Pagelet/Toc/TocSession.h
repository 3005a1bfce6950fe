// What the table-of-contents tests share: the controller session's library and book, the look pack, a recording
// book controller, and helpers that read rows and drive the window's messages.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/CTlTreeTocWnd.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Gui/Controls.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/Module.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"
#include "tests/support/TestHome.h"

namespace tlgui::test {

class TocSession : public UtilsSession {
 protected:
  TocSession() {
    TOleDataObject::RegisterClipboardFormatA();
    look_ = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(look_, nullptr);
    TGlobalResource().AddLibrary(look_);
    cookie_ = registerRecordingControler(&recording_);
  }
  ~TocSession() override {
    revokeRecordingControler(cookie_);
    TGlobalResource chain;
    for (long i = chain.GetLibraryCount() - 1; i >= 0; --i)
      if (chain.GetLibraryModule(i) == look_) chain.RemoveLibrary(i);
    FreeLibrary(look_);
  }

  // Runs the posted messages, as the message loop would between events.
  static void pump() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  }
  // Posts a model message with the reference a listener would give.
  static void post(CWnd* wnd, UINT message, TObjectModel* wParam, TObjectModel* lParam) {
    if (wParam) wParam->addRef();
    if (lParam) lParam->addRef();
    wnd->PostMessage(message, reinterpret_cast<WPARAM>(wParam), reinterpret_cast<LPARAM>(lParam));
  }
  // "label | position | mark | overlay" of the model's row; "none" without one.
  static std::string row(CTlTreeTocWnd& wnd, TObjectModel* model) {
    HTREEITEM item = wnd.FindItem(model);
    if (!item) return "none";
    CTlTreeCtrl& tree = wnd.GetTree();
    return std::string(static_cast<LPCSTR>(tree.GetItemLabel(item))) + " | " +
           std::to_string(tree.GetItemValue(item, 1)) + " | " + std::to_string(tree.GetItemValue(item, 2)) + " | " +
           std::to_string(tree.GetItemFlag(item, 2));
  }
  std::string executed(TObjectModel* model) {
    std::string got;
    for (LONG_PTR handle : recording_.executed)
      got += (got.empty() ? "" : " ") + std::string(handle == tlcontrol::modelHandle(model) ? "it" : "other");
    recording_.executed.clear();
    recording_.calls.clear();
    return got;
  }

  // Dropped data: blocks by format, read through a data object as a drop target reads them.
  struct Dropped {
    Dropped() : source(new COleDataSource) { data.Attach(source->GetDataObject(), FALSE); }
    ~Dropped() {
      data.Release();
      source->InternalRelease();
    }
    Dropped& add(CLIPFORMAT format, const std::string& bytes) {
      HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
      ::GlobalUnlock(block);
      source->CacheGlobalData(format, block);
      return *this;
    }
    Dropped& text(const std::string& text) { return add(CF_TEXT, text + '\0'); }
    Dropped& files(const std::vector<std::string>& paths) {
      source->CacheGlobalData(CF_HDROP, tomelo::gui::makeDropFiles(paths, POINT{0, 0}));
      return *this;
    }
    COleDataSource* source;
    COleDataObject data;
  };

  HINSTANCE look_ = nullptr;
  Recording recording_;
  DWORD cookie_ = 0;
};

}  // namespace tlgui::test
