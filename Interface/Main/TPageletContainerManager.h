// TPageletContainerManager: the pool of one open book's pagelet containers, keyed by page, and the choice of a page's pagelet.
#pragma once
#include "Collections/TLockedMap.h"
#include "Interface/Main/TLGui.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Platform/Mfc/CString.h"

class TPageModel;
class TPageletContainerView;

// A page shown again, or in two places at once, reuses its container and loaded pagelet; a container is
// not destroyed while its pagelet is still loading.
class TLGUI_API TPageletContainerManager {
 public:
  TPageletContainerManager();
  virtual ~TPageletContainerManager();
  TPageletContainerManager(const TPageletContainerManager&) = delete;
  TPageletContainerManager& operator=(const TPageletContainerManager&) = delete;

  // The pool's containers are made here: a new one bound to this manager.
  virtual TPageletContainerView* createContainer();

  // Counted from 0; the release to 0 deletes the manager.
  long AddRef();
  long Release();

  // The page's container, made when it has none, its use count raised; null for no page.
  TPageletContainerView* getContainer(TPageModel* page);
  // Gives a container back under its page (the container's own when null): parked while it has a
  // pagelet, destroyed otherwise. False when the container is not the one in use for that page.
  bool releaseContainer(TPageletContainerView* container, TPageModel* page);
  // Destroys the parked containers nobody shows and none is loading; how many.
  int purgeIdleContainers();
  // Destroys every container, loading or not; none outlives this call.
  void destroyAllContainers();
  // Tells every registered callback that the book goes, and lets go of them.
  void releaseCachedObjects();
  // One reference held per page; the callback it replaces is released.
  HRESULT setDestroyCallback(TPageModel* page, IPageletDestroyCallback* callback);

  // The pagelet of a page: its type (its "Pagelet-Type", else by its kind), and the ProgID
  // "Interface\Display" gives that type, else "default".
  HRESULT getPageletProgId(TPageModel* page, CString& progId);
  HRESULT getPageletType(TPageModel* page, CString& type);
  HRESULT lookupProgId(const CString& type, CString& progId);

  // What tests and the pool read.
  TPageletContainerView* inUse(TPageModel* page);
  TPageletContainerView* parked(TPageModel* page);
  int inUseCount() { return m_containers.getCount(); }
  int parkedCount() { return m_idle.getCount(); }
  long getRefCount() const { return m_refCount; }

 private:
  static void* keyOf(TPageModel* page);
  void activateContainer(void* key, TPageletContainerView* container);
  // The page's callback hears OnDestroyPage; unless it answers S_FALSE it is released and forgotten.
  void runDestroyCallback(void* key);
  // The window goes (its object deletes itself); a container that never had one is deleted.
  static void destroyContainer(TPageletContainerView* container);

  long m_refCount = 0;
  TPtrToPtrHashTable m_containers;        // page key -> container in use
  TPtrToPtrHashTable m_idle;              // page key -> parked container
  TPtrToPtrHashTable m_destroyCallbacks;  // page key -> IPageletDestroyCallback, counted
  bool m_destroying = false;
  friend class TPageletContainerManagerHold;
};
