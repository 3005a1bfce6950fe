// The interface and class identifiers of the test COM server, shared by the server and its tests.
#pragma once

#include "Platform/Com/Ole.h"

TOMELO_GUID(CLSID_TestThing, "3B6E2D10-5A41-4C1E-9F00-7E57C0DE0001");
TOMELO_GUID(CLSID_TestMissing, "3B6E2D10-5A41-4C1E-9F00-7E57C0DE0002");  // registered by tests, served by no one

TOMELO_INTERFACE_IID(ITestThing, "3B6E2D10-5A41-4C1E-9F00-7E57C0DE1001");
struct ITestThing : IUnknown {
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) PURE;
  // Objects of the server alive now: two creations in one loaded module see each other.
  STDMETHOD(LiveObjects)(LONG* count) PURE;
  STDMETHOD(ModulePath)(BSTR* path) PURE;
};

// The per-user keys the server's registry script writes, below HKEY_CURRENT_USER.
#define TEST_SERVER_USER_KEY "Software\\TomeloTest\\Server"
