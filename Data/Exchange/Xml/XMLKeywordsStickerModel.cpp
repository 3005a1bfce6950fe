// XMLKeywordsStickerModel: the keywords a keywords sticker lists.
#include "Data/Exchange/Xml/XMLKeywordsStickerModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TKeywordModel.h"

// Carries a sticker's keywords as a list of references, each keyword being an object of its own in
// the archive. The sticker level handles what has another holder.
const CString& XMLKeywordsStickerModel::holderName() {
  static const CString name(T_KEYWORDS_STICKER_MODEL_NAME);
  return name;
}

bool XMLKeywordsStickerModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  // writeReferences takes over the iterator and deletes it. A keyword shared by several stickers
  // is written once, and later references repeat its id.
  writeReferences(context, buffer, "KeywordsArray", holderName(), static_cast<TKeywordsStickerModel*>(model)->getKeywords());
  return XMLStickerModel::writeFields(context, buffer);
}

void XMLKeywordsStickerModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                           CString holder) {
  if (holder != holderName()) return XMLStickerModel::readFields10(context, attribute, name, holder);
  if (name != "KeywordsArray") return;
  auto* sticker = static_cast<TKeywordsStickerModel*>(model);
  // readReferences passes on only objects of the keyword kind, which the cast relies on; a
  // reference that does not resolve is left out and the others are still added.
  readReferences(context, attribute, T_KEYWORD_MODEL_NAME,
                 [&](TObjectModel* keyword) { sticker->addKeyword(static_cast<TKeywordModel*>(keyword)); });
}
