// TGlobals: the network of the process, the program-wide contents listener and the global context.
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TModelSecuritySink.h"
#include "Main/TGlobalContentsListener.h"
#include "Main/TGlobals.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Resources/ProductInfo.h"
#include "Resources/ResourceIds.h"

namespace {

// Brings up the process's network objects, keeps the caches in step with the contents bag and
// prepares the global context. fNetworkInit and fInternetStatus hold the COM objects from
// initNetwork to exitNetwork, and a null fNetworkInit means the network is down. Between
// initGlobalListeners and exitGlobalListeners a listener sits on the shared bag, and a removal
// reported there drops the content's URL from two caches.
constexpr DWORD kAnyServer = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

void removeFromCache(LPCWSTR name, BSTR url) {
  IPelinorCache* cache = nullptr;
  // A cache that cannot be had is skipped quietly, so a failure for one name does not keep the
  // caller from clearing the next.
  if (FAILED(GetCache(name, &cache)) || !cache) return;
  cache->RemoveEntry(url);
  cache->Release();
}

TModelPtr<TContentsBagModel> contentsBag() {
  TModelPtr<TContentsBagModel> bag;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  return bag;
}

}  // namespace

void TGlobalContentsListener::propertyChange(TPropertyChangeEvent* event) {
  if (!event || std::strcmp(event->getPropertyName(), TContentsBagModel::T_REMOVE_CONTENT_PROPERTY) != 0) return;
  // The removed content travels as the event's old value; without one there is no URL to drop.
  auto* content = static_cast<TContentModel*>(event->getOldValue());
  if (!content) return;
  CComBSTR url(static_cast<LPCSTR>(content->getUrl()));
  removeFromCache(u"Network", url);
  removeFromCache(u"Filter", url);
}

// The first object is required, the status object is optional: without the latter the call still
// returns true.
bool TGlobals::initNetwork() {
  if (fNetworkInit) return true;
  HRESULT hr = CoCreateInstance(CLSID_TNetworkInit, nullptr, kAnyServer, __uuidof(INetworkInit),
                                reinterpret_cast<void**>(&fNetworkInit));
  if (FAILED(hr) || !fNetworkInit) {
    // Null lets a later call try again and makes exitNetwork skip the object.
    fNetworkInit = nullptr;
    TL_TRACE(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_LIBRARY_MISSING, "Network");
    return false;
  }
  fNetworkInit->Init();
  hr = CoCreateInstance(CLSID_TInternetStatus, nullptr, kAnyServer, __uuidof(IInternetStatus),
                        reinterpret_cast<void**>(&fInternetStatus));
  if (FAILED(hr)) fInternetStatus = nullptr;
  if (fInternetStatus) {
    CComBSTR token(TOMELO_SKU);
    fInternetStatus->put_ProductToken(token);
  }
  return true;
}

void TGlobals::exitNetwork() {
  if (fNetworkInit) {
    // Uninit needs the live object, so it comes before Release; the null afterwards allows a new
    // initNetwork.
    fNetworkInit->Uninit();
    fNetworkInit->Release();
    fNetworkInit = nullptr;
  }
  if (fInternetStatus) {
    fInternetStatus->Release();
    fInternetStatus = nullptr;
  }
}

void TGlobals::initGlobalListeners() {
  TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "TGlobals::initGlobalListeners");
  if (fContentsListener) return;
  TModelPtr<TContentsBagModel> bag = contentsBag();
  // fContentsListener stays null here, so a later call can still install the listener.
  if (!bag) return;
  fContentsListener = new TGlobalContentsListener;
  bag->addPropertyChangeListener(fContentsListener);
}

void TGlobals::exitGlobalListeners() {
  TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "TGlobals::exitGlobalListeners");
  if (!fContentsListener) return;
  if (TModelPtr<TContentsBagModel> bag = contentsBag()) bag->removePropertyChangeListener(fContentsListener);
  // Runs even when the bag is gone and there was nothing to unregister from.
  fContentsListener->invalidate();
  fContentsListener = nullptr;
}

void TGlobals::initGlobalContext(int* safeMode) {
  TContextModel::initGlobalContext();
  if (!TContextModel::gContext) return;
  IModelSecuritySink* prompt = nullptr;
  if (SUCCEEDED(TModelSecuritySink::Create(&prompt)) && prompt) {
    TContextModel::gContext->setPasswordPrompt(prompt);
    prompt->Release();  // the context holds its own reference
  }
  // A null pointer counts as a normal start, like a zero.
  if (!safeMode || !*safeMode) return;
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, true);
  TContextModel::gContext->setBookCase(0, true);
  TContextModel::gContext->setBook(nullptr, true);
}
