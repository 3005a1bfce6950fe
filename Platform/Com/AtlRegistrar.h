// The registrar: applies and removes registry scripts ("REGISTRY" resources) with %NAME% replacements.
//
// Script grammar (keywords and root names are not case-sensitive):
//   script   := { root '{' { key } '}' }
//   root     := HKCR | HKCU | HKLM | HKU | HKEY_CLASSES_ROOT | HKEY_CURRENT_USER | HKEY_LOCAL_MACHINE | HKEY_USERS
//   key      := [ ForceRemove | NoRemove | Delete ] name [ '=' value ] [ '{' { key | val } '}' ]
//   val      := val name '=' value
//   value    := s 'text' | d 'number' | b 'hex bytes'
//   name     := a word, or 'quoted text' ('' stands for one apostrophe inside quotes)
// Before parsing, %NAME% is replaced by the value given for NAME and %% by one percent sign.
// Registering creates the keys and sets the values; ForceRemove first removes the key with everything
// below it, Delete only removes it. Unregistering removes what registering made: ForceRemove keys whole,
// other keys once nothing is left below them, and the named values of the keys that stay; NoRemove
// keys are never removed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/Unknown.h"

class CRegObject {
 public:
  // A replacement of %name%; a later one of the same name (not case-sensitive) wins.
  HRESULT AddReplacement(const std::string& name, const std::string& value);
  HRESULT AddReplacement(LPCOLESTR name, LPCOLESTR value);
  HRESULT ClearReplacements();

  // DISP_E_EXCEPTION for a script that does not parse or names an unknown replacement (nothing is
  // written then); the registry's error as an HRESULT when a write fails (what was written stays).
  HRESULT StringRegister(const std::string& script);
  HRESULT StringUnregister(const std::string& script);
  // A script kept as a resource of type type (usually "REGISTRY") in a module.
  HRESULT ResourceRegister(HINSTANCE module, LPCSTR name, LPCSTR type);
  HRESULT ResourceUnregister(HINSTANCE module, LPCSTR name, LPCSTR type);

 private:
  HRESULT apply(const std::string& script, bool doRegister);
  std::vector<std::pair<std::string, std::string>> m_replacements;
};

namespace tomelo::com {

// Removes a key with all its subkeys; ERROR_SUCCESS also when it does not exist.
LONG deleteRegistryTree(HKEY parent, const std::string& subKey);

// A text with every apostrophe doubled, for a replacement that lands inside a quoted script text.
std::string quoteForScript(const std::string& text);

}  // namespace tomelo::com
