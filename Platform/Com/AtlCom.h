// ATL-like object support: object roots, interface maps, CComObject and its aggregated forms, class
// factories, the object map and CComModule.
//
// A server module looks like this:
//
//   #include "Platform/Com/AtlCom.h"
//   CComModule _Module;                       // one per library or module, private to it
//   class CThing : public CComObjectRoot, public CComCoClass<CThing, &CLSID_Thing>, public IThing {
//    public:
//     DECLARE_REGISTRY(CThing, "Tomelo.Thing.1", "Tomelo.Thing", 0, THREADFLAGS_BOTH)
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IThing)
//     END_COM_MAP()
//     ...
//   };
//   BEGIN_OBJECT_MAP(ObjectMap)
//     OBJECT_ENTRY(CLSID_Thing, CThing)
//   END_OBJECT_MAP()
//   TOMELO_MODULE_START(ObjectMap)            // Init when the module is loaded, Term when it is unloaded
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, void** p) { return _Module.GetClassObject(c, i, p); }
//   STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }
//   STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }
//   STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
#pragma once

#include <new>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ErrorInfo.h"

class CComModule;
// The module object of the library or module being built: each defines `CComModule _Module;` once.
extern CComModule _Module TOMELO_MODULE_LOCAL;

// ---- Interface maps ----------------------------------------------------------------------------------------

namespace tomelo::com {

// One entry of an interface map. A plain entry answers iid with cast(object); an entry with query
// (a chained base map, an aggregated inner object) is asked for any identifier, or only for iid when set.
struct InterfaceEntry {
  const IID* iid;
  IUnknown* (*cast)(void* object);
  HRESULT (*query)(void* object, REFIID riid, void** ppv);
};

// Answers riid from the map of object (IUnknown gives the first entry), with a reference.
HRESULT queryFromMap(void* object, const InterfaceEntry* entries, REFIID riid, void** ppv);

}  // namespace tomelo::com

#define BEGIN_COM_MAP(Class)                                                                    \
 public:                                                                                        \
  typedef Class _ComMapClass;                                                                   \
  HRESULT _InternalQueryInterface(REFIID riid, void** ppv) {                                    \
    return ::tomelo::com::queryFromMap(this, _GetEntries(), riid, ppv);                         \
  }                                                                                             \
  IUnknown* GetUnknown() { return _GetEntries()[0].cast(this); }                                \
  static const ::tomelo::com::InterfaceEntry* _GetEntries() {                                   \
    static const ::tomelo::com::InterfaceEntry entries[] = {
#define COM_INTERFACE_ENTRY_IID(iidValue, Itf)                                                  \
  {&(iidValue), [](void* o) -> IUnknown* { return static_cast<Itf*>(static_cast<_ComMapClass*>(o)); }, nullptr},
#define COM_INTERFACE_ENTRY(Itf) COM_INTERFACE_ENTRY_IID(__uuidof(Itf), Itf)
// An interface reached through one of two bases that both derive from it.
#define COM_INTERFACE_ENTRY2(Itf, Via)                                                          \
  {&__uuidof(Itf),                                                                              \
   [](void* o) -> IUnknown* { return static_cast<Itf*>(static_cast<Via*>(static_cast<_ComMapClass*>(o))); }, \
   nullptr},
#define COM_INTERFACE_ENTRY2_IID(iidValue, Itf, Via)                                            \
  {&(iidValue),                                                                                 \
   [](void* o) -> IUnknown* { return static_cast<Itf*>(static_cast<Via*>(static_cast<_ComMapClass*>(o))); }, \
   nullptr},
// The map of a base class that has one of its own.
#define COM_INTERFACE_ENTRY_CHAIN(Base)                                                         \
  {nullptr, nullptr, [](void* o, REFIID riid, void** ppv) -> HRESULT {                          \
     return static_cast<Base*>(static_cast<_ComMapClass*>(o))->Base::_InternalQueryInterface(riid, ppv); }},
// An interface of an inner object this one aggregates; member is its IUnknown pointer.
#define COM_INTERFACE_ENTRY_AGGREGATE(iidValue, member)                                         \
  {&(iidValue), nullptr, [](void* o, REFIID riid, void** ppv) -> HRESULT {                      \
     IUnknown* inner = static_cast<_ComMapClass*>(o)->member;                                   \
     return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE; }},
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(member)                                             \
  {nullptr, nullptr, [](void* o, REFIID riid, void** ppv) -> HRESULT {                          \
     IUnknown* inner = static_cast<_ComMapClass*>(o)->member;                                   \
     return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE; }},
#define END_COM_MAP()                                                                           \
  {nullptr, nullptr, nullptr}};                                                                 \
    return entries;                                                                             \
  }                                                                                             \
  STDMETHOD(QueryInterface)(REFIID, void**) = 0;                                                \
  STDMETHOD_(ULONG, AddRef)() = 0;                                                              \
  STDMETHOD_(ULONG, Release)() = 0;

// ---- Object roots ------------------------------------------------------------------------------------------

class CComObjectRootBase {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void SetVoid(void*) {}
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}

  // For aggregated objects: the controlling unknown.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID riid, void** ppv) { return m_pOuterUnknown->QueryInterface(riid, ppv); }

  std::atomic<LONG> m_dwRef{0};
  IUnknown* m_pOuterUnknown = nullptr;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

  // Holds the object's lock for a scope.
  class ObjectLock {
   public:
    explicit ObjectLock(CComObjectRootEx* p) : m_p(p) {
      if (m_p) m_p->Lock();
    }
    ~ObjectLock() {
      if (m_p) m_p->Unlock();
    }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

   private:
    CComObjectRootEx* m_p;
  };

 private:
  typename ThreadModel::AutoCriticalSection m_critsec;
};
typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// ---- The module --------------------------------------------------------------------------------------------

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef const char*(WINAPI _ATL_DESCRIPTIONFUNC)();

struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;  // makes the class factory, given pfnCreateInstance
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;  // the class factory, made on first demand
  _ATL_DESCRIPTIONFUNC* pfnGetObjectDescription;
};

// One replacement of a registry script: %szKey% stands for szData. A map ends with a null szKey.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

#define THREADFLAGS_APARTMENT 0x1
#define THREADFLAGS_BOTH 0x2
#define AUTPRXFLAG 0x4

class CComModule {
 public:
  CComModule() = default;
  CComModule(const CComModule&) = delete;
  CComModule& operator=(const CComModule&) = delete;
  ~CComModule() { Term(); }

  // Takes the object map; h is the module's handle, or null to find it from the map's address when it is
  // first needed (not while the module is being loaded, which would keep it loaded for good).
  HRESULT Init(_ATL_OBJMAP_ENTRY* objectMap, HINSTANCE h, const GUID* libId = nullptr);
  // Releases the class factories made so far.
  void Term();

  LONG Lock() { return ++m_nLockCnt; }
  LONG Unlock() { return --m_nLockCnt; }
  LONG GetLockCount() const { return m_nLockCnt; }

  HINSTANCE GetModuleInstance();
  HINSTANCE GetResourceInstance() { return GetModuleInstance(); }
  // The full path of the module's file.
  const std::string& GetModulePath() const { return m_path; }

  // The class factory of a class in the object map; CLASS_E_CLASSNOTAVAILABLE for any other class.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
  // Runs the registration of every class of the map (or of the one named); stops at the first failure.
  HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
  HRESULT UnregisterServer(const CLSID* pCLSID = nullptr);
  HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr);

  // The standard registration of one class: both ProgIDs with their CLSID (and CurVer), and
  // HKCR\CLSID\{clsid} with ProgID, VersionIndependentProgID and InprocServer32 = the module's path
  // with its ThreadingModel ("Apartment" or "both" from the flags). Unregistration removes those keys.
  HRESULT UpdateRegistryClass(const CLSID& clsid, const char* progId, const char* versionIndependentProgId,
                              UINT descriptionId, DWORD flags, BOOL bRegister);
  // Applies (or removes) the module's registry script resource of type "REGISTRY", with the replacements
  // of map and MODULE = the module's path (its apostrophes doubled, so that any path stays one quoted text).
  HRESULT UpdateRegistryFromResource(UINT resourceId, BOOL bRegister, _ATL_REGMAP_ENTRY* map = nullptr);
  HRESULT UpdateRegistryFromResource(LPCSTR resourceName, BOOL bRegister, _ATL_REGMAP_ENTRY* map = nullptr);
  HRESULT RegisterClassHelper(const CLSID& clsid, const char* progId, const char* versionIndependentProgId,
                              UINT descriptionId, DWORD flags);
  HRESULT UnregisterClassHelper(const CLSID& clsid, const char* progId, const char* versionIndependentProgId);

  _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
  HINSTANCE m_hInst = nullptr;

 private:
  std::atomic<LONG> m_nLockCnt{0};
  std::string m_path;
  std::mutex m_csObjMap;
};

// Runs Init when the module holding it is loaded and Term when it is unloaded, in place of the
// attach and detach calls a module has on Windows.
#define TOMELO_MODULE_START(objectMap)                                         \
  namespace {                                                                  \
  struct TomeloModuleStart {                                                   \
    TomeloModuleStart() { _Module.Init(objectMap, nullptr); }                  \
    ~TomeloModuleStart() { _Module.Term(); }                                   \
  } tomeloModuleStart;                                                         \
  }

// ---- Objects -----------------------------------------------------------------------------------------------

// The object of a class Base: counts its references and keeps the module locked while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { _Module.Lock(); }
  virtual ~CComObject() {
    this->m_dwRef = -(INT32_MAX / 2);  // a stray AddRef during FinalRelease must not resurrect it
    this->FinalRelease();
    _Module.Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }

  // A new object with no reference yet (FinalConstruct has run); the caller AddRefs it.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp);
};

// As CComObject, without the module lock: for class factories, which lock the module only through LockServer.
template <class Base>
class CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = -(INT32_MAX / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return this->_InternalQueryInterface(riid, ppv); }
};

// An object inside an aggregate: every IUnknown call goes to the controlling unknown.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* outer) { this->m_pOuterUnknown = static_cast<IUnknown*>(outer); }
  virtual ~CComContainedObject() = default;
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return this->OuterQueryInterface(riid, ppv); }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

namespace tomelo::com {

// An object that holds Contained inside it; its own IUnknown is the non-delegating one.
template <class Contained>
class AggregateObject : public IUnknown, public CComObjectRootEx<typename Contained::_ThreadModel> {
 public:
  explicit AggregateObject(void* outer) : m_contained(outer) { _Module.Lock(); }
  virtual ~AggregateObject() {
    this->m_dwRef = -(INT32_MAX / 2);
    m_contained.FinalRelease();
    _Module.Unlock();
  }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  void FinalRelease() {}
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(riid, ppv);
  }

  CComContainedObject<Contained> m_contained;
};

}  // namespace tomelo::com

// The aggregated object of a class: the outer object holds its non-delegating IUnknown.
template <class Contained>
class CComAggObject : public tomelo::com::AggregateObject<Contained> {
 public:
  explicit CComAggObject(void* outer) : tomelo::com::AggregateObject<Contained>(outer) {}
};

// Aggregated when created with an outer unknown, standing alone (its own controlling unknown) otherwise.
template <class Contained>
class CComPolyObject : public tomelo::com::AggregateObject<Contained> {
 public:
  explicit CComPolyObject(void* outer) : tomelo::com::AggregateObject<Contained>(outer) {
    if (!outer) this->m_contained.m_pOuterUnknown = static_cast<IUnknown*>(this);
  }
};

// ---- Creators ----------------------------------------------------------------------------------------------

template <class T>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* p = new (std::nothrow) T(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (ppv) *ppv = nullptr;
    return hr;
  }
};

// T1 when there is no outer unknown, T2 when there is.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
  }
};

template <class Base>
HRESULT WINAPI CComObject<Base>::CreateInstance(CComObject<Base>** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  auto* p = new (std::nothrow) CComObject<Base>();
  if (!p) return E_OUTOFMEMORY;
  p->SetVoid(nullptr);
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->FinalConstruct();
  p->InternalFinalConstructRelease();
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return S_OK;
}

#define DECLARE_NOT_AGGREGATABLE(x) \
 public:                            \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x) \
 public:                             \
  typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_POLY_AGGREGATABLE(x) \
 public:                             \
  typedef CComCreator<CComPolyObject<x>> _CreatorClass;
#define DECLARE_PROTECT_FINAL_CONSTRUCT()

// ---- Class factories ---------------------------------------------------------------------------------------

// The standard class factory: creates objects with the class's creator; aggregation asks for IUnknown only.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_pfnCreateInstance ? m_pfnCreateInstance(outer, riid, ppv) : E_UNEXPECTED;
  }
  STDMETHOD(LockServer)(BOOL lock) override {
    if (lock)
      _Module.Lock();
    else
      _Module.Unlock();
    return S_OK;
  }
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY_EX(cf) \
 public:                            \
  typedef CComCreator<CComObjectNoLock<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)

// ---- Registration ------------------------------------------------------------------------------------------

#define DECLARE_NO_REGISTRY() \
  static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }
#define DECLARE_REGISTRY_RESOURCEID(id)                           \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {          \
    return _Module.UpdateRegistryFromResource(UINT(id), bRegister); \
  }
#define DECLARE_REGISTRY_RESOURCE(name)                           \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {          \
    return _Module.UpdateRegistryFromResource(name, bRegister);   \
  }
#define DECLARE_REGISTRY(class, progId, versionIndependentProgId, descriptionId, flags)                       \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                                   \
    return _Module.UpdateRegistryClass(GetObjectCLSID(), progId, versionIndependentProgId, descriptionId, \
                                       flags, bRegister);                                                  \
  }

// ---- Classes -----------------------------------------------------------------------------------------------

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static const char* WINAPI GetObjectDescription() { return nullptr; }

  template <class Q>
  static HRESULT CreateInstance(IUnknown* outer, Q** pp) {
    return T::_CreatorClass::CreateInstance(outer, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
  }
};

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                 \
  {&(clsid), &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,          \
   &class ::_CreatorClass::CreateInstance, nullptr, &class ::GetObjectDescription},
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

// ISupportErrorInfo answering S_OK for one interface and S_FALSE for every other.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};
