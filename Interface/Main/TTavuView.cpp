// The plain main view: what the mode views share.
#include "Interface/Main/TTavuView.h"

IMPLEMENT_DYNCREATE(TTavuView, TView)

BEGIN_MESSAGE_MAP(TTavuView, TView)
END_MESSAGE_MAP()

TTavuView::TTavuView() = default;
TTavuView::~TTavuView() = default;

void TTavuView::stickerCommand(WORD) {}
void TTavuView::highlighterCommand(WORD) {}
void TTavuView::takeOverFrom(TTavuView*) {}
void TTavuView::insertOsFiles(TObjectModel*) {}
void TTavuView::insertUrlPage(TObjectModel*) {}

BOOL TTavuView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszName) cs.lpszName = "TTavuView";
  return TView::PreCreateWindow(cs);
}
