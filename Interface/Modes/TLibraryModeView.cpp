// The library mode's view: its identifier, title and mode.
#include "Interface/Modes/TLibraryModeView.h"

#include "Data/Models/TContextModel.h"
#include "Interface/Modes/ModeViewTakeOvers.h"

IMPLEMENT_DYNCREATE(TLibraryModeView, TTavuView)

BEGIN_MESSAGE_MAP(TLibraryModeView, TTavuView)
  ON_COMMAND(15802, OnCloseBook)
  ON_COMMAND_RANGE(15812, 15815, OnOpenSystemBookOnTheStand)
END_MESSAGE_MAP()

TLibraryModeView::TLibraryModeView() {
  m_nViewID = 301;
  m_nTitleID = 500;
  m_nViewMode = 1;
}

TLibraryModeView::~TLibraryModeView() = default;

// A system book opens on the book stand.
void TLibraryModeView::OnOpenSystemBookOnTheStand(UINT id) {
  if (TContextModel::gContext) TContextModel::gContext->setViewMode(TContextModel::kBookStandMode, false);
  OnOpenSystemBook(id);
}

// Nothing of the previous view is taken yet: the request is kept.
void TLibraryModeView::takeOverFrom(TTavuView* previous) { RecordTakeOver(this, previous); }
