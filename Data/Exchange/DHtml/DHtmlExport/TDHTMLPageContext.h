// TDHTMLPageContext: what the export knows of the page being processed, as the reference rules read it.
#pragma once
#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Mfc/CString.h"

struct TDHTMLPageContext {
  // The page's own address (the internal URL of its content); a file: content lets the
  // resources of its folder be taken from the disk.
  CString contentUrl;
  // Canonical document URL -> Web-book name of each frame document already saved for the page.
  TStringToStringHashTable frameMap;
};
