// Scripts by registry key: the values of an occasion's key, script files, and the hand-over to the script engine.
#include "Os/Utils/TScripts.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Resources.h"

namespace {

// Runs scripts as text through the script engine. RunScriptForKey walks the registry values of an
// occasion, swaps a value that names a file for that file's text through LoadScriptFile, and
// passes each non-empty text to RunScript. The overload taking an identifier gets its text from
// the resources and ends in the same call. No engine is kept between scripts, since every run
// creates and releases its own.
const char kMarker[] = "// TLScript";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
// Only this many bytes are read for the marker test. A shorter file still passes if it holds at
// least the 11 bytes of the marker.
constexpr size_t kHeadLength = 48;
constexpr REGSAM kScriptKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

HRESULT LoadScriptFile(LPCSTR path, CString& text) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || st.st_size == 0) return E_FAIL;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return E_FAIL;
  char head[kHeadLength];
  size_t got = std::fread(head, 1, sizeof head, file.get());
  if (got < kMarkerLength || std::memcmp(head, kMarker, kMarkerLength) != 0) return E_FAIL;
  // Back to the start, because the marker line is part of the text handed back.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return E_FAIL;
  int size = static_cast<int>(st.st_size);
  // A size that does not survive the narrowing to int is refused: 3000000000 bytes would become
  // -1294967296.
  if (static_cast<off_t>(size) != st.st_size) return E_FAIL;
  LPSTR buffer = text.GetBufferSetLength(size);
  size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file.get());
  text.ReleaseBuffer(static_cast<int>(read));
  return S_OK;
}

int RunScriptForKey(LPCSTR occasion, BOOL once) {
  CString path = CString(TL_SCRIPT_KEY) + occasion;
  int count = 0;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (root == HKEY_LOCAL_MACHINE && once) break;
    TRegKey key;
    if (key.Open(root, path, kScriptKeyAccess) != ERROR_SUCCESS) continue;
    // The index moves on only past values that stay. After a deletion at index 0 the decrement
    // wraps to the highest DWORD and the increment brings it back to 0.
    for (DWORD index = 0;; ++index) {
      CString name, data;
      LONG result = key.EnumValue(index, name, data);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result != ERROR_SUCCESS) continue;
      bool loaded = true;
      // Only the first four characters count, in lower case, so "file" and "file2" both hold
      // paths.
      if (std::strncmp(name, "file", 4) == 0) {
        CString content;
        loaded = LoadScriptFile(data, content) == S_OK;
        data = content;
      }
      // A script file that fails to load is neither run nor counted, yet with once its value is
      // still deleted below.
      if (loaded && !data.IsEmpty()) {
        RunScript(data);
        ++count;
      }
      // The next value moves into this one's place; a value that could not be deleted stays
      // where it is, and is passed over rather than run again and again.
      if (once && key.DeleteValue(name) == ERROR_SUCCESS) --index;
    }
  }
  return count;
}

HRESULT RunScript(LPCSTR text) {
  if (!text || !*text) return S_FALSE;
  IScriptEngine* engine = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TScriptEngine, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_IScriptEngine, reinterpret_cast<void**>(&engine))) ||
      !engine)
    return E_FAIL;
  CComBSTR script(text);
  engine->Execute(script);
  engine->Release();
  return S_OK;
}

HRESULT RunScript(DWORD id) {
  CString text;
  if (!TLLoadString(id, text)) {
    LPCSTR name = MAKEINTRESOURCE(id & 0xFFFF);
    HINSTANCE module = TLFindResourceHandle(name, RT_HTML);
    HRSRC found = FindResource(module, name, RT_HTML);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    auto* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return E_FAIL;
    DWORD size = SizeofResource(module, found);
    // The search for the ending zero stops at the resource's size, as resource data need not be
    // terminated.
    text = CString(bytes, static_cast<int>(strnlen(bytes, size)));
  }
  return RunScript(text);
}
