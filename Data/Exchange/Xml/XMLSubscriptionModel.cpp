// XMLSubscriptionModel: the page a subscription refers to.
#include "Data/Exchange/Xml/XMLSubscriptionModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSubscriptionModel.h"

// Carries the page of a subscription as a reference in the "Page" attribute. Export writes that
// reference first and then the attributes of the base. Import resolves it to a page and sets it on
// the subscription; when it resolves to nothing, the subscription keeps the page it had.
// Attributes with another holder are passed to the base.
const CString& XMLSubscriptionModel::holderName() {
  static const CString name(T_SUBSCRIPTION_MODEL_NAME);
  return name;
}

bool XMLSubscriptionModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeReference(context, buffer, "Page", holderName(), static_cast<TSubscriptionModel*>(model)->getPage());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLSubscriptionModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                        CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  if (name != "Page") return;
  if (auto* page = static_cast<TPageModel*>(readReference(context, attribute, T_PAGE_MODEL_NAME)))
    static_cast<TSubscriptionModel*>(model)->setPage(page);
}
