// CCmdTarget: the search of message maps and the dispatch of commands to their handlers.
#include "Platform/Mfc/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
constexpr UINT kCommand = 0x0111;
constexpr UINT kNotify = 0x004E;

bool entryMatches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  const UINT number = e.registered ? *e.registered : e.nMessage;
  if (number != message || e.nCode != code) return false;
  return id >= e.nID && id <= e.nLastID;
}
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->thunk; ++e)
      if (entryMatches(*e, message, code, id)) return e;
  }
  return nullptr;
}

BOOL AfxDispatchCommand(CCmdTarget* target, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Notifications of WM_NOTIFY come as MAKELONG(code, WM_NOTIFY); their entries keep the code alone.
  UINT message = kCommand;
  UINT code = static_cast<UINT>(nCode);
  if (HIWORD(static_cast<DWORD>(nCode)) == kNotify) {
    message = kNotify;
    code = static_cast<UINT>(static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD>(nCode)))));
  }
  const AFX_MSGMAP_ENTRY* e = target->FindMessageEntry(message, code, nID);
  if (!e) return FALSE;
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = target;
    pHandlerInfo->pEntry = e;
    return TRUE;
  }
  LRESULT result = 0;
  if (message == kNotify) {
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    return e->thunk(target, message, nID, reinterpret_cast<LPARAM>(notify->pNMHDR), notify, notify->pResult) ? TRUE : FALSE;
  }
  return e->thunk(target, message, nID, 0, pExtra, &result) ? TRUE : FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return AfxDispatchCommand(this, nID, nCode, pExtra, pHandlerInfo);
}

void CCmdTarget::BeginWaitCursor() {}
void CCmdTarget::EndWaitCursor() {}
void CCmdTarget::RestoreWaitCursor() {}
