// TDragAndDropAnnotationData: a dragged sticker or keyword annotation, whose address travels in its format.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/DataObject.h"

class COleDataObject;

// The colour hue comes first; what follows belongs to the web-browser pagelet that makes the drag.
class TLGUI_API TDragAndDropAnnotationData {
 public:
  static CLIPFORMAT gStickerFormat;
  static CLIPFORMAT gKeywordFormat;

  explicit TDragAndDropAnnotationData(BYTE hue = 0) : m_hue(hue) {}
  BYTE getHue() const { return m_hue; }

  // The address stored at the start of that format's block; null when it is not offered or too small.
  static TDragAndDropAnnotationData* getSafeDragAndDropAnnotationData(COleDataObject* data, CLIPFORMAT format);

 protected:
  BYTE m_hue;
};
