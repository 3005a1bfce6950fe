// XMLStickerModel: a sticker's position and size, carried when the request takes stickers.
#include "Data/Exchange/Xml/XMLStickerModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TAnnotationModel.h"

// Carries a sticker's position and size as four decimal numbers in one "Pos_Size" attribute.
// Export adds it only when the options include stickers, and the annotation base then writes its
// own attributes either way. Import takes the attributes held by the sticker type and passes the
// others to the base. The model is cast without a check, so it must be a sticker.
const CString& XMLStickerModel::holderName() {
  static const CString name(T_STICKER_MODEL_NAME);
  return name;
}

bool XMLStickerModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* sticker = static_cast<TStickerModel*>(model);
  if (optionsOf(context).includeStickers) {
    const TPoint position = sticker->getPosition(), size = sticker->getSize();
    CString items;
    items.Format("%d;%d;%d;%d", position.x, position.y, size.x, size.y);
    writeValue(buffer, "Pos_Size", holderName(), items);
  }
  return XMLAnnotationModel::writeFields(context, buffer);
}

void XMLStickerModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                   CString holder) {
  if (holder != holderName()) return XMLAnnotationModel::readFields10(context, attribute, name, holder);
  if (name != "Pos_Size") return;
  TStringArray items;
  // "10;20;200;150" places the sticker at 10, 20 with a size of 200 by 150. A different number of
  // items changes nothing.
  if (!readItems(context, attribute, items) || items.GetSize() != 4) return;
  auto* sticker = static_cast<TStickerModel*>(model);
  sticker->setPosition(leadingDecimal(items.getAt(0)), leadingDecimal(items.getAt(1)));
  sticker->setSize(leadingDecimal(items.getAt(2)), leadingDecimal(items.getAt(3)));
}
