// XMLHighlighterModel: the range of text a highlighter marks, carried when the request takes highlighters.
#include "Data/Exchange/Xml/XMLHighlighterModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TAnnotationModel.h"

// Carries the two ends of a highlighter's range, which are written only if the export options
// include highlighters. The annotation level writes its attributes in both cases, and on import it
// receives what has another holder.
const CString& XMLHighlighterModel::holderName() {
  static const CString name(T_HIGHLIGHTER_MODEL_NAME);
  return name;
}

bool XMLHighlighterModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* highlighter = static_cast<THighlighterModel*>(model);
  // With the option off the object is still written, just without its range; a reader then finds
  // neither attribute and leaves both indexes as the model had them.
  if (optionsOf(context).includeHighlighters) {
    writeInt(buffer, "IndexBegin", holderName(), highlighter->getIndexBegin());
    writeInt(buffer, "IndexEnd", holderName(), highlighter->getIndexEnd());
  }
  return XMLAnnotationModel::writeFields(context, buffer);
}

void XMLHighlighterModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                       CString holder) {
  if (holder != holderName()) return XMLAnnotationModel::readFields10(context, attribute, name, holder);
  auto* highlighter = static_cast<THighlighterModel*>(model);
  int index = 0;
  if (name == "IndexBegin") {
    // The two ends are separate attributes and are set independently; one that does not scan as a
    // number leaves its index unchanged.
    if (readScannedInt(context, attribute, index)) highlighter->setIndexBegin(index);
  } else if (name == "IndexEnd") {
    if (readScannedInt(context, attribute, index)) highlighter->setIndexEnd(index);
  }
}
