// TPageletContainerManager: containers in use and parked per page, their purges, the pagelets' destroy callbacks and the pagelet of a page.
#include "Interface/Main/TPageletContainerManager.h"

#include <memory>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Interface/Main/TSystemBooks.h"
#include "Os/Utils/TPreferences.h"

namespace {

// Keeps pagelet containers for reuse, keyed by the page's database object: m_containers holds
// those in use, m_idle those given back. getContainer looks in both before making a new one;
// releaseContainer parks or destroys; purgeIdleContainers and destroyAllContainers empty the maps,
// telling each page's callback. Destroying a container can release this manager, so the methods
// that do it first take a hold.
constexpr char kDisplaySection[] = "Interface\\Display";
constexpr char kPageletTypeField[] = "Pagelet-Type";

}  // namespace

// Keeps the manager alive while it destroys windows, whose containers each release it.
class TPageletContainerManagerHold {
 public:
  explicit TPageletContainerManagerHold(TPageletContainerManager* manager)
      : m_manager(manager->m_destroying ? nullptr : manager) {
    // The count starts at 0, so a manager without any other reference goes 0, 1, 0 and is deleted
    // when the hold ends. Callers need their own reference first.
    if (m_manager) m_manager->AddRef();
  }
  ~TPageletContainerManagerHold() {
    if (m_manager) m_manager->Release();
  }
  TPageletContainerManagerHold(const TPageletContainerManagerHold&) = delete;
  TPageletContainerManagerHold& operator=(const TPageletContainerManagerHold&) = delete;

 private:
  TPageletContainerManager* m_manager;
};

TPageletContainerManager::TPageletContainerManager() = default;

TPageletContainerManager::~TPageletContainerManager() {
  // Set before anything is destroyed: containers that release the manager on their way out must
  // not delete it a second time, and holds become empty.
  m_destroying = true;
  if (!m_idle.isEmpty()) purgeIdleContainers();
  if (!m_containers.isEmpty()) destroyAllContainers();
  // A callback nobody released any more goes with its reference.
  std::unique_ptr<TPtrIterator> callbacks(m_destroyCallbacks.createValueIterator());
  while (callbacks->hasMoreElements()) static_cast<IPageletDestroyCallback*>(callbacks->nextElement())->Release();
}

TPageletContainerView* TPageletContainerManager::createContainer() { return new TPageletContainerView(this); }

long TPageletContainerManager::AddRef() { return ++m_refCount; }

long TPageletContainerManager::Release() {
  const long count = --m_refCount;
  // The count is returned from a local, as the object may be gone after this.
  if (count == 0 && !m_destroying) delete this;
  return count;
}

void* TPageletContainerManager::keyOf(TPageModel* page) { return page ? static_cast<void*>(page->getDBObject()) : nullptr; }

TPageletContainerView* TPageletContainerManager::inUse(TPageModel* page) {
  return static_cast<TPageletContainerView*>(m_containers.get(keyOf(page)));
}

TPageletContainerView* TPageletContainerManager::parked(TPageModel* page) {
  return static_cast<TPageletContainerView*>(m_idle.get(keyOf(page)));
}

TPageletContainerView* TPageletContainerManager::getContainer(TPageModel* page) {
  void* key = keyOf(page);
  if (!key) return nullptr;
  TPageletContainerManagerHold hold(this);
  auto* container = static_cast<TPageletContainerView*>(m_containers.get(key));
  if (!container) {
    container = static_cast<TPageletContainerView*>(m_idle.get(key));
    if (!container) {
      container = createContainer();
      container->setPageModel(page);
    }
    activateContainer(key, container);
  }
  // Raised before the purge, which could otherwise take a container that is in use yet still
  // parked.
  container->incrementUseCount();
  if (!m_idle.isEmpty()) purgeIdleContainers();
  return container;
}

// A container still loading after a failure stays parked as well, so that purges keep skipping it.
void TPageletContainerManager::activateContainer(void* key, TPageletContainerView* container) {
  if (container->isIdle()) {
    container->setIdleState(0);
    m_idle.remove(key);
  }
  m_containers.put(key, container);
}

bool TPageletContainerManager::releaseContainer(TPageletContainerView* container, TPageModel* page) {
  if (!container) return false;
  void* key = keyOf(page ? page : container->getPageModel());
  // A second release of the same container ends here, because the first removed its key.
  if (!key || m_containers.get(key) != container) return false;
  TPageletContainerManagerHold hold(this);
  m_containers.remove(key);
  // Only a container that has a window but is not created gets destroyed; one whose window was
  // never made is parked too. The use count is not asked here: the purge respects it later.
  if (container->isCreated() || !container->m_hWnd) {
    m_idle.put(key, container);
    container->setIdleState(1);
    return true;
  }
  destroyContainer(container);
  // Uses the key read earlier, as the container can no longer be asked for its page.
  runDestroyCallback(key);
  return true;
}

void TPageletContainerManager::destroyContainer(TPageletContainerView* container) {
  if (container->m_hWnd) container->DestroyWindow();
  else delete container;
}

void TPageletContainerManager::runDestroyCallback(void* key) {
  void* found = nullptr;
  if (!m_destroyCallbacks.lookup(key, found) || !found) return;
  auto* callback = static_cast<IPageletDestroyCallback*>(found);
  // S_FALSE keeps the callback registered for the page's next destruction; any other answer, even
  // a failure, ends it.
  if (callback->OnDestroyPage() == S_FALSE) return;
  m_destroyCallbacks.remove(key);
  callback->Release();
}

int TPageletContainerManager::purgeIdleContainers() {
  TPageletContainerManagerHold hold(this);
  int destroyed = 0;
  // Each destruction changes m_idle, so the iterator is dropped and a new one made. With three
  // parked, one of them still used, two passes destroy one each, the third finds nothing, and the
  // result is 2.
  for (bool again = true; again;) {
    again = false;
    std::unique_ptr<TPtrIterator> it(m_idle.createValueIterator());
    while (it->hasMoreElements()) {
      auto* container = static_cast<TPageletContainerView*>(it->nextElement());
      if (container->getUseCount() != 0 || !container->isIdle()) continue;
      void* key = keyOf(container->getPageModel());
      runDestroyCallback(key);
      m_idle.remove(key);
      // A container reactivated while not idle is in both maps; leaving this entry would keep a
      // pointer to a destroyed object.
      if (m_containers.get(key) == container) m_containers.remove(key);
      destroyContainer(container);
      ++destroyed;
      again = true;
      break;
    }
  }
  return destroyed;
}

void TPageletContainerManager::destroyAllContainers() {
  TPageletContainerManagerHold hold(this);
  if (!m_idle.isEmpty()) purgeIdleContainers();
  // The containers in use first, then those parked after a failed load, which no purge takes.
  for (TPtrToPtrHashTable* map : {&m_containers, &m_idle}) {
    for (;;) {
      std::unique_ptr<TPtrIterator> it(map->createValueIterator());
      if (!it->hasMoreElements()) break;
      auto* container = static_cast<TPageletContainerView*>(it->nextElement());
      // Each round must remove the container it took, or the loop would not end; that rests on its
      // page still giving the key it was stored under.
      void* key = keyOf(container->getPageModel());
      container->stopLoading();
      runDestroyCallback(key);
      if (m_containers.get(key) == container) m_containers.remove(key);
      if (m_idle.get(key) == container) m_idle.remove(key);
      destroyContainer(container);
    }
  }
}

void TPageletContainerManager::releaseCachedObjects() {
  std::unique_ptr<TPtrIterator> it(m_destroyCallbacks.createValueIterator());
  while (it->hasMoreElements()) {
    auto* callback = static_cast<IPageletDestroyCallback*>(it->nextElement());
    callback->OnDestroyBook();
    callback->Release();
  }
  // Emptied so that the destructor does not release the same callbacks again.
  m_destroyCallbacks.RemoveAll();
}

HRESULT TPageletContainerManager::setDestroyCallback(TPageModel* page, IPageletDestroyCallback* callback) {
  void* key = keyOf(page);
  if (!key || !callback) return E_FAIL;
  callback->AddRef();
  // The map holds one reference per page. Registering the same callback again takes its count from
  // 1 to 2 and back to 1.
  if (auto* replaced = static_cast<IPageletDestroyCallback*>(m_destroyCallbacks.put(key, callback)); replaced && replaced != callback)
    replaced->Release();
  else if (replaced == callback)
    callback->Release();
  return S_OK;
}

// ---- the pagelet of a page ----

HRESULT TPageletContainerManager::getPageletType(TPageModel* page, CString& type) {
  if (!page) return E_INVALIDARG;
  type = "default";
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(page->getDefaultProperty(true));
  CString own;
  // The page's own type wins over its kind; a page with neither property nor special kind keeps
  // "default".
  if (properties && properties->getString(kPageletTypeField, own)) {
    type = own;
    return S_OK;
  }
  // An index is a kind of chapter too, so it is told apart first.
  if (page->isKindOf(T_INDEX_MODEL_NAME)) {
    TModelPtr<TBookModel> book;
    page->getBookPtr(&book);
    type = book && book == GetSystemBook(1) ? "thesaurus" : "index";
  } else if (page->isKindOf(T_CHAPTER_MODEL_NAME)) {
    type = "chapter";
  }
  return S_OK;
}

HRESULT TPageletContainerManager::lookupProgId(const CString& type, CString& progId) {
  TPreferences display(kDisplaySection);
  // GetString answers 0 on success. A "chapter" without an entry takes the "default" one, and
  // E_FAIL means that is absent too.
  if (display.GetString(type, progId) == 0) return S_OK;
  return display.GetString("default", progId) == 0 ? S_OK : E_FAIL;
}

HRESULT TPageletContainerManager::getPageletProgId(TPageModel* page, CString& progId) {
  CString type;
  const HRESULT hr = getPageletType(page, type);
  if (FAILED(hr)) return hr;
  return lookupProgId(type, progId);
}
