// XMLMediaContainerModel: the media a container holds.
#include "Data/Exchange/Xml/XMLMediaContainerModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediumModel.h"

// Carries the media of a container as a list of references, then the attributes of the container
// level. On import the holder name decides which of the two levels reads an attribute.
const CString& XMLMediaContainerModel::holderName() {
  static const CString name(T_MEDIA_CONTAINER_MODEL_NAME);
  return name;
}

bool XMLMediaContainerModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  // Writing the list also writes the media themselves, through referenceTo, unless they already
  // have an id. An empty list produces no attribute.
  writeReferences(context, buffer, "MediumArray", holderName(), static_cast<TMediaContainerModel*>(model)->getMediums());
  return XMLGenericContainerModel::writeFields(context, buffer);
}

void XMLMediaContainerModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                          CString holder) {
  if (holder != holderName()) return XMLGenericContainerModel::readFields10(context, attribute, name, holder);
  if (name != "MediumArray") return;
  auto* container = static_cast<TMediaContainerModel*>(model);
  // The media are added in the order of the text. Those that do not resolve, or are of another
  // kind, never reach the lambda, so its cast holds.
  readReferences(context, attribute, T_MEDIUM_MODEL_NAME,
                 [&](TObjectModel* medium) { container->addMedium(static_cast<TMediumModel*>(medium)); });
}
