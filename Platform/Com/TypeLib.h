// Type libraries as the registry knows them: a server's dispatch tables are compiled into it, so a library is its description and its HKCR "TypeLib" keys.
#pragma once
#include "Platform/Com/Unknown.h"

#define TYPE_E_LIBNOTREGISTERED HRESULT(0x8002801DL)
#define TYPE_E_REGISTRYACCESS HRESULT(0x8002801CL)

// A registered library: it answers only IUnknown and itself (its members are the server's dispatch tables).
TOMELO_INTERFACE_IID(ITypeLib, "00020402-0000-0000-C000-000000000046");
struct ITypeLib : IUnknown {};

namespace tomelo::com {

// What a server declares of one of its type libraries, as a static object: found by its id from then on.
struct TypeLibDescription {
  TypeLibDescription(REFGUID libid, WORD major, WORD minor, const char* name);
  ~TypeLibDescription();
  TypeLibDescription(const TypeLibDescription&) = delete;
  TypeLibDescription& operator=(const TypeLibDescription&) = delete;
  GUID libid;
  WORD major;
  WORD minor;
  const char* name;
};

// The description declared with that id, or null.
const TypeLibDescription* FindTypeLib(REFGUID libid);
// TypeLib\{libid}\<major>.<minor>: the name, FLAGS "0", 0\linux64 the module's file and, when given, HELPDIR.
HRESULT RegisterTypeLib(const TypeLibDescription& library, const char* modulePath, const char* helpDir);

}  // namespace tomelo::com

// The library of that version when the registry holds it (TYPE_E_LIBNOTREGISTERED otherwise).
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** library);
// Removes the version's keys, and the library's key when no other version is left.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, int syskind);
