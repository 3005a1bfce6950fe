// What the library view tests share: a library of three cases of five shelves, the shipped look loaded, the case
// changes of the global context recorded, and the selection, drag rectangles and look reset afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Control/ControlSession.h"
#include "tests/support/TestHome.h"

namespace modes::test {

// The old and new case of every "Context: ChangeBookCase".
class CaseRecorder : public TPropertyChangeListener {
 public:
  void propertyChange(TPropertyChangeEvent* event) override {
    changes.push_back({*static_cast<TInteger*>(event->getOldValue()), *static_cast<TInteger*>(event->getNewValue())});
  }
  std::vector<std::pair<int, int>> changes;
};

// A memory DC with a white bitmap of that size, compatible with a window's, for reading what a window draws.
struct Canvas {
  Canvas(CWnd* like, int width, int height) {
    CClientDC screen(like);
    dc.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, width, height);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
  }
  CDC dc;
  CBitmap bitmap;
};

// A main frame without a window whose tool-tip control lives in the host.
class TipFrame : public TTavuFrame {
 public:
  explicit TipFrame(CWnd* owner) {
    m_pToolTip = new CToolTipCtrl;
    m_pToolTip->Create(owner, TTS_ALWAYSTIP);
  }
  ~TipFrame() override {
    m_pToolTip->DestroyWindow();
    delete m_pToolTip;
    m_pToolTip = nullptr;
  }
  std::string textOf(CWnd* tool) {
    CString text;
    m_pToolTip->GetText(text, tool);
    return static_cast<LPCSTR>(text);
  }
};

class LibrarySession : public tlcontrol::test::ControlSession {
 protected:
  LibrarySession() {
    EXPECT_TRUE(TLGuiStart());
    look_ = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(look_, nullptr);
    chainIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(look_);
    EXPECT_TRUE(TLookAndFeelRes::init(look_));
    TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library_, false);
    for (int i = 0; i < 3; ++i) {
      TModelPtr<TGenericContainerModel> bookCase = newContainer(T_MEDIA_CASE_MODEL_NAME, library_, i);
      bookCase->setName(CString("Case ") + char('A' + i));
      for (int j = 0; j < 5; ++j) newContainer(T_MEDIA_SHELF_MODEL_NAME, bookCase, j);
    }
    recorder_ = new CaseRecorder;
    TContextModel::gContext->addPropertyChangeListener(recorder_, TContextModel::T_CHANGE_BOOK_CASE);
    tomelo::headless::ClearRecorded();
  }
  ~LibrarySession() override {
    TLibraryManager::emptyBookSelection();
    TLibraryManager::exit();
    TContextModel::gContext->removePropertyChangeListener(recorder_, TContextModel::T_CHANGE_BOOK_CASE);
    recorder_->invalidate();
    library_.Release();
    TLookAndFeelRes::exit();
    TGlobalResource().RemoveLibrary(chainIndex_);
    FreeLibrary(look_);
    tomelo::headless::ClearRecorded();
    TLGuiStop();
  }

  static TModelPtr<TGenericContainerModel> newContainer(const char* kind, TGenericContainerModel* parent, int at) {
    TModelPtr<TGenericContainerModel> child;
    EXPECT_TRUE(TMetaManager::createModelInstance(kind, &child, false));
    TModelPtr<TGenericContainerModel> before;
    before.Attach(parent->addContainer(child, at));
    return child;
  }
  TModelPtr<TMediaCaseModel> caseAt(int i) {
    TModelPtr<TMediaCaseModel> bookCase;
    bookCase.Attach(static_cast<TMediaCaseModel*>(library_->getContainerAt(i)));
    return bookCase;
  }
  TModelPtr<TMediaShelfModel> shelfAt(int i, int j) {
    TModelPtr<TMediaShelfModel> shelf;
    shelf.Attach(static_cast<TMediaShelfModel*>(caseAt(i)->getContainerAt(j)));
    return shelf;
  }
  // A new book of that style, standing nowhere, or at a location on a shelf.
  TModelPtr<TBookModel> book(int style, TMediaContainerModel* shelf = nullptr, float location = 0) {
    TModelPtr<TBookModel> made = newBook("b");
    made->setBookStyle(style, false);
    if (shelf) {
      made->setLocation(location);
      shelf->addMedium(made);
    }
    return made;
  }
  // Fills every shelf of a case with books of style 0 side by side.
  void fillCase(int i) {
    const float width = TLibraryManager::relativeWidth(book(0));
    for (int j = 0; j < 5; ++j)
      for (float at = 0; at + width <= 1.0f; at += width) held_.push_back(book(0, shelfAt(i, j), at));
  }
  std::vector<std::pair<int, int>> caseChanges() {
    auto changes = recorder_->changes;
    recorder_->changes.clear();
    return changes;
  }

  HINSTANCE look_ = nullptr;
  long chainIndex_ = 0;
  TModelPtr<TMediaLibraryModel> library_;
  CaseRecorder* recorder_ = nullptr;
  std::vector<TModelPtr<TBookModel>> held_;
};

}  // namespace modes::test
