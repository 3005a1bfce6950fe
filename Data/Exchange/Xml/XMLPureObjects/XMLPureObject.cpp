// XMLPureObject: one object element with a fresh id in the bag of its class, and the walk over its attributes on import.
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"

#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"

// Gives an object the next id of its class, gathers its element in a local buffer and appends that
// to the class's bag file. getClassName names both the bag and the reference, while writeFields
// supplies the body and is extended by derived classes. On import, readAttributes passes the
// attributes to readFields10, where a class takes those it holds and leaves the rest to its base.
// The base versions here end both chains.
int XMLPureObject::writeObject(TXMLExportManager* context) {
  if (!context) return 0;
  try {
    context->reportObjectWritten();
    const CString type = getClassName();
    CFile* bag = context->getBagFile(type);
    const int id = context->nextObjectId(type);
    if (!bag) return 0;
    TExportBuffer buffer;
    CString open;
    open.Format("<PL_OBJECT ID=\"%d\">", id);
    buffer.appendLine(open, 0);
    // Fields may write further objects into the same bag. This element is still in its own buffer
    // then, so the nested ones reach the file whole before it instead of inside it.
    const bool written = writeFields(context, &buffer);
    buffer.appendLine("</PL_OBJECT>", 0);
    buffer.appendNewLine();
    buffer.flush(bag, false);
    return written ? id : 0;
  } catch (CException* e) {
    char text[256] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return 0;
  }
}

bool XMLPureObject::writeFields(TXMLExportManager*, TExportBuffer*) { return true; }

void XMLPureObject::readAttributes(TVersion10XMLImport* context, IXMLElement* element) {
  context->objectRead();
  TXMLImportUtils::forEachAttribute(element, [&](IXMLElement* attribute, const CString& name, const CString& holder) {
    readFields10(context, attribute, name, holder);
  });
}

void XMLPureObject::readFields11(TVersion10XMLImport*, IXMLElement*, CString, CString) {}
void XMLPureObject::readFields10(TVersion10XMLImport*, IXMLElement*, CString, CString) {}

CString XMLPureObject::getClassName() { return "XMLPureObject"; }
bool XMLPureObject::isKindOf(const CString& className) { return className == "XMLPureObject"; }

CString XMLPureObject::writtenReference(TXMLExportManager* context) {
  CString line;
  const CString type = getClassName();
  line.Format("[%s;%d]", (LPCSTR)type, writeObject(context));
  return line;
}
