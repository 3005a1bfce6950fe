// A control's keyboard, persistence, event and class-information parts, and a control library's factories, module start and registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/Win32/Registry.h"

namespace {

// Tests a control from both sides a container sees. The first tests create a PartsControl
// directly, fetch its interfaces with part() and connect it to a recording site, a stream or an
// event sink. The later ones go through the library entry points, which find the global module,
// factory and type library description by id. PartsControl::alive and testModule.starts are shared
// by the whole program, so controls must be released by the end of each test for the counts to
// hold.
TOMELO_GUID(CLSID_TestPartsControl, "6B2D1C3F-4E5A-4F60-9B1C-2D3E4F5A6B7C");
TOMELO_GUID(DIID_TestPartsEvents, "6B2D1C40-4E5A-4F60-9B1C-2D3E4F5A6B7C");
TOMELO_GUID(LIBID_TestParts, "6B2D1C41-4E5A-4F60-9B1C-2D3E4F5A6B7C");

// A control with three persistent properties whose defaults changed between versions 1 and 2.
class PartsControl : public COleControl {
  // The factory below names this class through RUNTIME_CLASS and creates it from there, which
  // needs dynamic creation and a constructor without arguments.
  DECLARE_DYNCREATE(PartsControl)
 public:
  PartsControl() {
    // The second id is the event interface. It is the one that GetGUID reports and that
    // FindConnectionPoint accepts in the event test.
    InitializeIIDs(&IID_IDispatch, &DIID_TestPartsEvents);
    ++alive;
  }
  ~PartsControl() override { --alive; }
  // One body serves loading, saving and resetting, with px deciding the direction. The last
  // argument of each PX call is the default, taken when the source has no value of that name. A
  // property added here therefore also changes the saved form.
  void DoPropExchange(CPropExchange* px) override {
    // The high word is the major version, so 0x20000 is 2.0. It is exchanged before the
    // properties, and GetVersion reads it back at the end.
    ExchangeVersion(px, 0x20000);
    PX_Long(px, "Count", count, 7);
    PX_String(px, "Title", title, "none");
    PX_Bool(px, "Shown", shown, TRUE);
    loadedVersion = px->GetVersion();
  }
  // Claims the key 'A' and declines the others. The count goes up either way, so a test can tell
  // that the control was asked first even when it declined.
  BOOL PreTranslateMessage(MSG* msg) override {
    ++preTranslated;
    return msg->wParam == 'A';
  }
  void OnEventAdvise(BOOL advise) override { advises.push_back(advise); }
  LONG count = 0;
  CString title;
  BOOL shown = FALSE;
  DWORD loadedVersion = 0;
  int preTranslated = 0;
  std::vector<BOOL> advises;
  // Counts the live instances across all tests. The factory test expects exactly 2 and then 0, so
  // a control leaked by an earlier test would make it fail.
  static int alive;
};
int PartsControl::alive = 0;
IMPLEMENT_DYNCREATE(PartsControl, COleControl)

template <class I>
CComPtr<I> part(PartsControl* control) {
  // The query adds a reference that the returned pointer gives back. If the control lacks the
  // interface the pointer stays null, so callers assert on it before use.
  CComPtr<I> out;
  control->ExternalQueryInterface(&__uuidof(I), reinterpret_cast<void**>(&out));
  return out;
}

// A site that records what reaches its control-site and ambient sides.
struct RecordingSite : IOleClientSite, IOleControlSite, IDispatch {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown is reached through three bases here, and a bare cast would be ambiguous. It is
    // answered through IOleClientSite each time, since COM identity needs one fixed pointer.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleControlSite) *ppv = static_cast<IOleControlSite*>(this);
    else if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
    else return E_NOINTERFACE;
    return S_OK;
  }
  // The counts are constants because the site lives on the test's stack and is never deleted
  // through Release. The test must therefore detach it from the control before it goes out of
  // scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOTIMPL; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  // Records the key and returns whatever the test has put in keyAnswer, so that both a site that
  // uses the key and one that does not can be played.
  STDMETHODIMP TranslateAccelerator(LPMSG msg, DWORD) override {
    keys.push_back(UINT(msg->wParam));
    return keyAnswer;
  }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override {
    ++propertyFrames;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // User mode is the only ambient property this site knows. Other ids fail here, and
    // GetAmbientProperty turns that into FALSE.
    if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;  // converted by the control to what it asks for
    result->lVal = 1;
    return S_OK;
  }
  std::vector<UINT> keys;
  HRESULT keyAnswer = S_FALSE;
  int propertyFrames = 0;
};

// An event sink that records the ids it hears.
struct EventSink : IDispatch {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    // Unlike the site, the sink really counts, as the caller now holds another reference.
    ++refs;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // The count falls but nothing is deleted, as the sink is a local of the test.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    heard.push_back(id);
    return S_OK;
  }
  // Starts at 1 for the test's own hold on it. Being back at 1 after Unadvise shows that the
  // control kept no reference.
  ULONG refs = 1;
  std::vector<DISPID> heard;
};

// Makes a memory stream holding the bytes. TRUE lets the stream free its memory on its last
// release. With no bytes the write is skipped and the stream has length zero.
CComPtr<IStream> streamOf(const std::string& bytes) {
  CComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  // Writing leaves the position at the end, so without this seek a reader would find nothing.
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Takes the length from Stat, not from the current position, then rewinds and reads it all. The
// stream is left at its end.
std::string bytesOf(IStream* stream) {
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

TEST(ControlParts, KeysGoToTheControlFirstThenToItsSite) {
  // The new control begins with a reference belonging to the test, which ExternalRelease gives
  // back at the end. It is not deleted directly, because interface pointers may still hold it.
  auto* control = new PartsControl;
  RecordingSite site;
  part<IOleObject>(control)->SetClientSite(&site);
  CComPtr<IOleInPlaceActiveObject> active = part<IOleInPlaceActiveObject>(control);
  ASSERT_TRUE(active);
  MSG taken{nullptr, WM_KEYDOWN, 'A', 0, 0, {}};
  MSG passed{nullptr, WM_KEYDOWN, 'B', 0, 0, {}};
  EXPECT_EQ(active->TranslateAccelerator(&taken), S_OK);
  EXPECT_TRUE(site.keys.empty());  // the control used it: the site never hears it
  // The control declines 'B', so the result is the site's own answer: S_FALSE now and S_OK once
  // keyAnswer is changed.
  EXPECT_EQ(active->TranslateAccelerator(&passed), S_FALSE);
  site.keyAnswer = S_OK;
  EXPECT_EQ(active->TranslateAccelerator(&passed), S_OK);
  EXPECT_EQ(site.keys, (std::vector<UINT>{'B', 'B'}));
  // One call for 'A' and two for 'B', while the site heard only the two.
  EXPECT_EQ(control->preTranslated, 3);

  BOOL userMode = FALSE;
  EXPECT_TRUE(control->GetAmbientProperty(DISPID_AMBIENT_USERMODE, VT_BOOL, &userMode));
  EXPECT_TRUE(userMode);
  EXPECT_FALSE(control->GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, VT_I4, &userMode));
  // The properties verb shows the site's frame; the control names no pages.
  EXPECT_EQ(part<IOleObject>(control)->DoVerb(OLEIVERB_PROPERTIES, nullptr, &site, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(site.propertyFrames, 1);
  // The fields start with junk values, so the checks below prove that GetPages writes both even
  // when there are no pages.
  CAUUID pages{5, reinterpret_cast<GUID*>(1)};
  EXPECT_EQ(part<ISpecifyPropertyPages>(control)->GetPages(&pages), S_OK);
  EXPECT_EQ(pages.cElems, 0u);
  EXPECT_EQ(pages.pElems, nullptr);
  // The site is a local, so the control has to let go of it while it still exists.
  part<IOleObject>(control)->SetClientSite(nullptr);
  control->ExternalRelease();
}

TEST(ControlParts, PropertiesSurviveASaveAndDamagedStreamsGiveTheDefaults) {
  auto* first = new PartsControl;
  CComPtr<IPersistStreamInit> persist = part<IPersistStreamInit>(first);
  ASSERT_TRUE(persist);
  // InitNew runs the property exchange with no stream behind it, which gives each member its
  // default: the constructor's 0 in count becomes 7.
  EXPECT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(first->count, 7);
  EXPECT_EQ(first->title, "none");
  EXPECT_EQ(first->loadedVersion, 0x20000u);
  // All three values differ from their defaults, so the second control can only have got them from
  // the stream. The title also takes text outside ASCII through the round trip.
  first->count = -3;
  first->title = "Ünïcode";
  first->shown = FALSE;
  first->SetModifiedFlag();
  EXPECT_EQ(persist->IsDirty(), S_OK);
  CComPtr<IStream> saved = streamOf("");
  // TRUE asks Save to clear the modified flag, which is why IsDirty goes from S_OK to S_FALSE.
  ASSERT_EQ(persist->Save(saved, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER size{};
  persist->GetSizeMax(&size);
  const std::string bytes = bytesOf(saved);
  // The size announced must be exactly the number of bytes written, since a container may reserve
  // its space by it.
  EXPECT_EQ(size.QuadPart, bytes.size());

  auto* second = new PartsControl;
  CComPtr<IPersistStreamInit> reader = part<IPersistStreamInit>(second);
  ASSERT_EQ(reader->Load(streamOf(bytes)), S_OK);
  EXPECT_EQ(second->count, -3);
  EXPECT_EQ(second->title, "Ünïcode");
  EXPECT_FALSE(second->shown);

  // The cut case is made from the good stream saved above by dropping its last two bytes. The byte
  // strings carry explicit lengths because they contain zeros, at which a plain literal would end.
  struct Case {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"empty", ""},
      {"cut in a value", bytes.substr(0, bytes.size() - 2)},
      {"too many values", std::string("\xff\xff\xff\x7f", 4)},
      {"a name of length 0", std::string("\x01\0\0\0\0\0", 6)},
  };
  for (const Case& c : damaged) {
    // 99 is neither the default nor the saved -3, so finding 7 afterwards shows that the failed
    // load itself reset the member. Load reports E_FAIL and still leaves usable defaults.
    second->count = 99;
    EXPECT_EQ(reader->Load(streamOf(c.bytes)), E_FAIL) << c.what;
    EXPECT_EQ(second->count, 7) << c.what;
    EXPECT_EQ(second->title, "none") << c.what;
  }
  // A stream of one value only (an older control): the others take their defaults.
  const std::string onlyCount = std::string("\x01\0\0\0\x05\0Count\x03\x04\0\0\0", 16) + std::string("\x2a\0\0\0", 4);
  // The last four bytes are the value, low byte first: 0x2a is 42. The load succeeds, and with no
  // version in the stream the version reads as the current 0x20000.
  ASSERT_EQ(reader->Load(streamOf(onlyCount)), S_OK);
  EXPECT_EQ(second->count, 42);
  EXPECT_EQ(second->title, "none");
  EXPECT_TRUE(second->shown);
  EXPECT_EQ(second->loadedVersion, 0x20000u);
  first->ExternalRelease();
  second->ExternalRelease();
}

TEST(ControlParts, AdvisedSinksHearEventsUnlessFrozen) {
  auto* control = new PartsControl;
  CComPtr<IProvideClassInfo2> info = part<IProvideClassInfo2>(control);
  GUID events{};
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_EQ(events, DIID_TestPartsEvents);
  CComPtr<IConnectionPoint> point;
  // This control offers no connection point for property notifications. The failed call leaves
  // point empty for the next one to fill.
  EXPECT_EQ(part<IConnectionPointContainer>(control)->FindConnectionPoint(IID_IPropertyNotifySink, &point),
            CONNECT_E_NOCONNECTION);
  ASSERT_EQ(part<IConnectionPointContainer>(control)->FindConnectionPoint(DIID_TestPartsEvents, &point), S_OK);
  EventSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  control->FireEvent(12);
  // An event fired while frozen is dropped and not kept for later: 13 is missing from the list
  // even after the thaw, which leaves 12 and 14.
  part<IOleControl>(control)->FreezeEvents(TRUE);
  control->FireEvent(13);
  part<IOleControl>(control)->FreezeEvents(FALSE);
  control->FireEvent(14);
  EXPECT_EQ(sink.heard, (std::vector<DISPID>{12, 14}));
  // No connection has this cookie. The refusal must leave the real one in place, as the next call
  // shows by succeeding.
  EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.refs, 1u);
  // The control is told once when the sink connects and once when it leaves. The refused Unadvise
  // adds no entry.
  EXPECT_EQ(control->advises, (std::vector<BOOL>{TRUE, FALSE}));
  point.Release();
  control->ExternalRelease();
}

// The test program as a control library: its module object and one factory.
class TestControlModule : public COleControlModule {
 public:
  // Counts the starts and leaves the real work and the result to the base class.
  BOOL InitInstance() override {
    ++starts;
    return COleControlModule::InitInstance();
  }
  int starts = 0;
};
// A global, so that it exists before the tests run. The library functions are never handed the
// module and have to find it themselves.
TestControlModule testModule;

class PartsFactory : public COleObjectFactory {
 public:
  PartsFactory() : COleObjectFactory(CLSID_TestPartsControl, RUNTIME_CLASS(PartsControl), TRUE, "Tomelo.Test.Parts.1") {}
  // Serves both directions: FALSE removes the class and its ProgID, TRUE writes them. The
  // arguments come back as registry text in the last test, for instance the status bits 0x20191 as
  // the decimal 131473 and the 1, 0 at the end as version "1.0".
  BOOL UpdateRegistry(BOOL bRegister) override {
    if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
    return AfxOleRegisterControlClass(AfxGetInstanceHandle(), m_clsid, m_lpszProgID, 0, 1, afxRegApartmentThreading,
                                      0x20191, LIBID_TestParts, 1, 0);
  }
} partsFactory;
// Its existence is what makes the type library known by id. AfxOleRegisterTypeLib refuses an id
// that has no such description.
const tomelo::com::TypeLibDescription partsLibrary(LIBID_TestParts, 1, 0, "TestPartsLib");

// Reads one value below HKEY_CLASSES_ROOT, or the key's default value when value is null. A
// missing key and a missing value give different marker texts, so neither can be mistaken for a
// value that is present but empty, as the one under Control is.
std::string registryText(const std::string& key, const char* value = nullptr) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char data[1024] = {};
  DWORD size = sizeof data, type = 0;
  const LSTATUS rc = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

TEST(ControlLibrary, ItsFactoryMakesANewControlPerRequestAndTheLibraryUnloadsWhenNoneIsLeft) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(AfxDllGetClassObject(CLSID_TestPartsControl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IClassFactory* none = nullptr;
  // A well-formed id that no factory carries is refused with the code COM expects for an unknown
  // class.
  EXPECT_EQ(AfxDllGetClassObject(LIBID_TestParts, IID_IClassFactory, reinterpret_cast<void**>(&none)),
            CLASS_E_CLASSNOTAVAILABLE);
  // The first request for a class object is what starts the module.
  EXPECT_EQ(testModule.starts, 1);
  CComPtr<IOleObject> one, two;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&one)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&two)), S_OK);
  EXPECT_NE(one.p, two.p);
  EXPECT_EQ(PartsControl::alive, 2);
  CLSID clsid{};
  EXPECT_EQ(one->GetUserClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestPartsControl);
  CComPtr<IUnknown> aggregated;
  // Passing an outer object asks for aggregation, which this factory refuses. No control is left
  // over from the attempt, as the count drops to 0 below.
  EXPECT_EQ(factory->CreateInstance(one, IID_IUnknown, reinterpret_cast<void**>(&aggregated)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
  one.Release();
  two.Release();
  EXPECT_EQ(PartsControl::alive, 0);
  // The test still holds the factory here, so a held factory alone does not keep the library
  // loaded. Live controls do, and so does the lock tried next.
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  // Asked again, the module is not started twice.
  CComPtr<IClassFactory> again;
  ASSERT_EQ(AfxDllGetClassObject(CLSID_TestPartsControl, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(testModule.starts, 1);
}

TEST(ControlLibrary, RegistersItsControlsAndTypeLibraryAndRemovesThem) {
  const std::string clsid = "CLSID\\" + tomelo::com::guidToString(CLSID_TestPartsControl);
  const std::string library = "TypeLib\\" + tomelo::com::guidToString(LIBID_TestParts);
  // This call reaches partsFactory without naming it. The type library is no factory's business
  // and needs the separate call after it.
  ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
  ASSERT_TRUE(AfxOleRegisterTypeLib(AfxGetInstanceHandle(), LIBID_TestParts));
  char self[4096] = "";
  GetModuleFileName(nullptr, self, sizeof self);
  // A null value name stands for the key's default value. The MiscStatus text is the factory's
  // 0x20191 written in decimal, 131473.
  struct Case {
    std::string key;
    const char* value;
    std::string expected;
  } written[] = {
      {clsid + "\\InprocServer32", nullptr, self},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\MiscStatus\\1", nullptr, "131473"},
      {clsid + "\\ToolboxBitmap32", nullptr, std::string(self) + ", 1"},
      {clsid + "\\TypeLib", nullptr, tomelo::com::guidToString(LIBID_TestParts)},
      {clsid + "\\Version", nullptr, "1.0"},
      {clsid + "\\ProgID", nullptr, "Tomelo.Test.Parts.1"},
      {clsid + "\\Control", nullptr, ""},
      {"Tomelo.Test.Parts.1\\CLSID", nullptr, tomelo::com::guidToString(CLSID_TestPartsControl)},
      {library + "\\1.0", nullptr, "TestPartsLib"},
      {library + "\\1.0\\0\\linux64", nullptr, self},
  };
  for (const Case& c : written) EXPECT_EQ(registryText(c.key, c.value), c.expected) << c.key;
  CComPtr<ITypeLib> loaded;
  EXPECT_EQ(LoadRegTypeLib(LIBID_TestParts, 1, 0, 0, &loaded), S_OK);
  // Version 1.0 is registered, and a request for major version 2 is not satisfied by it.
  EXPECT_EQ(LoadRegTypeLib(LIBID_TestParts, 2, 0, 0, &loaded), TYPE_E_LIBNOTREGISTERED);
  EXPECT_FALSE(AfxOleRegisterTypeLib(AfxGetInstanceHandle(), CLSID_TestPartsControl));  // declared by nobody

  EXPECT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));
  EXPECT_TRUE(AfxOleUnregisterTypeLib(LIBID_TestParts));
  // Checking the top keys is enough, since a subkey cannot outlive its parent.
  for (const std::string& gone : {clsid, library, std::string("Tomelo.Test.Parts.1")})
    EXPECT_EQ(registryText(gone), "<no key>") << gone;
  EXPECT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));  // twice is as good as once
  // Removing the type library twice is reported as a failure, unlike the factories just above.
  EXPECT_FALSE(AfxOleUnregisterTypeLib(LIBID_TestParts));
}

}  // namespace
