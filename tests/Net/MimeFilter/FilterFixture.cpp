// The fixture of the filter tests.
#include "tests/Net/MimeFilter/FilterFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Net/Protocol/NetLib.h"
#include "Net/TLPFilter.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

namespace fs = std::filesystem;

namespace filtertest {

// Prepares and clears the surroundings of a filter test and reads back what the filters left.
// SetUp lays out the program folder, points TOMELO_PROGRAM_DIR at it, registers the cache and
// network servers from there, and only then sets up the export engines. TearDown undoes this in an
// order that releases COM objects before COM ends. The helpers below it look up cache entries and
// call the recording kit by function name.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string fixture(const std::string& name) { return std::string(TOMELO_FILTER_FIXTURES) + "/" + name; }

std::vector<std::string> temporaryFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (auto& e : fs::directory_iterator(static_cast<LPCSTR>(TSystemInfo::GetTempPathA()), ec)) out.push_back(e.path());
  return out;
}

void FilterTest::SetUp() {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  work_ = tomelo::test::makeTempDir("work");
  if (realKit_) {
    programFolder_ = tomelo::test::binDir();
    kitFolder_ = programFolder_ + "/Kit";
  } else {
    programFolder_ = tomelo::test::makeTempDir("program");
    kitFolder_ = programFolder_ + "/Modules/Kit";
    fs::create_directories(kitFolder_);
    for (auto& e : fs::directory_iterator(TOMELO_FAKE_KIT))
      fs::copy_file(e.path(), kitFolder_ + "/" + e.path().filename().string());
    // The servers are registered from the program folder, so the new folder needs its own copies.
    for (const char* server : {"TLCache.so", "TLNet.so"})
      fs::copy_file(tomelo::test::binDir() + "/" + server, programFolder_ + "/" + server);
  }
  setenv("TOMELO_PROGRAM_DIR", programFolder_.c_str(), 1);
  for (const char* server : {"TLCache.so", "TLNet.so"})
    ASSERT_EQ(tomelo::com::registerServerModule(programFolder_ + "/" + server, true), S_OK) << server;
  // The internal URLs of the pictures are combined by the network library's protocols.
  ASSERT_EQ(network_.CoCreateInstance(CLSID_TNetworkInit), S_OK);
  ASSERT_EQ(network_->Init(), S_OK);
  // Engines left from earlier would still belong to another program folder, so they are dropped
  // before new ones are configured.
  DeleteExportEngines();
  ConfigureExportEngine("HTML", "INSO");
  ConfigureExportEngine("GIF", "INSO");
}

void FilterTest::TearDown() {
  // TearDown runs even when an assertion in SetUp failed, so the network object may be missing.
  if (network_) network_->Uninit();
  // Has to be released before CoUninitialize; the member's own destructor would come too late.
  network_.Release();
  DeleteExportEngines();
  if (kitModule_) FreeLibrary(static_cast<HMODULE>(kitModule_));
  kitModule_ = nullptr;
  ConfigureExportEngine("HTML", "INSO");
  ConfigureExportEngine("GIF", "INSO");
  // Later code in the process finds the build's folder again, not this test's own.
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  CoUninitialize();
}

void* FilterTest::kitProc(const char* name) {
  // Held until the test ends, so that what the test sets stays for the engines that load the kit after it.
  if (!kitModule_) kitModule_ = LoadLibrary((kitFolder_ + "/SCCUT.DLL").c_str());
  return kitModule_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(kitModule_), name)) : nullptr;
}

// Gives "<no kit>" when the library or the function is not found, as a null function pointer
// cannot be called.
std::string FilterTest::journal() {
  auto f = kit<const char* (*)()>("FakeKitJournal");
  return f ? f() : "<no kit>";
}

void FilterTest::failKit(const char* call) {
  if (auto f = kit<void (*)(const char*)>("FakeKitFail")) f(call);
}

namespace {

CComPtr<IPelinorCacheEntry> entryOf(const std::string& url, const char* cache) {
  CComPtr<IPelinorCacheEntry> entry;
  std::u16string name = tomelo::com::toUtf16(cache);
  // A failed lookup always yields a null entry, which is what the callers test for.
  if (FAILED(CacheGetEntry(tomelo::com::toUtf16(url).c_str(), name.c_str(), &entry, 0))) entry.Release();
  return entry;
}

}  // namespace

bool hasEntry(const std::string& url, const char* cache) { return entryOf(url, cache) != nullptr; }

std::string cachedBody(const std::string& url, const char* cache) {
  CComPtr<IPelinorCacheEntry> entry = entryOf(url, cache);
  if (!entry) return "<none>";
  CComBSTR path;
  entry->GetLocalFile(&path);
  return path ? readFile(tomelo::com::toUtf8(std::u16string_view(path, path.Length()))) : "<no body>";
}

std::string cachedHeader(const std::string& url, const char* name, const char* cache) {
  CComPtr<IPelinorCacheEntry> entry = entryOf(url, cache);
  if (!entry) return "<none>";
  CComBSTR value;
  entry->GetHeader(CComBSTR(name), 0, &value);
  return value ? tomelo::com::toUtf8(std::u16string_view(value, value.Length())) : "<null>";
}

}  // namespace filtertest
