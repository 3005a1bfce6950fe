// Protection and behaviour tests read through the property objects of the models.
#include "Interface/System/Pagelet/BookProtection.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"

namespace {

// Answers what may be done with a model by reading two property objects: the default one, with the
// behaviour bits and the system-book flag, and the security one, with the modify protection. The
// page tests go through getPageBehaviour, which reads a missing model as no bits set.
// isPageRemovable and isBookModifiable combine the two sources. Nothing is cached, so a change to
// a field shows at the next call.
constexpr char kBehaviourField[] = "Behaviour";
constexpr char kSystemBookField[] = "SystemBook";
constexpr char kSecurityProperties[] = "Security Properties";
constexpr char kModifyProtectedField[] = "ModifyProtected";

bool bitClear(TObjectModel* model, LONG bit) { return (getPageBehaviour(model) & bit) == 0; }

}  // namespace

LONG getPageBehaviour(TObjectModel* model) {
  if (!model) return 0;
  TModelPtr<TPropertyObjectModel> properties;
  // Attach takes over the reference that getDefaultProperty hands out; a plain assignment would
  // add a second one.
  properties.Attach(model->getDefaultProperty(true));
  LONG behaviour = 0;
  if (properties) properties->getLong(kBehaviourField, behaviour);
  return behaviour;
}

HRESULT addPageBehaviour(TObjectModel* model, LONG flags) {
  if (!model) return E_FAIL;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(model->getDefaultProperty(true));
  if (!properties) return E_FAIL;
  LONG behaviour = 0;
  properties->getLong(kBehaviourField, behaviour);
  // The OR keeps the bits already there: 0x4 stored and 0x1000 added gives 0x1004.
  properties->putLong(kBehaviourField, behaviour | flags);
  return S_OK;
}

bool isPageMovable(TObjectModel* model) { return bitClear(model, PAGE_NOT_MOVABLE); }

bool isPageCopyable(TObjectModel* model) { return bitClear(model, PAGE_NOT_COPYABLE); }

bool isPageRemovable(TPageModel* page) {
  // Null gives false here, although the bit test alone would answer true for it.
  if (!page) return false;
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (isModifyProtected(book)) return false;
  return bitClear(page, PAGE_NOT_REMOVABLE);
}

bool isPageStretchable(TObjectModel* model) { return bitClear(model, PAGE_NOT_STRETCHABLE); }

bool hasUserTitle(TObjectModel* model) { return !bitClear(model, PAGE_USER_TITLE); }

bool hasSpecialPageBehaviour(TObjectModel* model) {
  // All four bits must be set: 0x101C is 0x1000, 0x10, 0x8 and 0x4 together, so a page with only
  // 0x1C does not match.
  return (getPageBehaviour(model) & PAGE_SPECIAL_BEHAVIOUR) == PAGE_SPECIAL_BEHAVIOUR;
}

bool isModifyProtected(TObjectModel* model) {
  TModelPtr<TPropertyObjectModel> security;
  if (getSecurityProperties(model, &security) != S_OK) return false;
  bool protectedFlag = false;
  // Protected only when the field exists and is true; getBool failing counts as unprotected.
  return security->getBool(kModifyProtectedField, protectedFlag) && protectedFlag;
}

bool isSystemBook(TObjectModel* model) {
  if (!model) return false;
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(model->getDefaultProperty(true));
  bool system = false;
  return properties && properties->getBool(kSystemBookField, system) && system;
}

bool isBookModifiable(TBookModel* book) { return !isSystemBook(book) && !isModifyProtected(book); }

HRESULT getSecurityProperties(TObjectModel* model, TPropertyObjectModel** out) {
  // Past this check *out is always written, so on E_FAIL the caller finds null there and not an
  // old pointer.
  if (!out) return E_INVALIDARG;
  *out = model ? model->getProperty(kSecurityProperties) : nullptr;
  return *out ? S_OK : E_FAIL;
}
