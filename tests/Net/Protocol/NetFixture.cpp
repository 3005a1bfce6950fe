// The fixture of the network library's tests.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include "tests/Net/Protocol/NetFixture.h"

#include "Os/Utils/TMimeHelpers.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/ThreadHop.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

namespace nettest {

namespace {

// Builds the surroundings the network tests share and takes them down again. SetUp points the
// preferences at the built packs, registers the cache and network modules, makes the machine look
// connected through a LAN, initialises the protocols and then starts the loopback server with the
// test's routes. The helpers bind URLs through the session and look into or fill the caches
// directly, so a test can compare what was served with what was stored. Request counts are shared
// between the server's threads and the test, and are kept under a lock.
BOOL connectedLan(LPDWORD flags) {
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

// Expresses a folder relative to the executable's own, as the RelativePath preferences are
// written. For an executable in /b/tests and the folder /b/Skins this gives ../Skins.
std::string relativeToTests(const std::string& folder) {
  std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path();
  return std::filesystem::relative(folder, exe).string();
}

// The caller owns the result and must free it with SysFreeString.
BSTR bstr(const std::string& text) { return SysAllocString(tomelo::com::toUtf16(text).c_str()); }

}  // namespace

// Reads in binary so that image bytes compare exactly. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bind information interface is answered here, the rest by RecordingSink. No reference is
// counted, because AddRef and Release return constants and the sink lives as long as the test's
// variable.
STDMETHODIMP HeaderSink::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IInternetBindInfo) {
    *ppv = static_cast<IInternetBindInfo*>(this);
    return S_OK;
  }
  return RecordingSink::QueryInterface(riid, ppv);
}

STDMETHODIMP HeaderSink::GetBindInfo(DWORD* flags, BINDINFO* info) {
  *flags = BINDF_ASYNCHRONOUS | BINDF_PULLDATA;
  // The caller's cbSize says how much may be cleared. It is saved first, since the memset wipes it
  // too, and then put back.
  ULONG size = info->cbSize;
  std::memset(info, 0, size);
  info->cbSize = size;
  return S_OK;
}

STDMETHODIMP HeaderSink::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  *fetched = 0;
  // Just the extra headers are offered. Anything else, or no headers at all, is left to the
  // default setting with a fetched count of 0.
  if (type != BINDSTRING_HEADERS || count < 1 || headers.empty()) return INET_E_USE_DEFAULT_SETTING;
  std::u16string w = tomelo::com::toUtf16(headers);
  // Allocated with CoTaskMemAlloc because the receiver frees it. The extra unit is for the
  // terminator: "X-Tomelo: root\r\n" has 16 characters and so takes 17 units, or 34 bytes.
  strings[0] = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(char16_t)));
  std::memcpy(strings[0], w.c_str(), (w.size() + 1) * sizeof(char16_t));
  *fetched = 1;
  return S_OK;
}

void NetTest::SetUp() {
  UrlMonTest::SetUp();
  // Makes the build folder the program folder. Filter servers outside it are refused, as the
  // module tests show.
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  app_.SetRegistryKey("Tomelo");
  std::string bin = tomelo::test::binDir();
  TPreferences("Interface\\Language").SetString("RelativePath", CString(relativeToTests(bin + "/Languages").c_str()));
  TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
  TPreferences("Interface\\Skin").SetString("RelativePath", CString(relativeToTests(bin + "/Skins").c_str()));
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/English.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  // Registration has to precede the creation of TNetworkInit, whose class comes from it, and Init,
  // which reads the handler list it writes.
  ASSERT_EQ(tomelo::com::registerServerModule(bin + "/TLCache.so", true), S_OK);
  ASSERT_EQ(tomelo::com::registerServerModule(bin + "/TLNet.so", true), S_OK);
  // Fixed before Init and before a request is made, so results do not depend on the network of the
  // machine running the tests.
  tomelo::net::SetConnectedStateSource(&connectedLan);
  ASSERT_EQ(init_.CoCreateInstance(CLSID_TNetworkInit), S_OK);
  ASSERT_EQ(init_->Init(), S_OK);
  // Routes are added while the server is not yet running, so no request can meet a half-filled
  // table.
  routes();
  server_.start();
}

void NetTest::TearDown() {
  // The online state belongs to the process: a test that went offline leaves it online again.
  if (init_) {
    CComPtr<IInternetStatus> online;
    if (SUCCEEDED(online.CoCreateInstance(CLSID_TInternetStatus))) online->SetOnline(1, nullptr);
    init_->Uninit();
  }
  init_.Release();
  tomelo::net::SetConnectedStateSource(nullptr);
  TPreferences::Purge();
  // What the MIME helpers learnt from keys a test wrote is program-wide too.
  ForgetMimeHelperCaches();
  UrlMonTest::TearDown();
}

HRESULT NetTest::fetch(const std::string& url, RecordingSink& sink, IInternetBindInfo* info, DWORD grfPI, bool pump) {
  std::u16string wide = tomelo::com::toUtf16(url);
  IInternetProtocol* binding = nullptr;
  // EXPECT is used throughout because ASSERT returns without a value and cannot be used in a
  // function returning HRESULT.
  EXPECT_EQ(session_->CreateBinding(nullptr, wide.c_str(), nullptr, nullptr, &binding, 0), S_OK);
  // Lets a sink callback reach the running binding, for instance to abort it. It is set before
  // Start, because reports can arrive during that call, and cleared once the binding is released.
  sink.binding = binding;
  HRESULT hr = binding->Start(wide.c_str(), &sink, info, grfPI, 0);
  // A served or pending request is pumped until the sink has its result. S_FALSE or an error means
  // nothing will follow, so waiting would just run into the limit.
  if (pump && (hr == S_OK || hr == E_PENDING)) {
    EXPECT_TRUE(tomelo::net::PumpNetworkReportsUntil([&] { return sink.done; }, 10000)) << url;
  }
  binding->Terminate(0);
  binding->Release();
  sink.binding = nullptr;
  return hr;
}

// The id is written as one base 35 digit: 7 gives "7", 12 gives "c", and 35 wraps round to "0". So
// internal("/a.htm", 7, true) begins with "pelinor:(id=7,root)" followed by the server's URL.
std::string NetTest::internal(const std::string& path, int id, bool root) const {
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxy";
  return std::string("pelinor:(id=") + digits[id % 35] + (root ? ",root)" : ")") + server_.url(path);
}

CComPtr<IInternetStatus> NetTest::status() {
  CComPtr<IInternetStatus> s;
  EXPECT_EQ(s.CoCreateInstance(CLSID_TInternetStatus), S_OK);
  return s;
}

// The interface takes "online", hence the reversed value.
void NetTest::setOffline(bool offline) { EXPECT_EQ(status()->SetOnline(offline ? 0 : 1, nullptr), S_OK); }

std::string NetTest::cached(const std::string& url, const char* cache) {
  CComPtr<IPelinorCacheEntry> entry;
  std::u16string name = tomelo::com::toUtf16(cache);
  if (FAILED(CacheGetEntry(tomelo::com::toUtf16(url).c_str(), name.c_str(), &entry, 1)) || !entry) return "<none>";
  CComBSTR path;
  entry->GetLocalFile(&path);
  return readFile(tomelo::com::toUtf8(std::u16string_view(path, path.Length())));
}

std::string NetTest::header(const std::string& url, const char* name, const char* cache) {
  CComPtr<IPelinorCacheEntry> entry;
  std::u16string c = tomelo::com::toUtf16(cache);
  if (FAILED(CacheGetEntry(tomelo::com::toUtf16(url).c_str(), c.c_str(), &entry, 1)) || !entry) return "<none>";
  CComBSTR value;
  BSTR n = bstr(name);
  entry->GetHeader(n, 0, &value);
  SysFreeString(n);
  return value ? tomelo::com::toUtf8(std::u16string_view(value, value.Length())) : "<null>";
}

// Puts a finished entry in a cache without using the network. The order matters: create, set the
// header, write the body file whose path the entry supplies, and commit last. A null type leaves
// the entry without a Content-Type.
void NetTest::store(const std::string& url, const char* cacheName, const std::string& body, const char* type) {
  CComPtr<IPelinorCache> cache;
  ASSERT_EQ(GetCache(tomelo::com::toUtf16(cacheName).c_str(), &cache), S_OK);
  CComPtr<IPelinorCacheEntry> entry;
  BSTR u = bstr(url);
  ASSERT_EQ(cache->CreateEntry(u, &entry), S_OK);
  SysFreeString(u);
  if (type) {
    BSTR n = bstr("Content-Type"), v = bstr(type);
    entry->SetHeader(n, v);
    SysFreeString(n);
    SysFreeString(v);
  }
  CComBSTR path;
  entry->GetLocalFile(&path);
  // The unnamed stream is destroyed at the end of this statement, so the body is flushed and
  // closed before Commit.
  std::ofstream(tomelo::com::toUtf8(std::u16string_view(path, path.Length())), std::ios::binary) << body;
  ASSERT_EQ(entry->Commit(), S_OK);
}

// Server handlers count on their own threads, hence the lock. A path never requested reads as 0,
// because the lookup creates its counter.
int NetTest::hits(const std::string& path) {
  std::lock_guard<std::mutex> g(hitsLock_);
  return hits_[path];
}

void NetTest::hit(const std::string& path) {
  std::lock_guard<std::mutex> g(hitsLock_);
  ++hits_[path];
}

}  // namespace nettest
