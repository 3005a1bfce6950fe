// What the utility tests share: the controller session's library with its trash, a book on a shelf as the current book, dialogs driven.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Control/ControlSession.h"

namespace tlgui::test {

class UtilsSession : public tlcontrol::test::ControlSession {
 protected:
  UtilsSession() {
    EXPECT_TRUE(TLGuiStart());
    trash_ = makeTrashChapter();
    buildTwoChapterBook();
    putOnShelf(book_);
    tomelo::headless::ClearRecorded();
  }
  ~UtilsSession() override {
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::headless::ClearRecorded();
    TLibraryManager::emptyBookSelection();
    if (TContextModel::gContext) TContextModel::gContext->setBook(nullptr, true);
    trash_.Release();
    TLGuiStop();
  }

  // In the book mode unless said otherwise.
  void makeCurrent(TBookModel* book, TPageModel* selected, int viewMode = 3) {
    TContextModel::gContext->setViewMode(viewMode, true);
    TContextModel::gContext->setBook(book, true);
    if (book && selected) book->setSelectedPage(selected, true);
  }
  static void markSystemBook(TObjectModel* book) {
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(book->getDefaultProperty(true));
    properties->putBool("SystemBook", true);
  }
  static void setBehaviour(TObjectModel* page, LONG bits) {
    TModelPtr<TPropertyObjectModel> properties;
    properties.Attach(page->getDefaultProperty(true));
    properties->putLong("Behaviour", bits);
  }

  // What a dialog shows of one control: "checked", "disabled" and its text.
  static std::string control(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item) return "missing";
    char text[512] = "";
    ::GetWindowText(item, text, sizeof text);
    std::string out = text;
    if (::SendMessage(item, BM_GETCHECK, 0, 0) == BST_CHECKED) out += " [checked]";
    if (!::IsWindowEnabled(item)) out += " [disabled]";
    return out;
  }

  TModelPtr<TChapterModel> trash_;
};

}  // namespace tlgui::test
