// XMLMediumModel: a medium's name and, outside a book export, its place on the shelf.
#include "Data/Exchange/Xml/XMLMediumModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TMediumModel.h"
#include "Platform/Win32/CRuntime.h"

// Carries a medium's name as encoded text and its location as a decimal fraction, the latter
// depending on the export type. What has another holder goes to the dispatch node level.
const CString& XMLMediumModel::holderName() {
  static const CString name(T_MEDIUM_MODEL_NAME);
  return name;
}

bool XMLMediumModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* medium = static_cast<TMediumModel*>(model);
  // The name is written for each export type; the location is missing from type 1, so an import of
  // such an archive leaves the model's location alone.
  writeText(buffer, "Name", holderName(), medium->getName());
  // Books exported as books do not carry their place on a shelf.
  if (optionsOf(context).exportType != 1)
    writeValue(buffer, "Location", holderName(), CString(tomelo::CFormatString("%f", double(medium->getLocation())).c_str()));
  return XMLDispatchNodeRefModel::writeFields(context, buffer);
}

void XMLMediumModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLDispatchNodeRefModel::readFields10(context, attribute, name, holder);
  auto* medium = static_cast<TMediumModel*>(model);
  CString text;
  if (name == "Name") {
    if (readText(context, attribute, text)) medium->setName(text);
  } else if (name == "Location") {
    TStringArray items;
    float location = 0;
    // A location of 2.5 is written as [2.500000] and scanned back as 2.5; "%f" keeps six decimals,
    // so finer differences are lost. More than one item, or one that is not a number, sets
    // nothing.
    if (readItems(context, attribute, items) && items.GetSize() == 1 && tomelo::CScan(items.getAt(0), "%f", &location) == 1)
      medium->setLocation(location);
  }
}
