// TDHTMLPageContext: what the export knows of the page being processed, as the reference rules and the engine read it.
#pragma once
#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Mfc/CString.h"

class TDHTMLExportManager;
class TPageModel;

struct TDHTMLPageContext {
  // The page's own address (the internal URL of its content); a file: content lets the
  // resources of its folder be taken from the disk.
  CString contentUrl;
  // Canonical document URL -> Web-book name of each frame document already saved for the page.
  TStringToStringHashTable frameMap;
  TDHTMLExportManager* manager = nullptr;
  TPageModel* page = nullptr;
  // Set once a document of the page holds a BASE element; from then on BASE addresses are emptied.
  bool baseFound = false;
};
