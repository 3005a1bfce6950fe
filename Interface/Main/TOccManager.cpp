// TOccManager: containers recorded with their windows, the pagelet site preset for a pagelet container, and redirected events.
#include "Interface/Main/TOccManager.h"

#include "Interface/Main/TPageletContainerView.h"
#include "Interface/Main/TPageletControlSite.h"

// Ties together two calls that arrive apart: CreateContainer records which window a container
// serves and, for a TPageletContainerView, builds its TPageletControlSite; CreateSite later goes
// from container to window to that waiting site. A site leaves m_presetSites when it is handed
// out, so the destructor deletes just those still waiting.
TOccManager::TOccManager() : m_containerWnds(10), m_presetSites(10), m_eventTargets(10) {}

// The sites made in advance belong to containers, which delete them with their controls; one never
// handed out is deleted here.
TOccManager::~TOccManager() {
  POSITION pos = m_presetSites.GetStartPosition();
  while (pos) {
    void* wnd = nullptr;
    void* site = nullptr;
    m_presetSites.GetNextAssoc(pos, wnd, site);
    delete static_cast<COleControlSite*>(site);
  }
}

BOOL TOccManager::OnEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo) {
  void* mapped = nullptr;
  // Only the receiver changes; a null entry counts as no mapping.
  if (m_eventTargets.Lookup(target, mapped) && mapped) target = static_cast<CCmdTarget*>(mapped);
  return COccManager::OnEvent(target, idCtrl, event, handlerInfo);
}

COleControlContainer* TOccManager::CreateContainer(CWnd* wnd) {
  COleControlContainer* container = COccManager::CreateContainer(wnd);
  if (!container) return nullptr;
  m_containerWnds.SetAt(container, wnd);
  if (wnd && wnd->IsKindOf(RUNTIME_CLASS(TPageletContainerView))) {
    void* earlier = nullptr;
    // SetAt would overwrite the window's earlier site, leaving nobody to delete it.
    if (m_presetSites.Lookup(wnd, earlier)) delete static_cast<COleControlSite*>(earlier);
    m_presetSites.SetAt(wnd, new TPageletControlSite(container));
  }
  return container;
}

COleControlSite* TOccManager::CreateSite(COleControlContainer* container) {
  void* wnd = nullptr;
  if (m_containerWnds.Lookup(container, wnd)) {
    void* preset = nullptr;
    if (m_presetSites.Lookup(wnd, preset)) {
      // Taken out before it is returned, or the destructor would delete a site its container now
      // owns.
      m_presetSites.RemoveKey(wnd);
      return static_cast<COleControlSite*>(preset);
    }
  }
  for (INT_PTR i = 0; i < m_siteFactories.GetSize(); ++i) {
    COleControlSite* site = nullptr;
    auto* factory = static_cast<TOleControlSiteFactory*>(m_siteFactories.GetAt(i));
    // A factory has succeeded only with both 0 and a non-null site; otherwise the next is asked.
    if (factory && factory->CreateSite(container, &site) == 0 && site) return site;
  }
  return COccManager::CreateSite(container);
}
