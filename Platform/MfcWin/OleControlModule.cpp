// The library side of controls: property exchange over a stream, class factories listed per module, the control module's start, and control and type-library registration.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"

// ---- CPropExchange ----
//
// Stream layout (little-endian), read whole before any value is taken:
//   1. a 32-bit count of values, at most kMaxValues;
//   2. per value: a 16-bit name length (1..kMaxName), the name, a type byte, a 32-bit value length (at most
//      kMaxValue) and the value's bytes;
//   3. the version is the value "_Version" (4 bytes); names are unique (a repeated name: the stream is refused).

namespace {

// These limits are checked before memory is reserved for a name or value, so a damaged length
// field cannot ask for a huge buffer. kMaxValue is 1,048,576 bytes.
constexpr DWORD kMaxValues = 4096;
constexpr WORD kMaxName = 255;
constexpr DWORD kMaxValue = 1u << 20;
constexpr char kVersionName[] = "_Version";

// A stream may succeed and still deliver fewer bytes than asked, as at its end, so the count is
// compared too. A partial read is a failure.
bool readAll(IStream* stream, void* into, ULONG size) {
  ULONG got = 0;
  return SUCCEEDED(stream->Read(into, size, &got)) && got == size;
}

// As with reading, a successful call that stored fewer bytes than given counts as a failure.
bool writeAll(IStream* stream, const void* from, ULONG size) {
  ULONG put = 0;
  return SUCCEEDED(stream->Write(from, size, &put)) && put == size;
}

// Copies the value's memory as it lies, so T must be a plain type without pointers, and the byte
// order of the stream is that of the machine.
template <class T>
std::string bytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Carries a fixed-size value through ExchangeBytes as raw bytes. The current value goes in, and in
// loading mode the bytes that come back replace it. If the name is refused, the bytes return
// unchanged and the value keeps what it had.
template <class T>
BOOL exchangeNumber(CPropExchange* px, LPCSTR name, BYTE type, T& value, T defaultValue) {
  if (!px) return FALSE;
  std::string bytes = bytesOf(value);
  const BOOL done = px->ExchangeBytes(name, type, bytes, bytesOf(defaultValue));
  if (px->IsLoading()) {
    // The type tag may match while the stored length does not. Copying is allowed only for exactly
    // sizeof(T) bytes; any other length gives the default.
    if (bytes.size() == sizeof(T)) std::memcpy(&value, bytes.data(), sizeof(T));
    else value = defaultValue;
  }
  return done;
}

}  // namespace

// The version travels as an ordinary named value, so a stream without one yields defaultVersion.
// m_dwVersion is updated only on success.
BOOL CPropExchange::ExchangeVersion(DWORD& version, DWORD defaultVersion, BOOL) {
  if (!exchangeNumber(this, kVersionName, VT_UI4, version, defaultVersion)) return FALSE;
  m_dwVersion = version;
  return TRUE;
}

// The one place where the three modes part. Saving stores the bytes, resetting returns the
// default, and loading looks the name up. A null, empty or overlong name is refused in every mode.
BOOL CPropExchange::ExchangeBytes(LPCSTR name, BYTE type, std::string& bytes, const std::string& defaultBytes) {
  if (!name || !*name || std::strlen(name) > kMaxName) return FALSE;
  switch (m_mode) {
    // A name saved twice in one pass keeps the later value, which also keeps names unique in the
    // stream.
    case saving: m_values[name] = {type, bytes}; return TRUE;
    case resetting: bytes = defaultBytes; return TRUE;
    case loading: break;
  }
  auto it = m_values.find(name);
  // The type must match as well as the name: a value saved as VT_I2 and now requested as VT_I4
  // gives the default instead of being reinterpreted.
  bytes = it != m_values.end() && it->second.first == type ? it->second.second : defaultBytes;
  return TRUE;
}

bool CPropExchange::read(IStream* stream) {
  // Old values are cleared at once and the new ones are gathered in a local map, so after a
  // failure the exchange is empty and not partly filled.
  m_values.clear();
  DWORD count = 0;
  // The count is checked before the loop, which bounds the number of entries a damaged stream can
  // make it read.
  if (!readAll(stream, &count, sizeof count) || count > kMaxValues) return false;
  std::map<std::string, std::pair<BYTE, std::string>> values;
  for (DWORD i = 0; i < count; ++i) {
    WORD nameLength = 0;
    if (!readAll(stream, &nameLength, sizeof nameLength) || nameLength == 0 || nameLength > kMaxName) return false;
    std::string name(nameLength, '\0');
    BYTE type = 0;
    DWORD valueLength = 0;
    if (!readAll(stream, name.data(), nameLength) || !readAll(stream, &type, 1) ||
        !readAll(stream, &valueLength, sizeof valueLength) || valueLength > kMaxValue)
      return false;
    std::string value(valueLength, '\0');
    // A length of zero is valid, as for an empty string, and needs no read.
    if (valueLength && !readAll(stream, value.data(), valueLength)) return false;
    // emplace does not overwrite, and its second result is false for a name already present, which
    // refuses the stream.
    if (!values.emplace(std::move(name), std::make_pair(type, std::move(value))).second) return false;
  }
  m_values = std::move(values);
  return true;
}

// Writes the layout that read expects, field by field. The map is ordered by name, so the same
// values give the same bytes. A failure midway leaves what was already written in the stream,
// since nothing is rolled back here.
HRESULT CPropExchange::write(IStream* stream) const {
  const DWORD count = DWORD(m_values.size());
  if (!writeAll(stream, &count, sizeof count)) return STG_E_WRITEFAULT;
  for (const auto& [name, value] : m_values) {
    const WORD nameLength = WORD(name.size());
    const DWORD valueLength = DWORD(value.second.size());
    if (!writeAll(stream, &nameLength, sizeof nameLength) || !writeAll(stream, name.data(), nameLength) ||
        !writeAll(stream, &value.first, 1) || !writeAll(stream, &valueLength, sizeof valueLength) ||
        (valueLength && !writeAll(stream, value.second.data(), valueLength)))
      return STG_E_WRITEFAULT;
  }
  return S_OK;
}

// Must follow write field for field. With only the version stored it gives 4 for the count, plus 2
// + 8 + 1 + 4 + 4 for the entry "_Version", 23 bytes in all.
ULONG CPropExchange::size() const {
  ULONG total = sizeof(DWORD);
  for (const auto& [name, value] : m_values) total += ULONG(sizeof(WORD) + name.size() + 1 + sizeof(DWORD) + value.second.size());
  return total;
}

// The tag passed by each PX_ function becomes part of the saved format: changing it makes values
// in existing streams fall back to their defaults.
BOOL PX_Bool(CPropExchange* px, LPCSTR name, BOOL& value, BOOL defaultValue) {
  return exchangeNumber(px, name, VT_BOOL, value, defaultValue);
}
BOOL PX_Short(CPropExchange* px, LPCSTR name, short& value, short defaultValue) {
  return exchangeNumber(px, name, VT_I2, value, defaultValue);
}
BOOL PX_Long(CPropExchange* px, LPCSTR name, LONG& value, LONG defaultValue) {
  return exchangeNumber(px, name, VT_I4, value, defaultValue);
}
BOOL PX_ULong(CPropExchange* px, LPCSTR name, ULONG& value, ULONG defaultValue) {
  return exchangeNumber(px, name, VT_UI4, value, defaultValue);
}
// Shares the VT_UI4 tag with PX_ULong, so a value saved through one can be loaded through the
// other.
BOOL PX_Color(CPropExchange* px, LPCSTR name, OLE_COLOR& value, OLE_COLOR defaultValue) {
  return exchangeNumber(px, name, VT_UI4, value, defaultValue);
}
BOOL PX_String(CPropExchange* px, LPCSTR name, CString& value, LPCSTR defaultValue) {
  if (!px) return FALSE;
  // The text is taken up to its first zero character and stored without a terminator; its length
  // is in the entry. A null default stands for the empty string.
  std::string bytes = static_cast<LPCSTR>(value);
  const BOOL done = px->ExchangeBytes(name, VT_BSTR, bytes, defaultValue ? defaultValue : "");
  if (px->IsLoading()) value = CString(bytes.c_str());
  return done;
}

// ---- COleObjectFactory ----

BEGIN_INTERFACE_MAP(COleObjectFactory, CCmdTarget)
  INTERFACE_PART(COleObjectFactory, IID_IClassFactory, ClassFactory)
END_INTERFACE_MAP()

COleObjectFactory::COleObjectFactory(AFX_MODULE_STATE* module, REFCLSID clsid, CRuntimeClass* runtimeClass,
                                     BOOL multiInstance, LPCSTR progId)
    : m_clsid(clsid), m_pRuntimeClass(runtimeClass), m_bMultiInstance(multiInstance), m_lpszProgID(progId),
      m_pModuleState(module) {
  // A factory without a module joins no list, so Find and UpdateRegistryAll do not see it.
  if (!module) return;
  // Inserts at the head of the module's list. If two factories share a class id, Find returns the
  // one constructed last.
  m_pNextFactory = module->m_pFactoryFirst;
  module->m_pFactoryFirst = this;
}

COleObjectFactory::~COleObjectFactory() {
  if (!m_pModuleState) return;
  // Walks the links rather than the factories, so removing the first entry needs no special case:
  // link then points at the list head itself.
  for (COleObjectFactory** link = &m_pModuleState->m_pFactoryFirst; *link; link = &(*link)->m_pNextFactory)
    if (*link == this) {
      *link = m_pNextFactory;
      break;
    }
}

CCmdTarget* COleObjectFactory::OnCreateObject() {
  if (!m_pRuntimeClass) return nullptr;
  // The cast gives null when the class does not derive from CCmdTarget. CreateInstance reports a
  // null from here as E_OUTOFMEMORY.
  return dynamic_cast<CCmdTarget*>(m_pRuntimeClass->CreateObject());
}

namespace {

// An empty result means there is no module or its path could not be found; the registration
// functions treat that as failure before they write a server path.
std::string modulePath(HINSTANCE module) {
  char path[4096] = "";
  if (!module || GetModuleFileName(HMODULE(module), path, sizeof path) == 0) return {};
  return path;
}

bool setDefault(const std::string& path, const std::string& text) {
  // The size includes the terminator: "Apartment" has 9 characters and is given as 10 bytes.
  return RegSetValue(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, text.c_str(), DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

bool setNamed(const std::string& path, const char* valueName, const std::string& text) {
  HKEY key = nullptr;
  // Opens the key or creates it when missing, so the order in which values are written does not
  // matter.
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS rc =
      RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// A key already gone is no failure.
bool deleteTree(const std::string& path) {
  const LSTATUS rc = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister) {
  const std::string clsid = "CLSID\\" + tomelo::com::guidToString(m_clsid);
  // Removal needs no module path, so it is handled before the path is looked up.
  if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
  const std::string path = modulePath(m_pModuleState ? m_pModuleState->m_hCurrentInstanceHandle : nullptr);
  // Each step runs only if the one before succeeded. Entries already written stay when a later one
  // fails.
  bool written = !path.empty() && setDefault(clsid + "\\InprocServer32", path);
  if (written && m_lpszProgID)
    written = setDefault(clsid + "\\ProgID", m_lpszProgID) &&
              setDefault(std::string(m_lpszProgID) + "\\CLSID", tomelo::com::guidToString(m_clsid));
  return written;
}

BOOL COleObjectFactory::UpdateRegistryAll(AFX_MODULE_STATE* module, BOOL bRegister) {
  // The module is started first, so that InitInstance has run before any factory registers itself.
  if (!module || !tomelo::mfc::StartControlModule(module)) return FALSE;
  AFX_MANAGE_STATE(module);
  BOOL all = TRUE;
  for (COleObjectFactory* f = module->m_pFactoryFirst; f; f = f->m_pNextFactory)
    if (!f->UpdateRegistry(bRegister)) all = FALSE;
  return all;
}

COleObjectFactory* COleObjectFactory::Find(AFX_MODULE_STATE* module, REFCLSID clsid) {
  for (COleObjectFactory* f = module ? module->m_pFactoryFirst : nullptr; f; f = f->m_pNextFactory)
    if (f->m_clsid == clsid) return f;
  return nullptr;
}

STDMETHODIMP COleObjectFactory::XClassFactory::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) COleObjectFactory::XClassFactory::AddRef() {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleObjectFactory::XClassFactory::Release() {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  return pThis->ExternalRelease();
}

// One new object per request; a control learns its class and the module that counts it.
STDMETHODIMP COleObjectFactory::XClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused, since the object made here keeps its own IUnknown.
  if (outer) return CLASS_E_NOAGGREGATION;
  // OnCreateObject must run in the state of the module that owns the class; the guard restores the
  // former state when this method returns.
  AFX_MANAGE_STATE(pThis->m_pModuleState ? pThis->m_pModuleState : AfxGetModuleState());
  CCmdTarget* object = pThis->OnCreateObject();
  if (!object) return E_OUTOFMEMORY;
  if (auto* control = dynamic_cast<COleControl*>(object)) {
    control->m_clsidControl = pThis->m_clsid;
    if (pThis->m_pModuleState) {
      // The control keeps the module for its later calls. The flag tells its destructor to take
      // back the increment made here, so flag and count must be set together.
      control->m_pModuleState = pThis->m_pModuleState;
      control->m_bCountedByModule = TRUE;
      ++pThis->m_pModuleState->m_nObjectCount;
    }
  }
  // Property pages are counted like controls, so that an open page also keeps DllCanUnloadNow from
  // answering S_OK.
  if (auto* page = dynamic_cast<COlePropertyPage*>(object); page && pThis->m_pModuleState) {
    page->m_pModuleState = pThis->m_pModuleState;
    page->m_bCountedByModule = TRUE;
    ++pThis->m_pModuleState->m_nObjectCount;
  }
  // On success the query adds the caller's reference. On failure the object holds only the
  // creator's, and the Release that follows destroys it.
  const HRESULT hr = HRESULT(object->ExternalQueryInterface(&riid, ppv));
  object->ExternalRelease();  // the creator's reference: the caller's is the one left
  return hr;
}

STDMETHODIMP COleObjectFactory::XClassFactory::LockServer(BOOL lock) {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  if (!pThis->m_pModuleState) return S_OK;
  long& locks = pThis->m_pModuleState->m_nLockCount;
  // An unlock without a matching lock leaves the count at 0. A negative count would make
  // DllCanUnloadNow answer S_FALSE, since it tests for exactly 0.
  if (lock) ++locks;
  else if (locks > 0) --locks;
  return S_OK;
}

// ---- the control module ----

COleControlModule::~COleControlModule() {
  AFX_MODULE_STATE* module = AfxGetStaticModuleState();
  // ExitInstance runs only for a module whose InitInstance succeeded, and the flag is cleared
  // first so that it cannot run twice for one start.
  if (!module->m_bModuleStarted) return;
  module->m_bModuleStarted = FALSE;
  AFX_MANAGE_STATE(module);
  ExitInstance();
}

namespace tomelo::mfc {

bool StartControlModule(AFX_MODULE_STATE* module) {
  if (!module) return false;
  // Starts at most once. A module without an application object has nothing to initialise and
  // counts as started.
  if (module->m_bModuleStarted || !module->m_pCurrentWinApp) return true;
  AFX_MANAGE_STATE(module);
  // After a failed InitInstance the flag stays clear, so the next request tries again.
  if (!module->m_pCurrentWinApp->InitInstance()) return false;
  module->m_bModuleStarted = TRUE;
  return true;
}

HRESULT DllGetClassObject(AFX_MODULE_STATE* module, REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class is looked up before the module starts, so a request for an unknown class does not
  // run InitInstance.
  COleObjectFactory* factory = COleObjectFactory::Find(module, clsid);
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  if (!StartControlModule(module)) return E_FAIL;
  return HRESULT(factory->ExternalQueryInterface(&riid, ppv));
}

HRESULT DllCanUnloadNow(AFX_MODULE_STATE* module) {
  if (!module) return S_OK;
  // Both counts must be zero: living controls and pages hold the first, LockServer the second.
  return module->m_nObjectCount == 0 && module->m_nLockCount == 0 ? S_OK : S_FALSE;
}

}  // namespace tomelo::mfc

// ---- registration ----

BOOL AfxOleRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCSTR progId, UINT typeNameId, UINT bitmapId,
                                int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor, WORD verMinor) {
  const std::string path = modulePath(module);
  // Without a server path nothing is written, so no entry is left that points nowhere.
  if (path.empty()) return FALSE;
  CString typeName;
  // An id of 0 leaves the name empty, and the class is still registered.
  if (typeNameId) typeName.LoadString(typeNameId);
  const std::string guid = tomelo::com::guidToString(clsid);
  const std::string key = "CLSID\\" + guid;
  const std::string version = std::to_string(verMajor) + "." + std::to_string(verMinor);
  // The chain stops at the first failed write, and the keys before it stay in place. The status
  // bits go under MiscStatus\1 as decimal text, and the version is joined with a dot, so 2 and 5
  // give "2.5".
  bool written = setDefault(key, static_cast<LPCSTR>(typeName)) && setDefault(key + "\\InprocServer32", path) &&
                 setDefault(key + "\\Control", "") && setDefault(key + "\\MiscStatus", "0") &&
                 setDefault(key + "\\MiscStatus\\1", std::to_string(miscStatus)) &&
                 setDefault(key + "\\TypeLib", tomelo::com::guidToString(tlid)) &&
                 setDefault(key + "\\Version", version);
  // Bitmap 0: the control shows no picture in a tool box.
  if (written && bitmapId) written = setDefault(key + "\\ToolboxBitmap32", path + ", " + std::to_string(bitmapId));
  if (written && (regFlags & afxRegApartmentThreading))
    written = setNamed(key + "\\InprocServer32", "ThreadingModel", "Apartment");
  // Writes the same value as the apartment branch above, so with both flags set "Free" is what
  // remains.
  if (written && (regFlags & afxRegFreeThreading))
    written = setNamed(key + "\\InprocServer32", "ThreadingModel", "Free");
  if (written && progId && *progId)
    written = setDefault(key + "\\ProgID", progId) && setDefault(progId, static_cast<LPCSTR>(typeName)) &&
              setDefault(std::string(progId) + "\\CLSID", guid);
  return written;
}

// Registers a page with only its name, server path and threading model. The free-threading flag is
// not looked at here.
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, UINT nameId, int regFlags) {
  const std::string path = modulePath(module);
  if (path.empty()) return FALSE;
  CString name;
  if (nameId) name.LoadString(nameId);
  const std::string key = "CLSID\\" + tomelo::com::guidToString(clsid);
  bool written = setDefault(key, static_cast<LPCSTR>(name)) && setDefault(key + "\\InprocServer32", path);
  if (written && (regFlags & afxRegApartmentThreading))
    written = setNamed(key + "\\InprocServer32", "ThreadingModel", "Apartment");
  return written;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCSTR progId) {
  bool removed = deleteTree("CLSID\\" + tomelo::com::guidToString(clsid));
  // deleteTree stands before && so that the ProgID tree is removed even if removing the class
  // failed; the result still reports that failure.
  if (progId && *progId) removed = deleteTree(progId) && removed;
  return removed;
}

BOOL AfxOleRegisterTypeLib(HINSTANCE module, REFGUID tlid, LPCSTR fileName, LPCSTR helpDir) {
  const tomelo::com::TypeLibDescription* library = tomelo::com::FindTypeLib(tlid);
  if (!library) return FALSE;
  // A given file name takes precedence, and the module's own path is used only when it is null.
  const std::string path = fileName ? std::string(fileName) : modulePath(module);
  if (path.empty()) return FALSE;
  return SUCCEEDED(tomelo::com::RegisterTypeLib(*library, path.c_str(), helpDir));
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor, WORD verMinor, LCID lcid) {
  // Version 0.0 means the caller names none, so the version comes from the library's own
  // description. If the library is not known, 0.0 is used as it stands.
  if (verMajor == 0 && verMinor == 0)
    if (const tomelo::com::TypeLibDescription* library = tomelo::com::FindTypeLib(tlid)) {
      verMajor = library->major;
      verMinor = library->minor;
    }
  ITypeLib* registered = nullptr;
  // Loading serves only to check that this version is registered. The reference is given back
  // before the registration is removed.
  if (FAILED(LoadRegTypeLib(tlid, verMajor, verMinor, lcid, &registered))) return FALSE;
  registered->Release();
  return SUCCEEDED(UnRegisterTypeLib(tlid, verMajor, verMinor, lcid, 0));
}
