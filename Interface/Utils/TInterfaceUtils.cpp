// The delete command of the main view and of the page tools: what may go, the choice asked, one transaction.
#include "Interface/Utils/TInterfaceUtils.h"

#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TTrash.h"
#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TRemoveChoiceDlg.h"

bool TInterfaceUtils::canRemovePage(TPageModel* page) {
  if (!page || TBookUtils::isPageInTrash(page)) return false;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  return book != nullptr;
}

void TInterfaceUtils::deleteToTrash() {
  TModelPtr<TBookModel> book;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
  TModelPtr<TPageModel> page;
  if (book) book->getSelectedPage(&page);
  if (page && !canRemovePage(page)) return;

  TRemoveChoiceDlg dialog;
  if (dialog.DoModal() != IDOK) return;

  // The trash plays the page's or the book's sound for each item it takes.
  {
    TTrash trash;
    TDBTransaction transaction(TGlobalsDB::getLibraryDBManager(), TDBManager::UPDATE_MODE);
    if (!book) {
      // The selection changes while its books leave their shelves: the models are taken first.
      std::vector<TModelPtr<TBookModel>> books;
      if (TPtrArray* selection = TLibraryManager::getSelection()) {
        for (int i = 0; i < selection->getSize(); ++i)
          if (auto* icon = static_cast<TBookIcon*>(selection->getAt(i)); icon && icon->getModel())
            books.emplace_back(icon->getModel());
      }
      for (TBookModel* each : books) trash.putInTrash(each);
    } else if (dialog.getIsPage()) {
      trash.putInTrash(page);
    } else {
      trash.putInTrash(book);
    }
    transaction.commit();
  }
}
