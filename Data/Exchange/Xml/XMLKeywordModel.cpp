// XMLKeywordModel: a keyword's text.
#include "Data/Exchange/Xml/XMLKeywordModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TKeywordModel.h"

// Carries a keyword's text as one encoded item, then leaves the properties to XMLObjectModel,
// which also receives attributes of another holder on import.
const CString& XMLKeywordModel::holderName() {
  static const CString name(T_KEYWORD_MODEL_NAME);
  return name;
}

bool XMLKeywordModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  // writeText encodes the text in base64, so brackets or semicolons in a keyword cannot be
  // mistaken for the item syntax.
  writeText(buffer, "Keyword", holderName(), static_cast<TKeywordModel*>(model)->getKeyword());
  return XMLObjectModel::writeFields(context, buffer);
}

void XMLKeywordModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLObjectModel::readFields10(context, attribute, name, holder);
  CString text;
  // An attribute that lacks exactly one decodable item leaves the keyword unchanged.
  if (name == "Keyword" && readText(context, attribute, text)) static_cast<TKeywordModel*>(model)->setKeyword(text);
}
