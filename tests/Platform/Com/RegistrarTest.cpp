// Registry scripts: what registering writes and unregistering leaves, as text dumps of the keys touched.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Win32/Registry.h"

namespace {

// Every key and value below HKCU\<path>, one line each, keys sorted, values in creation order.
void dump(HKEY parent, const std::string& path, const std::string& indent, std::string& out) {
  HKEY key;
  // A key that cannot be opened adds nothing, so a missing tree dumps as an empty text; the test
  // of bad scripts relies on this.
  if (RegOpenKeyEx(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out += indent + path + "\n";
  char name[256];
  // Values in these tests must fit in 256 bytes, since a longer one makes RegEnumValue fail and
  // ends the loop.
  BYTE data[256];
  for (DWORD i = 0;; ++i) {
    // Both lengths go in as buffer sizes and come back as actual sizes, so they are set anew on
    // each pass.
    DWORD nlen = sizeof name, dlen = sizeof data, type = 0;
    if (RegEnumValue(key, i, name, &nlen, nullptr, &type, data, &dlen) != ERROR_SUCCESS) break;
    // The default value of a key has an empty name and is shown as @.
    std::string v = indent + "  " + (nlen ? std::string(name, nlen) : "@") + " = ";
    if (type == REG_SZ) {
      // The stored size includes the terminating zero, which is dropped: "x" has 2 bytes and
      // prints 1. Empty data is tested first, as 0 - 1 would wrap.
      v += "s '" + std::string(reinterpret_cast<char*>(data), dlen ? dlen - 1 : 0) + "'";
    } else if (type == REG_DWORD) {
      DWORD d;
      // DWORD is unsigned, so a script's '-1' prints as 4294967295.
      memcpy(&d, data, 4);
      v += "d " + std::to_string(d);
    } else {
      v += "b ";
      // High half first, then low, so the byte 0x10 prints as "10".
      for (DWORD k = 0; k < dlen; ++k) v += "0123456789ABCDEF"[data[k] >> 4], v += "0123456789ABCDEF"[data[k] & 15];
    }
    out += v + "\n";
  }
  for (DWORD i = 0;; ++i) {
    DWORD nlen = sizeof name;
    if (RegEnumKeyEx(key, i, name, &nlen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The child's name is relative to the key still open here, so this key is closed only after
    // its children are done.
    dump(key, std::string(name, nlen), indent + "  ", out);
  }
  RegCloseKey(key);
}

std::string dumpTest() {
  std::string out;
  dump(HKEY_CURRENT_USER, "T", "", out);
  return out;
}

// Missing parent keys are created along the way, so "T\\Shared\\Foreign" also makes Shared. A null
// value leaves the key without values.
void seed(const char* path, const char* value) {
  HKEY key;
  RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (value) RegSetValueEx(key, "old", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
  RegCloseKey(key);
}

struct Case {
  const char* what;
  const char* seeded;  // a key made under HKCU before registering, with a value "old"
  const char* script;
  // The dump expected right after registering.
  const char* registered;
  // The dump expected after unregistering with the same script.
  const char* unregistered;
};

}  // namespace

TEST(Registrar, ScriptTable) {
  // Inside quotes '' stands for one quote and %% for one percent sign. With the replacements
  // below, '%NAME% is ''%VALUE%''' becomes Thing is 'it's', and '100%%' becomes 100%.
  const Case cases[] = {
      {"keys, values and replacements", nullptr,
       "HKCU { NoRemove T { Child = s '%NAME% is ''%VALUE%''' { val Number = d '0x2A' val Negative = d '-1'\n"
       "  val 'With space' = s '100%%' val Raw = b '00ff10' Leaf } } }",
       "T\n"
       "  Child\n"
       "    @ = s 'Thing is 'it's''\n"
       "    Number = d 42\n"
       "    Negative = d 4294967295\n"
       "    With space = s '100%'\n"
       "    Raw = b 00FF10\n"
       "    Leaf\n",
       "T\n"},
      {"ForceRemove replaces the key whole", "T\\Whole\\Stale",
       "HKCU { NoRemove T { ForceRemove Whole = s 'new' { Fresh } } }",
       "T\n"
       "  Whole\n"
       "    @ = s 'new'\n"
       "    Fresh\n",
       "T\n"},
      {"a plain key keeps what others put there", "T\\Shared\\Foreign",
       "HKCU { NoRemove T { Shared { val Mine = s 'x' Own } } }",
       "T\n"
       "  Shared\n"
       "    Mine = s 'x'\n"
       "    Foreign\n"
       "      old = s 'seed'\n"
       "    Own\n",
       "T\n"
       "  Shared\n"
       "    Foreign\n"
       "      old = s 'seed'\n"},
      {"NoRemove keys stay, their named values go", "T\\Kept",
       "HKCU { NoRemove T { NoRemove Kept = s 'default' { val Mine = s 'x' } } }",
       "T\n"
       "  Kept\n"
       "    old = s 'seed'\n"
       "    @ = s 'default'\n"
       "    Mine = s 'x'\n",
       "T\n"
       "  Kept\n"
       "    old = s 'seed'\n"
       "    @ = s 'default'\n"},
      {"Delete removes a key at registration", "T\\Gone\\Deep",
       "HKCU { NoRemove T { Delete Gone } }",
       "T\n",
       "T\n"},
      {"braced names and nested roots", nullptr,
       "HKEY_CURRENT_USER\n{\n  NoRemove T\n  {\n    {7E00A400-CA0B-11D1-829E-0060979B3BF2} = s 'cls'\n    {\n"
       "      InprocServer32 = s '%MODULE%'\n      {\n        val ThreadingModel = s 'Both'\n      }\n    }\n  }\n}\n",
       "T\n"
       "  {7E00A400-CA0B-11D1-829E-0060979B3BF2}\n"
       "    @ = s 'cls'\n"
       "    InprocServer32\n"
       "      @ = s '/opt/it's/x.so'\n"
       "      ThreadingModel = s 'Both'\n",
       "T\n"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left. T is then made again so that every case starts from an
    // existing, empty key, and the seeded key comes last because it lies below T.
    tomelo::com::deleteRegistryTree(HKEY_CURRENT_USER, "T");
    seed("T", nullptr);
    if (c.seeded) seed(c.seeded, "seed");
    CRegObject reg;
    reg.AddReplacement("NAME", "Thing");
    reg.AddReplacement("value", "it''s");  // names are not case-sensitive; the caller quotes
    // The path contains a quote, which would end the quoted string in the script early if it were
    // not escaped.
    reg.AddReplacement("MODULE", tomelo::com::quoteForScript("/opt/it's/x.so"));
    ASSERT_EQ(reg.StringRegister(c.script), S_OK) << c.what;
    std::string after = dumpTest();
    EXPECT_EQ(after, std::string(c.registered)) << c.what;
    // Unregistering reads the script again and needs the same replacements. Plain keys go unless
    // foreign subkeys remain, as with Shared; NoRemove keys stay with their default value but lose
    // the values named by val.
    ASSERT_EQ(reg.StringUnregister(c.script), S_OK) << c.what;
    EXPECT_EQ(dumpTest(), std::string(c.unregistered)) << c.what;
  }
}

TEST(Registrar, BadScriptsWriteNothing) {
  // Each script breaks one rule, among them an unknown replacement, a missing quote or brace, a
  // number that is no number, 0x100000000, which needs 33 bits, half a byte of binary data, an
  // unknown type letter or root, a value directly under the root, and a lone percent sign.
  const char* bad[] = {
      "HKCU { T { A = s '%UNKNOWN%' } }",
      "HKCU { T { A = s 'unterminated } }",
      "HKCU { T { A = s 'x' }",
      "HKCU { T { A = d 'twelve' } }",
      "HKCU { T { A = d '0x100000000' } }",
      "HKCU { T { A = b '0' } }",
      "HKCU { T { A = q 'x' } }",
      "HKXX { T }",
      "HKCU { val Top = s 'x' }",
      "HKCU { T { A = s '50%' } }",
      "HKCU T",
  };
  for (const char* script : bad) {
    tomelo::com::deleteRegistryTree(HKEY_CURRENT_USER, "T");
    CRegObject reg;
    EXPECT_EQ(reg.StringRegister(script), DISP_E_EXCEPTION) << script;
    // Several of these errors come after T has been named, yet not even T may be there afterwards.
    EXPECT_EQ(dumpTest(), "") << script;
  }
}

TEST(Registrar, ForceRemovedHandlerKeyHoldsOnlyTheScriptsValues) {
  // Gives the handler key an older value, which ForceRemove has to drop; NetLib and Protocols
  // exist beforehand as a result.
  seed("Software\\Tomelo\\NetLib\\Protocols\\Handler", "earlier");
  const char* script =
      "HKCU { NoRemove Software { NoRemove %COMPANY% = s '' { NoRemove Tomelo { val 'Protocol Syntax' = s "
      "'pelinor:(id=%%1)%%2' } NoRemove NetLib { Protocols { ForceRemove Handler = s 'This is to use the cache' {"
      " val pelinor = s '{X}' val about = s '{Y}' } } } } } }";
  CRegObject reg;
  // Replacements work in key names as well, so %COMPANY% becomes the key below Software.
  reg.AddReplacement("COMPANY", "Tomelo");
  ASSERT_EQ(reg.StringRegister(script), S_OK);
  std::string out;
  // Starts at the company key, as other content of Software would make the text unpredictable.
  dump(HKEY_CURRENT_USER, "Software\\Tomelo", "", out);
  // The seeded value "old" is gone from Handler, and %%1 in the script has become %1. NetLib comes
  // before Tomelo because keys are sorted, while pelinor stays before about because values keep
  // their order of creation.
  EXPECT_EQ(out,
            "Software\\Tomelo\n"
            "  @ = s ''\n"
            "  NetLib\n"
            "    Protocols\n"
            "      Handler\n"
            "        @ = s 'This is to use the cache'\n"
            "        pelinor = s '{X}'\n"
            "        about = s '{Y}'\n"
            "  Tomelo\n"
            "    Protocol Syntax = s 'pelinor:(id=%1)%2'\n");
  ASSERT_EQ(reg.StringUnregister(script), S_OK);
  out.clear();
  dump(HKEY_CURRENT_USER, "Software\\Tomelo", "", out);
  // Handler is removed, and then Protocols, a plain key with nothing left in it. The NoRemove keys
  // stay, the company key with its empty default value, while 'Protocol Syntax' goes because val
  // named it.
  EXPECT_EQ(out,
            "Software\\Tomelo\n"
            "  @ = s ''\n"
            "  NetLib\n"
            "  Tomelo\n");
}
