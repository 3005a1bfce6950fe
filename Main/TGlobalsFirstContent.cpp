// TGlobals: the first content of a new library: named cases and shelves, the system books' pages and properties.
#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TDBTransaction.h"
#include "Interface/Utils/CResInfo.h"
#include "Main/TGlobals.h"
#include "Main/TGlobalsLibrary.h"
#include "Os/Utils/TException.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/Exceptions.h"
#include "Resources/ProductInfo.h"

using namespace tomelo::main;

namespace {

// Fills a new library: cases and shelves first, then the catalogue, surf and preferences books,
// inside one update transaction that createFirstContent opens. Each book step looks up its system
// book, writes author properties and an identifier, and appends a chapter or pages through a
// controller set on the book's summary. An absent system book is skipped without failing, while a
// controller that cannot be made stops the run with false. The identifiers written here are the
// keys by which the start-up refresh later looks the pages up.
constexpr LONG kSystemPageBehaviour = 0x101C;
// Holds the bits of the system page value plus 0x20: 0x101C | 0x20 = 0x103C.
constexpr LONG kPreferencePageBehaviour = 0x103C;
constexpr char kAuthorProperties[] = "Author Properties";
constexpr char kNetworkProperties[] = "Network Properties";

// A string of the packs, or the fallback when none of them has it.
CString packString(UINT id, LPCSTR fallback) {
  CString text;
  if (!text.LoadString(id) || text.IsEmpty()) text = fallback;
  return text;
}

CString packString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The property object of that name on a model, made and attached when missing; null when it cannot be made.
TModelPtr<TPropertyObjectModel> namedProperty(TObjectModel* model, LPCSTR name) {
  TModelPtr<TPropertyObjectModel> property;
  property.Attach(model->getProperty(name));
  if (property) return property;
  if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &property, true)) return property;
  model->putProperty(name, property);
  return property;
}

// A new container of that kind at a position, or false when none can be made.
bool addContainerAt(TGenericContainerModel* parent, int position, LPCSTR kind, const CString& name, bool named) {
  TModelPtr<TGenericContainerModel> child;
  child.Attach(parent->getContainerAt(position));
  if (child) return true;  // an existing case or shelf keeps its name
  if (!TMetaManager::createModelInstance(kind, &child, false)) return false;
  TModelPtr<TGenericContainerModel> added;
  added.Attach(parent->addContainer(child, position));
  if (named) child->setName(name);
  return true;
}

// Works by position: kCaseCount of 3 and kShelfCount of 5 give 3 cases with 15 shelves in all.
// Places already filled are left alone, so only gaps are made, and the first container that cannot
// be made ends the work with false.
bool makeCasesAndShelves(TMediaLibraryModel* library) {
  CResInitNamesInfo cases(IDR_MEDIA_CASE_TITLE);
  cases.LoadInfo();
  for (int i = 0; i < kCaseCount; ++i) {
    if (!addContainerAt(library, i, T_MEDIA_CASE_MODEL_NAME, cases.getName(i), true)) return false;
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(library->getContainerAt(i));
    if (!bookCase) return false;
    std::unique_ptr<CResInitNamesInfo> shelves(cases.getSubNames(i));
    // Shelves are made even when the case has no list of names or the list does not load; they are
    // then left unnamed.
    const bool named = shelves && shelves->LoadInfo();
    for (int j = 0; j < kShelfCount; ++j)
      if (!addContainerAt(bookCase, j, T_MEDIA_SHELF_MODEL_NAME, named ? shelves->getName(j) : CString(), named))
        return false;
    if (shelves) shelves->FreeInfo();
  }
  cases.FreeInfo();
  return true;
}

// The page a controller added, with its own reference; null when it made none.
TModelPtr<TPageModel> addedPage(IChapterControler* controler, const CString& url) {
  TModelPtr<TPageModel> page;
  CComVariant item(static_cast<LPCSTR>(url));
  LONG_PTR made = 0;
  if (FAILED(controler->Add(item, IChapterControler::APPEND, &made)) || !made) return page;
  // The controller hands the model back as an integer, so the manager checks the pointer before
  // isKindOf is called on it. A model of another kind leaves page null.
  auto* model = reinterpret_cast<TObjectModel*>(made);
  if (TMetaManager::checkModelPointerValidity(model) && model->isKindOf(T_PAGE_MODEL_NAME))
    page = static_cast<TPageModel*>(model);
  model->release();  // the reference the controller handed out
  return page;
}

TModelPtr<TSummaryModel> summaryOf(TBookModel* book) {
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  return summary;
}

// SetChapter is given the book's summary, so what is added through the controller goes there. The
// temporary pointer from summaryOf lives until that call ends. Callers must test the result for
// null.
CComPtr<IChapterControler> chapterControler(TBookModel* book) {
  CComPtr<IChapterControler> controler;
  tlcontrol::createChapterControler(nullptr, &controler);
  if (controler) controler->SetChapter(tlcontrol::modelHandle(static_cast<TChapterModel*>(summaryOf(book))));
  return controler;
}

}  // namespace

// The first step that returns false ends the run. The transaction is a local object, so it spans
// all the steps and is destroyed on every way out, exceptions included. A context that cannot be
// made does not count as a failure.
bool TGlobals::createFirstContent() {
  try {
    TDBManager* manager = TGlobalsDB::getLibraryDBManager();
    if (!manager) return false;
    TDBTransaction transaction(manager, TDBManager::UPDATE_MODE);
    TModelPtr<TMediaLibraryModel> library = libraryModel();
    if (!library) return false;
    if (!makeCasesAndShelves(library)) return false;
    if (!initCatalogBook(library) || !initSurfBook(library) || !initPreferencesBook(library)) return false;
    TModelPtr<TContextModel> context;
    if (TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &context, false))
      context->setViewMode(TContextModel::kBookStandMode, false);
    return true;
  } catch (TException* e) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "The first content failed: %s", (LPCSTR)e->getText());
    delete e;
  } catch (CException* e) {
    e->Delete();
  }
  return false;
}

// Appends a trash chapter without looking for an earlier one, so it expects a book that has none
// yet. The author properties and the identifier are written before the controller is made, so they
// may be set even when this returns false.
bool TGlobals::initCatalogBook(TMediaLibraryModel* library) {
  TModelPtr<TBookModel> book = systemBook(library, TMediaLibraryModel::CATALOG_BOOK);
  if (!book) return true;
  initAuthorProperties(book);
  book->setIdentifier("catalogBook");
  TModelPtr<TSummaryModel> summary = summaryOf(book);
  CComPtr<IChapterControler> controler;
  if (FAILED(tlcontrol::createChapterControler(nullptr, &controler)) || !controler) return false;
  controler->SetChapter(tlcontrol::modelHandle(static_cast<TChapterModel*>(summary)));
  TModelPtr<TChapterModel> trash;
  if (!TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &trash, false)) return true;
  controler->Add(tlcontrol::modelVariant(static_cast<TChapterModel*>(trash)), IChapterControler::APPEND, nullptr);
  trash->setTitle(packString(IDS_TRASH_TITLE));
  trash->setIdentifier(kTrashChapter);
  addBehaviour(trash, kSystemPageBehaviour);
  return true;
}

// The controller is made first, so a false return leaves the book without any change. When the
// page cannot be added, the book keeps its identifier and author properties and the result is
// still true.
bool TGlobals::initSurfBook(TMediaLibraryModel* library) {
  TModelPtr<TBookModel> book = systemBook(library, TMediaLibraryModel::SURF_BOOK);
  if (!book) return true;
  CComPtr<IChapterControler> controler = chapterControler(book);
  if (!controler) return false;
  book->setIdentifier("surfBook");
  initAuthorProperties(book);
  TModelPtr<TPageModel> page = addedPage(controler, neutralPageUrl(kFirstContentPageFormat));
  if (!page) return true;
  page->setTitle(packString(IDS_SEARCH_WEB_TITLE));
  page->setIdentifier(kSearchPage);
  addBehaviour(page, kSystemPageBehaviour);
  if (TModelPtr<TPropertyObjectModel> network = namedProperty(page, kNetworkProperties)) network->putLong("Flags", 3);
  return true;
}

// The six pages share one address and differ in identifier and title. A page that cannot be added
// is passed over and the next ones still follow, without changing the result.
bool TGlobals::initPreferencesBook(TMediaLibraryModel* library) {
  TModelPtr<TBookModel> book = systemBook(library, TMediaLibraryModel::PREFERENCE_BOOK);
  if (!book) return true;
  CComPtr<IChapterControler> controler = chapterControler(book);
  if (!controler) return false;
  initAuthorProperties(book);
  book->setIdentifier("preferencesBook");
  const CString url = neutralPageUrl(kFirstContentPageFormat);
  for (const PreferencePage& page : kPreferencePages) addPreferencePage(book, controler, page.identifier, page.title, url);
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(book->getProperty(TContextModel::kSecurityProperties));
  if (security) security->putBool("ModifyProtected", true);
  return true;
}

// Overwrites what the book already has. Name and mail address fall back to the product's constants
// when the packs lack them, and the photo is emptied.
void TGlobals::initAuthorProperties(TObjectModel* book) {
  TModelPtr<TPropertyObjectModel> author = namedProperty(book, kAuthorProperties);
  if (!author) return;
  author->putString("Name", packString(IDS_AUTHOR_NAME, TOMELO_PRODUCT_NAME));
  author->putString("EMail", packString(IDS_AUTHOR_EMAIL, TOMELO_INFO_MAILBOX));
  author->putString("Photo", CString());
}

// A page that already has the identifier is kept as it is, title included, so a repeated call adds
// no second one. That lookup relies on the identifier set below.
void TGlobals::addPreferencePage(TBookModel* book, IChapterControler* controler, LPCSTR identifier, UINT title,
                                 const CString& url) {
  if (pageOf(book, identifier)) return;
  TModelPtr<TPageModel> page = addedPage(controler, url);
  if (!page) return;
  page->setTitle(packString(title));
  page->setIdentifier(identifier);
  addBehaviour(page, kPreferencePageBehaviour);
}

// Adds bits and never clears one; a value not yet set counts as 0. With 0x0001 present, adding
// 0x103C gives 0x103D. The callers here ignore E_FAIL, so a model without default properties
// simply goes without the flags.
HRESULT TGlobals::addBehaviour(TObjectModel* model, LONG flags) {
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(model->getDefaultProperty(true));
  if (!defaults) return E_FAIL;
  LONG behaviour = 0;
  if (!defaults->getLong("Behaviour", behaviour)) behaviour = 0;
  defaults->putLong("Behaviour", behaviour | flags);
  return S_OK;
}
