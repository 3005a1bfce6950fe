// XMLContentModel: a content's URL and MIME type, the pages that show it and the contents above and below it.
#include "Data/Exchange/Xml/XMLContentModel.h"

#include <sys/stat.h>

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TPageModel.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"

// Moves a content between model and document, including the stored data behind its URL when that
// is to travel along. Writing first decides whether the URL is local, because this and the export
// options settle which attributes follow. Both document versions are read by one method, with a
// flag that changes only how URLs are treated.
const CString& XMLContentModel::holderName() {
  static const CString name(T_CONTENT_MODEL_NAME);
  return name;
}

// Two tests: the protocol of the simplified URL is "file" in any letter case, or the text as it
// stands is a path that stat finds. The second depends on the disk at the time of the call, and a
// directory passes it too.
bool XMLContentModel::isLocal(const CString& url) {
  TUrl parsed(url);
  TUrl simple(parsed.simpleUrlString(true));
  if (simple.getProtocol().CompareNoCase("file") == 0) return true;
  struct stat status;
  return !url.IsEmpty() && stat(url, &status) == 0;
}

bool XMLContentModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* content = static_cast<TContentModel*>(model);
  const TExportData& options = optionsOf(context);
  const CString url = content->getUrl();
  writeText(buffer, "Url", holderName(), url);
  // Asked once and kept, as it may touch the disk and both UrlContent and SubContents depend on
  // it.
  const bool local = isLocal(url);
  if (local || options.includeContents) {
    XMLUrlContentObject stored;
    if (stored.initFromUrl(url, context)) {
      openAttribute(buffer, "UrlContent", holderName());
      buffer->appendLine(stored.writtenReference(context), 2);
      closeAttribute(buffer);
    }
  }
  writeText(buffer, "Mime", holderName(), content->getMime());
  // Export type 1 leaves out the references to pages and to the contents above; those to the
  // contents below follow their own condition.
  if (options.exportType != 1) {
    writeReferences(context, buffer, "Pages", holderName(), content->getPages());
    writeReferences(context, buffer, "SuperContents", holderName(), content->getSuperContents());
  }
  if (local || options.includeContents)
    writeReferences(context, buffer, "SubContents", holderName(), content->getSubContents());
  return XMLDispatchNodeRefModel::writeFields(context, buffer);
}

// The flag matters only for Url and UrlContent. Attributes of other holders go to the base class's
// readFields10 for both versions.
void XMLContentModel::read(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder,
                           bool internalForm) {
  if (holder != holderName()) return XMLDispatchNodeRefModel::readFields10(context, attribute, name, holder);
  auto* content = static_cast<TContentModel*>(model);
  CString text;
  if (name == "Url") {
    if (internalForm) {
      CComPtr<IXMLElement> value;
      // In the internal form, an attribute with a URL_VALUE child does not set the URL here.
      if (context->getUtils()->findChildElement(attribute, "URL_VALUE", &value)) return;
    }
    if (!readText(context, attribute, text)) return;
    content->setUrl(internalForm ? TPelinorUrl(text, 0).extendedUrlString(true) : text);
  } else if (name == "UrlContent") {
    TStringArray items;
    if (!readItems(context, attribute, items) || items.GetSize() != 2) return;
    std::unique_ptr<XMLPureObject> stored(context->getPureObject(items.getAt(0), items.getAt(1)));
    if (!stored || stored->getClassName() != "XMLUrlContentObject") return;
    const CString imported = static_cast<XMLUrlContentObject*>(stored.get())->importContent(context);
    // The writer puts Url before UrlContent, so the imported URL replaces the one read earlier. An
    // empty result means there is nothing to use, and the earlier URL stays.
    if (!imported.IsEmpty()) content->setUrl(internalForm ? TPelinorUrl(imported, 0).extendedUrlString(true) : imported);
  } else if (name == "Mime") {
    if (readText(context, attribute, text)) content->setMime(text);
  } else if (name == "Pages") {
    readReferences(context, attribute, T_PAGE_MODEL_NAME,
                   [&](TObjectModel* page) { content->addPage(static_cast<TPageModel*>(page)); });
  } else if (name == "SuperContents") {
    // The link is made from the upper content, so the roles are swapped compared with SubContents.
    // When a document holds both ends of a link, addSubContent can be called twice for the same
    // pair.
    readReferences(context, attribute, T_CONTENT_MODEL_NAME,
                   [&](TObjectModel* super) { static_cast<TContentModel*>(super)->addSubContent(content); });
  } else if (name == "SubContents") {
    readReferences(context, attribute, T_CONTENT_MODEL_NAME,
                   [&](TObjectModel* sub) { content->addSubContent(static_cast<TContentModel*>(sub)); });
  }
}

void XMLContentModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  read(context, attribute, name, holder, true);
}

void XMLContentModel::readFields11(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  read(context, attribute, name, holder, false);
}
