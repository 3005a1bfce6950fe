// The tool panel's popup: its window class, placement "Panel", the filter colours of the context and context help.
#include "Interface/System/Panel/CPanelFrame.h"

#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Platform/MfcWin/AfxCmn.h"

IMPLEMENT_DYNCREATE(CPanelFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CPanelFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

CPanelFrame::CPanelFrame() = default;
CPanelFrame::~CPanelFrame() = default;

BOOL CPanelFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = GetPopClassName();
  return CFrameWnd::PreCreateWindow(cs);
}

int CPanelFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  m_pPlacement = new CWindowPlacement("Panel");
  m_pPlacement->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  m_pToolTip = new CToolTipCtrl;
  if (!m_pToolTip->Create(this)) {
    delete m_pToolTip;
    m_pToolTip = nullptr;
  }
  return 0;
}

void CPanelFrame::OnClose() { CFrameWnd::OnClose(); }

void CPanelFrame::OnDestroy() {
  CFrameWnd::OnDestroy();
  deleteHook(m_pPaletteHook);
  deleteHook(m_pPlacement);
  if (m_pToolTip && m_pToolTip->GetSafeHwnd()) m_pToolTip->DestroyWindow();
  delete m_pToolTip;
  m_pToolTip = nullptr;
}

void CPanelFrame::OnContextHelp() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
}

WORD CPanelFrame::GetFilterFromID(int controlId) {
  const char* field = controlId == 40038 ? "Highlighter_Color" : controlId == 40039 ? "Sticker_Color" : nullptr;
  if (!field || !TContextModel::gContext) return 0;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(TContextModel::gContext->getDefaultProperty(false));
  LONG colour = 0;
  if (!defaults || !defaults->getLong(field, colour)) return 0;
  return static_cast<WORD>(colour);
}

void CPanelFrame::ChangeBookSelection(int count) { RecordedSelectionCounts().push_back(count); }

std::vector<int>& CPanelFrame::RecordedSelectionCounts() {
  static std::vector<int> counts;
  return counts;
}
