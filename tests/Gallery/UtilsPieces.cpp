// The small dialogs shown or dumped on the home's library, and a folder imported into a new book and printed as a tree.
#include "tests/Gallery/UtilsPieces.h"

#include <cstdio>
#include <cstdlib>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/CDlgNewDocument.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Utils/TPageUrlDlg.h"
#include "Interface/Utils/TPasswordDlg.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"
#include "Os/Utils/TLCommonStart.h"
#include "Platform/Gui/Dialog.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/SkinPieces.h"
#include "tests/Interface/Utils/BookTree.h"

// Runs small modal dialogs and a folder import on the home's library. onLibrary opens the library
// and starts TLGui, calls the piece, then stops TLGui; inside it the dialog pieces hand their
// dialog to runDialog. The import builds a book instead and prints its tree, and the piece's
// status travels back as the exit code.
void dumpTree(HWND hwnd, int depth);

namespace {

// The dialog run as a user would see it, or with dump its tree printed and the dialog cancelled.
int runDialog(CDialog& dialog, bool dump) {
  if (dump) {
    // Set before DoModal, which returns only after the dialog has ended; the cancel sent here is
    // what ends it.
    tomelo::gui::SetDialogDriver([](HWND shown) {
      dumpTree(shown, 0);
      ::SendMessage(shown, WM_COMMAND, IDCANCEL, 0);
    });
  }
  const INT_PTR answer = dialog.DoModal();
  // Cleared in both modes, so that no later dialog is cancelled by this driver.
  tomelo::gui::SetDialogDriver(nullptr);
  if (dump) std::printf("answer %d\n", int(answer));
  // DoModal gives -1 when the dialog could not be made; a cancelled dialog still counts as
  // success.
  return answer == -1 ? 1 : 0;
}

// The home's library with TLGui started around a piece.
template <class Piece>
int onLibrary(Piece piece) {
  // Declared first, so the library outlives both the piece and TLGuiStop.
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  const int status = piece();
  TLGuiStop();
  return status;
}

}  // namespace

int removeChoicePiece(bool dump) {
  return onLibrary([dump] {
    TRemoveChoiceDlg dialog;
    return runDialog(dialog, dump);
  });
}

int pageUrlPiece(bool dump) {
  return onLibrary([dump] {
    TPageUrlDlg dialog;
    return runDialog(dialog, dump);
  });
}

int passwordPiece(const std::vector<std::string>& args, bool dump) {
  // A missing or non-numeric style gives 0, and the cast keeps 16 bits: 65537 becomes 1.
  const WORD style = WORD(args.size() > 1 ? std::atoi(args[1].c_str()) : 0);
  return onLibrary([dump, style] {
    // A look that cannot be loaded is no error: the dialog runs without it, and freeLook is
    // skipped.
    const bool look = gallery::loadLook();
    TPasswordDlg dialog(style);
    const int status = runDialog(dialog, dump);
    if (look) gallery::freeLook();
    return status;
  });
}

int newDocumentPiece(bool dump) {
  return onLibrary([dump] {
    TLCommonStart();
    CDlgNewDocument dialog;
    const int status = runDialog(dialog, dump);
    TLCommonStop();
    return status;
  });
}

int browseDirPiece(const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  const int depth = args.size() > 2 ? std::atoi(args[2].c_str()) : 0;
  return onLibrary([&] {
    TModelPtr<TBookModel> book;
    if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true)) return 1;
    book->setName("Imported");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    TBrowseDir browse;
    browse.SetMaxDepth(depth);
    browse.Reset();
    const long result = browse.Run(args[1].c_str(), summary, 1, -2);
    std::fputs(tlgui::test::bookTree(summary).c_str(), stdout);
    // Where long has 64 bits a negative result would print sixteen digits; the mask keeps eight,
    // so -2147467259 prints as 0x80004005.
    std::printf("result 0x%08lX\n", static_cast<unsigned long>(result) & 0xFFFFFFFFul);
    return result < 0 ? 1 : 0;
  });
}
