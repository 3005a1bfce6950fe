// The kinds of pages, read from the model's name and its default properties.
#include "Interface/Main/TPageKinds.h"

#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/BookProtection.h"

// Tells pages apart by the model's name and reads texts from default properties. A null page is of
// neither kind, and IsPlainPage tests the name first, so hasSpecialPageBehaviour gets only page
// models.
bool IsPageModel(TPageModel* page) { return page && page->getModelName() == T_PAGE_MODEL_NAME; }

bool IsPlainPage(TPageModel* page) { return IsPageModel(page) && !hasSpecialPageBehaviour(page); }

// Needs a non-null model; missing properties give the empty text.
CString PageStringProperty(TObjectModel* model, LPCSTR field) {
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(model->getDefaultProperty(false));
  CString value;
  if (properties) properties->getString(field, value);
  return value;
}
