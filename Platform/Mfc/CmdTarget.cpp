// CCmdTarget: the search of message maps and the dispatch of commands to their handlers.
#include "Platform/Mfc/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {
constexpr UINT kCommand = 0x0111;
constexpr UINT kNotify = 0x004E;

bool entryMatches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  // A registered message gets its number at run time, so it is read through the pointer at each
  // comparison, not stored in the table.
  const UINT number = e.registered ? *e.registered : e.nMessage;
  if (number != message || e.nCode != code) return false;
  // Both ends belong to the range; an entry for a single command has the same nID and nLastID.
  return id >= e.nID && id <= e.nLastID;
}
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root of the chain: only the terminator, and a null base function that ends the search.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  // The virtual GetMessageMap gives the most derived map, and the first match wins, so a derived
  // entry hides one in a base.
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
  // Plain codes do not have 0x004E in the high word: CN_COMMAND has 0 there and
  // CN_UPDATE_COMMAND_UI has 0xFFFF.
  if (HIWORD(static_cast<DWORD>(nCode)) == kNotify) {
    message = kNotify;
    // Going through short restores the sign lost in the packing: code -2 travels as 0xFFFE and
    // becomes 0xFFFFFFFE again, the value its map entry holds.
    code = static_cast<UINT>(static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD>(nCode)))));
  }
  const AFX_MSGMAP_ENTRY* e = target->FindMessageEntry(message, code, nID);
  if (!e) return FALSE;
  // The caller only asks who would handle the command, so the thunk is not run.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = target;
    pHandlerInfo->pEntry = e;
    return TRUE;
  }
  // Gives the thunk a place to write a result; for commands it is dropped.
  LRESULT result = 0;
  if (message == kNotify) {
    auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
    // A handler that was found can still give FALSE: its thunk returns false to let the routing go
    // on.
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

// ---- COM support ----

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
  static const AFX_INTERFACEMAP_ENTRY entries[] = {{nullptr, 0}};
  static const AFX_INTERFACEMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const { return GetThisInterfaceMap(); }

LPUNKNOWN CCmdTarget::GetInterfaceHook(const void*) { return nullptr; }

// Adds no reference to what it returns; InternalQueryInterface does that.
LPUNKNOWN CCmdTarget::GetInterface(const void* iid) {
  if (LPUNKNOWN hooked = GetInterfaceHook(iid)) return hooked;
  const IID& wanted = *static_cast<const IID*>(iid);
  const bool unknown = wanted == IID_IUnknown;
  for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_INTERFACEMAP_ENTRY* e = map->pEntry; e->piid; ++e)
      if (unknown || *e->piid == wanted) return reinterpret_cast<LPUNKNOWN>(reinterpret_cast<char*>(this) + e->nOffset);
  }
  return unknown ? static_cast<LPUNKNOWN>(&m_xInnerUnknown) : nullptr;
}

DWORD CCmdTarget::InternalQueryInterface(const void* iid, LPVOID* ppv) {
  if (!ppv) return DWORD(E_POINTER);
  LPUNKNOWN found = GetInterface(iid);
  *ppv = found;
  if (!found) return DWORD(E_NOINTERFACE);
  // Counted through the interface handed out, so that a part can pass the reference to an
  // aggregating object.
  found->AddRef();
  return DWORD(S_OK);
}

DWORD CCmdTarget::InternalAddRef() { return DWORD(++m_dwRef); }

DWORD CCmdTarget::InternalRelease() {
  // A release at zero neither takes the count below zero nor runs OnFinalRelease again.
  if (m_dwRef == 0) return 0;
  // Copied first, because OnFinalRelease may delete the object and m_dwRef could then no longer be
  // read.
  const long left = --m_dwRef;
  if (left == 0) OnFinalRelease();
  return DWORD(left);
}

// The External calls go to the aggregating object when there is one. m_xInnerUnknown uses the
// Internal calls instead, so an outer object holding it is not called back in a circle.
DWORD CCmdTarget::ExternalQueryInterface(const void* iid, LPVOID* ppv) {
  if (m_pOuterUnknown) return DWORD(m_pOuterUnknown->QueryInterface(*static_cast<const IID*>(iid), ppv));
  return InternalQueryInterface(iid, ppv);
}

DWORD CCmdTarget::ExternalAddRef() { return m_pOuterUnknown ? m_pOuterUnknown->AddRef() : InternalAddRef(); }

DWORD CCmdTarget::ExternalRelease() { return m_pOuterUnknown ? m_pOuterUnknown->Release() : InternalRelease(); }

LPUNKNOWN CCmdTarget::GetControllingUnknown() {
  return m_pOuterUnknown ? m_pOuterUnknown : static_cast<LPUNKNOWN>(&m_xInnerUnknown);
}

// Requires an object made with new; a class whose objects live elsewhere has to override this.
void CCmdTarget::OnFinalRelease() { delete this; }
