// XMLObjectModel: writing one object into its bag with its id, the "Properties" attribute, and the walk over an object's attributes.
#include "Data/Exchange/Xml/XMLObjectModel.h"

#include <memory>

#include "Collections/TIterator.h"
#include "Collections/TLockedArray.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"

const CString& XMLObjectModel::holderName() {
  static const CString name(T_OBJECT_MODEL_NAME);
  return name;
}

void XMLObjectModel::openAttribute(TExportBuffer* buffer, const CString& name, const CString& holder) {
  buffer->appendLine("<PL_ATTRIBUTE NAME=\"" + name + "\" HOLDER=\"" + holder + "\">", 1);
}

void XMLObjectModel::closeAttribute(TExportBuffer* buffer) {
  buffer->appendLine("</PL_ATTRIBUTE>", 1);
  buffer->appendNewLine();
}

namespace {

// The share of the request model that its pages have reached.
void reportPage(TXMLExportManager* context, TObjectModel* model) {
  if (!model->isKindOf(T_PAGE_MODEL_NAME)) return;
  if (context->bookPageCount == 0) {
    TBookModel* book = nullptr;
    static_cast<TPageModel*>(model)->getBookPtr(&book);
    if (book) {
      context->bookPageCount = book->getPageCount();
      book->release();
    }
  }
  if (context->bookPageCount && context->modelCount) {
    const float share = float(context->modelNumber) / float(context->modelCount);
    context->getProgressHelper()->setCurrentPercentageForPhase(
        1, share * (float(context->pageNumber) / float(context->bookPageCount)));
    context->reportProgress();
  }
  ++context->pageNumber;
}

}  // namespace

int XMLObjectModel::writeObject(TXMLExportManager* context) {
  bool recorded = false;
  try {
    context->reportObjectWritten();
    TDBObject* object = model->getDBObject();
    if (int known = context->getObjectId(object)) return known;
    reportPage(context, model);
    CFile* bag = context->getBagFile(model);
    const int id = context->nextObjectId(model);
    context->setObjectId(object, id);
    recorded = true;
    if (!bag) {
      context->recordObjectFailure();
      return 0;
    }
    TExportBuffer buffer;
    CString open;
    open.Format("<PL_OBJECT ID=\"%d\">", id);
    buffer.appendLine(open, 0);
    const bool written = writeFields(context, &buffer);
    buffer.appendLine("</PL_OBJECT>", 0);
    buffer.appendNewLine();
    buffer.flush(bag, false);
    return written ? id : 0;
  } catch (CException* e) {
    char text[256] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    if (recorded) context->recordObjectFailure();
    return 0;
  }
}

bool XMLObjectModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  std::unique_ptr<TStringIterator> names(model->getPropertyNames());
  if (!names || !names->hasMoreElements()) return true;
  openAttribute(buffer, "Properties", holderName());
  while (names->hasMoreElements()) {
    const CString name = names->nextElement();
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(model->getProperty(name));
    if (!property) continue;
    std::unique_ptr<XMLObjectModel> serializer(context->getXMLUtils()->createXMLModel(property));
    const int id = serializer ? serializer->writeObject(context) : 0;
    CString encoded;
    TXMLUtils::encodeBase64(name, &encoded);
    CString line;
    line.Format("[%s;%s;%d]", (LPCSTR)encoded, (LPCSTR)property->getModelName(), id);
    buffer->appendLine(line, 2);
  }
  closeAttribute(buffer);
  return true;
}

void XMLObjectModel::readAttributes(TVersion10XMLImport* context, IXMLElement* element) {
  context->objectRead();
  try {
    for (CComPtr<IXMLElement>& child : TXMLImportUtils::children(element)) {
      if (TXMLImportUtils::tagName(child) != "PL_ATTRIBUTE") continue;
      CString name, holder;
      TXMLImportUtils::attributeText(child, "NAME", name);
      TXMLImportUtils::attributeText(child, "HOLDER", holder);
      readFields10(context, child, name, holder);
    }
  } catch (CException* e) {
    e->Delete();
  }
}

void XMLObjectModel::readFields11(TVersion10XMLImport*, IXMLElement*, CString, CString) {}

void XMLObjectModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName() || name != "Properties") return;
  CString text;
  if (!context->getUtils()->getElementText(attribute, text)) return;
  TBracketTokenizer groups(text);
  while (groups.hasMoreTokens()) {
    TStringArray parts;
    TVersion10XMLImport::parseReferenceList(groups.nextToken(), &parts);
    if (parts.GetSize() != 3) continue;
    CString propertyName;
    if (!TXMLUtils::decodeBase64(parts.getAt(0), &propertyName)) continue;
    TObjectModel* resolved = context->getModelObject(parts.getAt(1), parts.getAt(2));
    // Only a property object can stand under a property name.
    if (!resolved || !resolved->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME)) continue;
    auto* imported = static_cast<TPropertyObjectModel*>(resolved);
    TModelPtr<TPropertyObjectModel> existing;
    existing.Attach(model->getProperty(propertyName));
    if (existing && static_cast<TPropertyObjectModel*>(existing) != imported) existing->mergeFieldsFrom(imported);
    else if (!existing) model->putProperty(propertyName, imported);
  }
}
