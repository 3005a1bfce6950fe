// XMLChapterModel: the pages a chapter holds, in their order.
#include "Data/Exchange/Xml/XMLChapterModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TChapterModel.h"

// Stores a chapter's pages as a list of references and adds them back one by one on import. The
// rest of a chapter is left to XMLDividerModel, which is called after the own attribute on writing
// and for other holders on reading.
const CString& XMLChapterModel::holderName() {
  static const CString name(T_CHAPTER_MODEL_NAME);
  return name;
}

bool XMLChapterModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  writeReferences(context, buffer, "PageArray", holderName(), static_cast<TChapterModel*>(model)->getPages());
  return XMLDividerModel::writeFields(context, buffer);
}

void XMLChapterModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) {
  if (holder != holderName()) return XMLDividerModel::readFields10(context, attribute, name, holder);
  if (name != "PageArray") return;
  auto* chapter = static_cast<TChapterModel*>(model);
  // The cast in the callback relies on the model name given here: only references read as pages
  // may reach addPage.
  readReferences(context, attribute, T_PAGE_MODEL_NAME,
                 [&](TObjectModel* page) { chapter->addPage(static_cast<TPageModel*>(page), true); });
}
