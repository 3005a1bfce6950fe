// What the shelf tests share: the library session with the English pack for the shelf's menu, a case of the first
// bookcase in a host window, and the books of a shelf as text lines.
#pragma once
#include <string>
#include <vector>

#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/TCoordinates.h"
#include "Platform/Gui/Menu.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {

class ShelfSession : public LibrarySession {
 protected:
  ShelfSession() {
    english_ = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(english_, nullptr);
    englishIndex_ = TGlobalResource().GetLibraryCount();
    TGlobalResource().AddLibrary(english_);
  }
  ~ShelfSession() override {
    tomelo::gui::SetMenuChooser(nullptr);
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    TContextModel::gContext->setBook(nullptr, false);
    TGlobalResource().RemoveLibrary(englishIndex_);
    FreeLibrary(english_);
  }

  // The case of that index in a host, its shelves built from the models as they are now.
  TCaseView* openCase(int index = 0, int libraryFlag = 1) {
    if (!host_.GetSafeHwnd())
      host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 700, nullptr, nullptr);
    auto* made = new TCaseView(libraryFlag, index);
    made->setModel(caseAt(index));
    made->setLogicalSpace(TCoordinates::gCASE_WIDTH, TCoordinates::gCASE_HEIGHT);
    EXPECT_TRUE(made->Create(nullptr, "TCaseView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 500), &host_, 22028));
    made->createShelves();
    return made;
  }
  static CRect rectIn(CWnd* window, CWnd* parent) {
    CRect r;
    window->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
  }
  // "<name> <left> <right>" in the shelf's units from each book's location, in the shelf's window order.
  static std::vector<std::string> bookLines(TShelfView* shelf) {
    std::vector<std::string> lines;
    for (int i = 0; i < shelf->getBookIconCount(); ++i) {
      TBookModel* book = shelf->getBookIconAt(i)->getModel();
      const int left = shelf->toPixels(book->getLocation());
      lines.push_back(std::string(book->getName()) + " " + std::to_string(left) + " " +
                      std::to_string(left + TShelfView::getBookWidth(book)));
    }
    return lines;
  }
  // A book of that name and style at a location of a shelf (or standing nowhere).
  TModelPtr<TBookModel> named(const char* name, int style, TMediaContainerModel* shelf = nullptr,
                              float location = 0) {
    TModelPtr<TBookModel> made = book(style);
    made->setName(name);
    if (shelf) {
      made->setLocation(location);
      shelf->addMedium(made);
    }
    return made;
  }
  // The names of the selected windows' books, in selection order.
  static std::vector<std::string> selectedNames() {
    std::vector<std::string> names;
    TPtrArray* selection = TLibraryManager::getSelection();
    for (int i = 0; selection && i < selection->getSize(); ++i)
      names.push_back(std::string(static_cast<TBookIcon*>(selection->getAt(i))->getModel()->getName()));
    return names;
  }
  static float at(int pixels) { return TShelfView::getBooksArea().Width() ? float(pixels) / float(TShelfView::getBooksArea().Width()) : 0; }

  CWnd host_;
  HINSTANCE english_ = nullptr;
  long englishIndex_ = 0;
};

}  // namespace modes::test
