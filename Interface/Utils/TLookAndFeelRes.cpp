// TLookAndFeelRes: the ordered tables of the look's start-up loaders and of their releases.
#include "Interface/Utils/TLookAndFeelRes.h"

#include "Interface/Book/TTabsViewer.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TCoordinates.h"
#include "Os/Utils/TErr.h"
#include "Platform/Win32/Resources.h"

namespace {

// One start-up loader: the record it reads, and the reading (null while its window's issue has not
// brought it: the step is then empty).
struct Loader {
  const char* records;
  bool (*load)(HINSTANCE);
};

const Loader kLoaders[] = {
    {"BOOK_STYLE_NUMBER, BOOK_STYLE_%d", &TBookStyles::init},
    {"CASE_SELECTOR", &TCaseSelector::initResources},
    {"CASE_SELECTOR_VIEW", &TCaseSelectorView::initResources},
    {"COORDINATES", &TCoordinates::init},
    {"CASE_RES", &TCaseView::initResources},
    {"TABS_NUMBER, TAB_%d, TABS_VIEWER", &TTabsViewer::initResources},
    {"SHELF_RES", &TShelfView::initResources},
    {"SYSTEM_SHELF_VIEW", &TSystemShelfView::loadResources},
};

// The selector view's background, and the bar's layout with it.
void exitSelector() {
  TCaseSelectorView::exitResources();
  TCaseSelector::exitResources();
}

// In the order of shut-down: the styles, the system shelf, the tabs, the library manager's statics, the
// shelf view, the case selector view's background, the case view.
void (*const kReleases[])() = {
    &TBookStyles::exit,         &TSystemShelfView::freeResources, &TTabsViewer::exitResources,
    &TLibraryManager::exit,     &TShelfView::exitResources,       &exitSelector,
    &TCaseView::exitResources,
};

}  // namespace

bool TLookAndFeelRes::init(HINSTANCE lookModule) {
  for (const Loader& step : kLoaders)
    if (step.load && !step.load(lookModule)) return false;
  return true;
}

void TLookAndFeelRes::exit() {
  for (auto release : kReleases) release();
  TCoordinates::reset();
}

const BYTE* TLookAndFeelRes::readRecord(HINSTANCE lookModule, LPCSTR name, DWORD needed, DWORD* size) {
  HRSRC found = lookModule ? ::FindResource(lookModule, name, RT_RCDATA) : nullptr;
  HGLOBAL handle = found ? ::LoadResource(lookModule, found) : nullptr;
  const BYTE* data = handle ? static_cast<const BYTE*>(::LockResource(handle)) : nullptr;
  const DWORD length = data ? ::SizeofResource(lookModule, found) : 0;
  if (!data || length < needed) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT | TErr::D_BOX, TErr::G_FAT, TErr::NO_ID,
             "The look pack's record %1 is missing or shorter than %2!d! bytes.", name, int(needed));
    return nullptr;
  }
  if (size) *size = length;
  return data;
}
