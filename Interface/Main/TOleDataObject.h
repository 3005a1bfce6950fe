// TOleDataObject: the receiving side of a drop or paste, which classifies the data and reads the program's formats.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxOle.h"

class TDragAndDropPageData;

// The kinds of dropped data.
enum eDragAndDropDataType {
  eNewChapter = 0,
  eOnePage = 1,
  eOneChapter = 2,
  eSeveralPages = 3,
  eFiles = 4,
  eUrl = 5,
  eBookSelection = 6,
  eNone = 7,
};

class TLGUI_API TOleDataObject : public COleDataObject {
 public:
  static CLIPFORMAT CF_TOMELO_BOOK;
  static CLIPFORMAT CF_TOMELO_BOOKALIAS;
  static CLIPFORMAT CF_TOMELO_PAGE;
  static CLIPFORMAT CF_TOMELO_URL;
  static CLIPFORMAT CF_TOMELO_NEWCHAPTER;
  static CLIPFORMAT CF_SHELL_LINK_NAME;

  // Registers the six formats of the program in order; at the first refusal it reports the system's
  // reason and stops (the formats before keep their ids), answering false.
  static bool RegisterClipboardFormatA();

  TOleDataObject();
  // Unlocks and releases every medium fetched, then the data object.
  virtual ~TOleDataObject();
  TOleDataObject(const TOleDataObject&) = delete;
  TOleDataObject& operator=(const TOleDataObject&) = delete;

  // Worked out again at every call.
  eDragAndDropDataType GetSubType();
  // Each fetches its format once; null when it is not offered. Valid until this object goes.
  TDragAndDropPageData* GetPageData();
  HDROP GetFileData();
  const char* GetUrlData();

 private:
  // The block of that format, locked and kept in `medium`; null when it is not offered or is smaller than `minimum`.
  void* fetch(CLIPFORMAT format, STGMEDIUM& medium, SIZE_T minimum);

  STGMEDIUM m_pageMedium{};
  STGMEDIUM m_fileMedium{};
  STGMEDIUM m_urlMedium{};
  eDragAndDropDataType m_dataType = eNone;
  TDragAndDropPageData* m_pageData = nullptr;
  HDROP m_fileData = nullptr;
  const char* m_urlData = nullptr;
};

// The formats TLGui registers when it starts ("TBookSelection", the two annotation formats and the
// shell's URL and bookmark formats).
void RegisterTLGuiClipboardFormats();
