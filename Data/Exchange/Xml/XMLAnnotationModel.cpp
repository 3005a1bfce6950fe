// XMLAnnotationModel: an annotation's page, colour and text; on import also the content it goes with.
#include "Data/Exchange/Xml/XMLAnnotationModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TPageModel.h"

// Writes an annotation's own attributes under its holder name and then lets XMLObjectModel add the
// inherited ones. Reading runs the same chain: an attribute with another holder goes up to the
// base reader, and one with this holder is matched by name. An unknown name under this holder is
// ignored.
const CString& XMLAnnotationModel::holderName() {
  static const CString name(T_ANNOTATION_MODEL_NAME);
  return name;
}

bool XMLAnnotationModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* annotation = static_cast<TAnnotationModel*>(model);
  writeReference(context, buffer, "Page", holderName(), annotation->getPage());
  // The colour passes through a signed int: 0xFFFFFFFF is written as -1, and the reader's cast
  // through uint32_t turns -1 back into 0xFFFFFFFF.
  writeInt(buffer, "Color", holderName(), int(annotation->getColor()));
  writeText(buffer, "TextContent", holderName(), annotation->getTextContent());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLAnnotationModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                      CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  auto* annotation = static_cast<TAnnotationModel*>(model);
  int number = 0;
  CString text;
  if (name == "Page") {
    // Read for its own sake: the page attaches its annotations.
    readReference(context, attribute, T_PAGE_MODEL_NAME);
  } else if (name == "Content") {
    // Only the URL is taken from the content, not a link to it. A reference that gives null, or a
    // content with an empty URL, leaves the annotation's URL as it was.
    if (auto* content = static_cast<TContentModel*>(readReference(context, attribute, T_CONTENT_MODEL_NAME))) {
      const CString url = content->getUrl();
      if (!url.IsEmpty()) annotation->setContentUrl(url);
    }
  } else if (name == "Color") {
    if (readLeadingInt(context, attribute, number)) annotation->setColor(DWORD(uint32_t(number)));
  } else if (name == "TextContent") {
    if (readText(context, attribute, text)) annotation->setTextContent(text);
  }
}
