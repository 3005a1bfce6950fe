// The network library module: its registry script, the network initialisation and the connection status.
#include <httplib.h>
#undef NOERROR
#undef LOCK_WRITE  // flock's; the storage lock types follow

#include <filesystem>

#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/Net/Session.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/Registry.h"
#include "tests/Net/Protocol/NetFixture.h"
#include "tests/support/TestHome.h"

namespace nettest {
namespace {

// Checks the network module from outside: what its registration writes and removes, what
// initialisation makes of those registry lists, and how the shared status object behaves. The base
// fixture has already registered the modules and called Init before a test body runs, so the tests
// count from that state. Handlers and filters are observed through the session's factory lookups.
// The status test swaps the process-wide connection source, which the fixture's TearDown resets.
const char kHandlers[] = "Software\\Tomelo\\NetLib\\Protocols\\Handler";
const char kFilters[] = "Software\\Tomelo\\NetLib\\Protocols\\Filter";

// Collects a key's values by name, with the key's default value under the empty name. A key that
// cannot be opened gives an empty map, the same as a key without values. The loop ends just on
// ERROR_NO_MORE_ITEMS; an index failing in another way is skipped.
std::map<std::string, std::string> values(HKEY root, const char* key) {
  std::map<std::string, std::string> out;
  TRegKey reg;
  if (reg.Open(root, key, KEY_READ) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    CString name, data;
    LONG st = reg.EnumValue(i, name, data);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st == ERROR_SUCCESS) out[static_cast<LPCSTR>(name)] = static_cast<LPCSTR>(data);
  }
  return out;
}

bool exists(HKEY root, const char* key) {
  TRegKey reg;
  return reg.Open(root, key, KEY_READ) == ERROR_SUCCESS;
}

// Counts the factories registered for a scheme. The list hands over references, so they are
// released here, and the count is taken from the vector afterwards without touching the pointers
// again.
size_t nameSpaces(const char16_t* scheme) {
  auto list = tomelo::net::NameSpaceFactories(scheme);
  for (IClassFactory* f : list) f->Release();
  return list.size();
}

using ModuleTest = NetTest;

TEST_F(ModuleTest, RegistrationReplacesTheHandlerListAndUnregistrationKeepsTheCompanyKeys) {
  std::string module = tomelo::test::binDir() + "/TLNet.so";
  TRegKey handlers;
  ASSERT_EQ(handlers.Create(HKEY_LOCAL_MACHINE, kHandlers), ERROR_SUCCESS);
  // A leftover handler from before. Comparing the complete map below shows that registration
  // clears the list first instead of adding to it.
  handlers.SetValue("{00000000-0000-0000-0000-000000000001}", "stale");
  handlers.Close();
  ASSERT_EQ(tomelo::com::registerServerModule(module, true), S_OK);
  auto listed = values(HKEY_LOCAL_MACHINE, kHandlers);
  EXPECT_EQ(listed, (std::map<std::string, std::string>{{"", "This is to use the cache"},
                                                          {"about", tomelo::com::guidToString(CLSID_TAboutProtocol)},
                                                          {"internal", tomelo::com::guidToString(CLSID_TInternalProtocol)},
                                                          {"pelinor", tomelo::com::guidToString(CLSID_TPelinorProtocol)}}));
  EXPECT_EQ(values(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo")["Protocol Syntax"], "pelinor:(id=%1)%2");

  ASSERT_EQ(tomelo::com::registerServerModule(module, false), S_OK);
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, kHandlers));
  for (const char* kept : {"Software\\Tomelo", "Software\\Tomelo\\Tomelo", "Software\\Tomelo\\NetLib"})
    EXPECT_TRUE(exists(HKEY_LOCAL_MACHINE, kept)) << kept;
  // The ProgID must be gone as well: the lookup may fail with whatever code, as long as it is not
  // S_OK.
  CLSID clsid;
  EXPECT_NE(CLSIDFromProgID(u"Tomelo.Net.Protocol.pelinor", &clsid), S_OK);
}

TEST_F(ModuleTest, InitRegistersTheListedHandlersOnceAndUninitRevokesThem) {
  EXPECT_EQ(nameSpaces(u"pelinor"), 1u);
  EXPECT_EQ(nameSpaces(u"about"), 1u);
  EXPECT_EQ(nameSpaces(u"internal"), 1u);
  // SetUp has already called Init on this object, so a second call changes nothing and says so
  // with S_FALSE. The count stays at one factory, and a single Uninit is enough to take it away.
  EXPECT_EQ(init_->Init(), S_FALSE) << "registered once";
  EXPECT_EQ(nameSpaces(u"pelinor"), 1u);
  EXPECT_EQ(init_->Uninit(), S_OK);
  EXPECT_EQ(nameSpaces(u"pelinor"), 0u);
  // Surplus calls answer S_FALSE and are not counted, so one Init brings the handlers back. Ending
  // on Init also leaves the object in the state in which TearDown expects to call Uninit.
  EXPECT_EQ(init_->Uninit(), S_FALSE);
  EXPECT_EQ(init_->Uninit(), S_FALSE);
  EXPECT_EQ(init_->Init(), S_OK) << "an Uninit too many leaves nothing to make up";
  EXPECT_EQ(nameSpaces(u"pelinor"), 1u);
}

TEST_F(ModuleTest, FiltersNamedLikeATypeAreRegisteredAndOnlyServersOfTheProgramFolderAreMade) {
  // A class whose server lies outside the program folder.
  const char clsid[] = "{6A3D0C21-5B1E-4C8F-9D2A-7E4B1C3D5F60}";
  TRegKey server;
  ASSERT_EQ(server.Create(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + clsid + "\\InprocServer32").c_str()),
            ERROR_SUCCESS);
  // A genuine module is copied, so the refusal further down comes from its folder and not from a
  // file that cannot be loaded.
  std::string elsewhere = tomelo::test::makeTempDir("elsewhere") + "/Filter.so";
  std::filesystem::copy_file(tomelo::test::binDir() + "/TLCache.so", elsewhere);  // a real module, in the wrong place
  server.SetValue(elsewhere.c_str());
  TRegKey filters;
  ASSERT_EQ(filters.Create(HKEY_LOCAL_MACHINE, kFilters), ERROR_SUCCESS);
  filters.SetValue(clsid, "text/x-converted");
  filters.SetValue(clsid, "noslash");
  filters.Close();
  // The fixture's object ran Init before these filters were written. A second object reads the
  // list anew, and its Init returns S_OK, which shows that the "once" is kept per object.
  CComPtr<INetworkInit> second;
  ASSERT_EQ(second.CoCreateInstance(CLSID_TNetworkInit), S_OK);
  ASSERT_EQ(second->Init(), S_OK);
  IClassFactory* typed = tomelo::net::MimeFilterFactory(u"text/x-converted");
  // Registering succeeds even for a server in the wrong folder. The refusal comes when an instance
  // is asked for, with E_ACCESSDENIED and a null result.
  ASSERT_NE(typed, nullptr);
  // A name without a slash is no MIME type, so it is passed over without making Init fail.
  EXPECT_EQ(tomelo::net::MimeFilterFactory(u"noslash"), nullptr);
  void* made = nullptr;
  EXPECT_EQ(typed->CreateInstance(nullptr, IID_IInternetProtocol, &made), E_ACCESSDENIED);
  EXPECT_EQ(made, nullptr);
  typed->Release();
  EXPECT_EQ(second->Uninit(), S_OK);
  EXPECT_EQ(tomelo::net::MimeFilterFactory(u"text/x-converted"), nullptr);
}

// Stands in for the system's connection query with "no connection"; the flags are optional and are
// cleared when given.
BOOL notConnected(LPDWORD flags) {
  if (flags) *flags = 0;
  return FALSE;
}

TEST_F(ModuleTest, TheStatusIsOneObjectWhoseOfflineModeIsTheUsers) {
  CComPtr<IInternetStatus> first = status(), second = status();
  // Compares the raw pointers: two creations give the same object, so the token set through one is
  // read through the other.
  EXPECT_EQ(first.p, second.p);
  first->put_ProductToken(CComBSTR("Tomelo-2.0FR"));
  CComBSTR token;
  second->get_ProductToken(&token);
  EXPECT_EQ(std::u16string(token, token.Length()), u"Tomelo-2.0FR");

  LONG online = -1, counter = -1, value = -1;
  // Asking is itself counted: three calls give 1, 2 and 3. SetOnline resets the counter, so the
  // next call reads 1 again.
  for (LONG expected : {1, 2, 3}) {
    EXPECT_EQ(first->IsOnline(&online, &counter), S_OK);
    EXPECT_EQ(online, 1);
    EXPECT_EQ(counter, expected);
  }
  EXPECT_EQ(first->SetOnline(1, &value), S_OK);
  EXPECT_EQ(value, 1) << "connected";
  first->IsOnline(&online, &counter);
  EXPECT_EQ(counter, 1) << "the counter starts again";

  EXPECT_EQ(first->SetOnline(0, nullptr), S_OK);
  first->IsOnline(&online, nullptr);
  EXPECT_EQ(online, 0);
  // The stored value has the opposite sense to the argument: SetOnline(0) writes 1 to
  // GlobalUserOffline.
  DWORD stored = 0, size = sizeof stored;
  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                         KEY_READ, &key),
            ERROR_SUCCESS);
  RegQueryValueEx(key, "GlobalUserOffline", nullptr, nullptr, reinterpret_cast<LPBYTE>(&stored), &size);
  RegCloseKey(key);
  EXPECT_EQ(stored, 1u) << "kept for the user's other processes";
  // Dial is refused while the user is offline, and accepted again after SetOnline(1), even with no
  // connection present.
  EXPECT_EQ(first->Dial(), E_FAIL);

  EXPECT_EQ(first->SetOnline(1, nullptr), S_OK);
  EXPECT_EQ(first->Dial(), S_OK);
  // The source is program-wide; TearDown sets it back to null, so later tests are not left
  // disconnected.
  tomelo::net::SetConnectedStateSource(&notConnected);
  EXPECT_EQ(first->IsConnected(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(first->Dial(), S_OK) << "nothing to dial";
  EXPECT_EQ(first->IsConfigured(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(first->RunConnectionWizard(), E_FAIL);
  EXPECT_EQ(first->IsOnline(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace nettest
