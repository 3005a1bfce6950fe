// XMLMediaCaseModel: a case carries a container's attributes and nothing of its own.
#include "Data/Exchange/Xml/XMLMediaCaseModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"

// Lets a case travel as a container: writing goes straight to the container level, and reading
// sends it the attributes that have another holder.
const CString& XMLMediaCaseModel::holderName() {
  static const CString name(T_MEDIA_CASE_MODEL_NAME);
  return name;
}

bool XMLMediaCaseModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  return XMLGenericContainerModel::writeFields(context, buffer);
}

void XMLMediaCaseModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                     CString holder) {
  // An attribute under the case's own holder name is dropped here, since writeFields produces
  // none; passing it up would not help, as the container level compares with its own name.
  if (holder != holderName()) XMLGenericContainerModel::readFields10(context, attribute, name, holder);
}
