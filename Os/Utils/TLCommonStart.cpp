// The program-wide objects of TLCommon made at its start and released at its stop, with the give-back of taken-over extensions.
#include "Os/Utils/TLCommonStart.h"

#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TPreferences.h"

namespace {

using Helper = TExtensionToShellNewHelper;

// Each extension is tried once: one the helper cannot give back is taken off the list all the
// same, its registry key left as the helper left it, so the give-back always ends.
void giveBack() {
  if (TStringToPtrHashTable* map = Helper::s_pMapExtToShellNew) {
    TPtrIterator* items = map->createValueIterator();
    while (items->hasMoreElements()) delete static_cast<CShellNewItem*>(items->nextElement());
    delete items;
    delete map;
    Helper::s_pMapExtToShellNew = nullptr;
  }
  CStringList* taken = Helper::s_pTakenOverExtensions;
  if (!taken) return;
  Helper helper;
  while (!taken->IsEmpty()) {
    POSITION last = taken->GetTailPosition();
    CString extension = taken->GetAt(last);
    if (!helper.SwapDefaultClass(Helper::kGiveBack, extension, last)) taken->RemoveAt(last);
  }
}

}  // namespace

void TLCommonStart() {
  if (!Helper::s_pMapExtToShellNew) Helper::s_pMapExtToShellNew = new TStringToPtrHashTable;
  if (!Helper::s_pExaminedExtensions) Helper::s_pExaminedExtensions = new CMapStringToString(10);
  if (!Helper::s_pTakenOverExtensions) Helper::s_pTakenOverExtensions = new CStringList(10);
}

// The error and trace log stays open: reports may still come from static destructors.
void TLCommonStop() {
  giveBack();
  delete Helper::s_pTakenOverExtensions;
  Helper::s_pTakenOverExtensions = nullptr;
  delete Helper::s_pExaminedExtensions;
  Helper::s_pExaminedExtensions = nullptr;
  Helper::s_bScanned = false;
  TBrowserPresence::Release();
  THTMLString::PurgeInternal();
  TPreferences::Purge();
}
