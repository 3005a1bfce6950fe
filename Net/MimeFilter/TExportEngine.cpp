// The export engines' common part: finding, loading and starting the kit, its options and its template file.
#include "Net/MimeFilter/TExportEngine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Net/TLPFilter.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/ShellFolders.h"

// Runs a conversion kit through function pointers looked up at run time. initialize finds the kit
// folder, loads the libraries, fills the pointers and calls the kit's start; before that the
// pointers are null, so no document may be opened. An export is openDocument followed by
// runExport, which share the handles m_document and m_export. The template file is made during the
// first export that needs it and lives until the engine is destroyed.
const char* const kKitLibraries[8] = {"SCCUT.DLL", "SCCCH.DLL", "SCCFA.DLL", "SCCFI.DLL",
                                      "SCCDA.DLL", "SCCEX.DLL", "SCCDU.DLL", "DEMET.DLL"};
const char kKitRegistryKey[] = "Software\\Tomelo\\Extra\\Dll";
const char kKitRegistryValue[] = "InsoPath";

namespace {

// The search looks in the program folder itself and in up to eight levels of folders below it.
constexpr int kSearchDepth = 8;

// Gives the absolute path with links and ".." removed, or an empty string when the path does not
// exist, which isInside then refuses.
std::string resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  std::free(real);
  return out;
}

// Compares plain text, so both paths must be resolved first. The separator test keeps siblings
// out: "/opt/app" holds "/opt/app/kit" but not "/opt/application".
bool isInside(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  // The root already ends in the separator, so the test below would fail for it: in "/kit" the
  // character after "/" is "k".
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// The first file named `name` (without regard to case) below `folder`, links not followed, a bounded depth.
bool searchBelow(const std::string& folder, const char* name, int depth, std::string& found) {
  // A folder that cannot be opened counts as one without the file, and the search goes on with its
  // siblings.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  std::vector<std::string> subfolders;
  bool hit = false;
  while (dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st {};
    // lstat describes a link itself, which is neither a regular file nor a folder here, so links
    // cannot lead the search outside or round in a circle.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && strcasecmp(e->d_name, name) == 0) {
      found = path;
      hit = true;
      break;
    }
    if (S_ISDIR(st.st_mode)) subfolders.push_back(path);
  }
  // Closing before the descent keeps one directory handle open at a time, however deep the search
  // goes.
  closedir(dir);
  if (hit || depth == 0) return hit;
  // readdir promises no order; sorting makes the choice between copies in different subfolders the
  // same at each run.
  std::sort(subfolders.begin(), subfolders.end());
  for (const auto& sub : subfolders)
    if (searchBelow(sub, name, depth - 1, found)) return true;
  return false;
}

}  // namespace

// The number is the one-based slot the engine will take in the table: with two entries there
// already it is 3. The slot itself is filled by enterTable.
TExportEngine::TExportEngine(LPCSTR reportSource, TPtrArray& table)
    : m_engineNumber(table.getSize() + 1), m_reportSource(reportSource), m_table(table) {}

TExportEngine::~TExportEngine() {
  // In a destructor this virtual call runs this class's version, as the derived part is already
  // gone.
  deinitialize();
  if (!m_templatePath.IsEmpty()) DeleteFileA(m_templatePath);
}

HRESULT TExportEngine::initialize() {
  // resolveEntryPoints fills only empty slots, so addresses left from an earlier start, whose
  // libraries may since be freed, must be cleared first.
  m_DAInit = nullptr;
  m_DADeInit = nullptr;
  m_EXRunExport = nullptr;
  m_EXCloseExport = nullptr;
  m_EXOpenExport = nullptr;
  m_DACloseDocument = nullptr;
  m_DAOpenDocument = nullptr;
  m_DASetOption = nullptr;
  m_DAGetOption = nullptr;
  if (loadLibraries() && resolveEntryPoints()) {
    if (m_DAInit() != 0) return E_FAIL;
    m_initialized = true;
    return S_OK;
  }
  // Frees the libraries that did load before the failure, since loadLibraries leaves them in the
  // list.
  unloadLibraries();
  return E_FAIL;
}

HRESULT TExportEngine::deinitialize() {
  if (!m_initialized) return S_OK;
  // The kit is stopped before its libraries are freed, because this pointer leads into one of
  // them.
  if (m_DADeInit() != 0) return E_FAIL;
  int count = m_libraries.getSize();
  if (count > 0 && unloadLibraries() == 0) return E_FAIL;
  m_initialized = false;
  return S_OK;
}

bool TExportEngine::findKitFolder(CString& folder) {
  const std::string program = resolved(tomelo::win32::ProgramFolder());
  TRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kKitRegistryKey, KEY_READ) == ERROR_SUCCESS) {
    // The buffer is zeroed and one byte longer than the size offered, so a value filling all 512
    // bytes still ends in a zero.
    char text[513] = {};
    DWORD size = 512;
    if (key.QueryValue(text, kKitRegistryValue, &size) == ERROR_SUCCESS) {
      // Only a folder of the program's own is loaded as code, whatever the registry says.
      std::string real = resolved(text);
      struct stat st {};
      if (isInside(real, program) && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        folder = real.c_str();
        return true;
      }
    }
    key.Close();
  }
  std::string found;
  // The name is compared without regard to case, so this also finds "SCCUT.DLL".
  if (program.empty() || !searchBelow(program, "sccut.dll", kSearchDepth, found)) return false;
  // Cuts the file name off: "/opt/app/kit/SCCUT.DLL" gives "/opt/app/kit".
  std::string real = resolved(found.substr(0, found.rfind('/')));
  if (!isInside(real, program)) return false;
  folder = real.c_str();
  TRegKey write;
  // Remembers the folder to spare the next search; when the write fails the folder found is still
  // used.
  if (write.Create(HKEY_LOCAL_MACHINE, kKitRegistryKey) == ERROR_SUCCESS) write.SetValue(folder, CString(kKitRegistryValue));
  return true;
}

bool TExportEngine::loadLibraries() {
  CString folder;
  if (!findKitFolder(folder)) return false;
  for (const char* name : kKitLibraries) {
    CString path = folder;
    TPath::AddPath(path, name);
    HMODULE module = LoadLibraryA(path);
    if (!module) {
      reportLibraryLoadError(path);
      return false;
    }
    m_libraries.add(module);
  }
  return true;
}

// The entry points may be spread over several libraries; for each name the first library that
// exports it wins. Since all is worked out anew over every slot, names found earlier count: if one
// library has the DA names and the next the EX names, the second pass succeeds.
bool TExportEngine::resolveEntryPoints() {
  struct Entry {
    void** slot;
    const char* name;
  } entries[] = {{reinterpret_cast<void**>(&m_DAInit), "DAInit"},
                 {reinterpret_cast<void**>(&m_DADeInit), "DADeInit"},
                 {reinterpret_cast<void**>(&m_EXRunExport), "EXRunExport"},
                 {reinterpret_cast<void**>(&m_EXCloseExport), "EXCloseExport"},
                 {reinterpret_cast<void**>(&m_EXOpenExport), "EXOpenExport"},
                 {reinterpret_cast<void**>(&m_DACloseDocument), "DACloseDocument"},
                 {reinterpret_cast<void**>(&m_DAOpenDocument), "DAOpenDocument"},
                 {reinterpret_cast<void**>(&m_DASetOption), "DASetOption"},
                 {reinterpret_cast<void**>(&m_DAGetOption), "DAGetOption"}};
  for (int i = 0; i < m_libraries.getSize(); ++i) {
    HMODULE module = static_cast<HMODULE>(m_libraries.getAt(i));
    bool all = true;
    for (auto& e : entries) {
      if (!*e.slot) *e.slot = reinterpret_cast<void*>(GetProcAddress(module, e.name));
      all = all && *e.slot;
    }
    if (all) return true;
  }
  return false;
}

// Returns how many libraries were freed, stopping at the first refusal. The list is emptied either
// way, so a later load starts from an empty one.
int TExportEngine::unloadLibraries() {
  int freed = 0;
  for (int i = 0; i < m_libraries.getSize(); ++i) {
    if (!FreeLibrary(static_cast<HMODULE>(m_libraries.getAt(i)))) break;
    ++freed;
  }
  m_libraries.removeAll();
  return freed;
}

void TExportEngine::reportLibraryLoadError(const CString& path) {
  const int flags = TErr::D_LOG | TErr::D_OUT | TErr::D_BOX;
  CString pack;
  if (AfxGetApp() && TLanguage::GetCurrentLanguageDllPath(pack)) {
    // A relative path is taken from the program folder, so the result does not depend on the
    // current directory.
    if (pack.GetLength() && pack[0] != '/') {
      CString absolute(tomelo::win32::ProgramFolder().c_str());
      TPath::AddPath(absolute, pack);
      pack = absolute;
    }
    // Loaded as data only, and held just while the numbered message is reported; without it the
    // built-in English text below is used.
    if (HMODULE language = LoadLibraryExA(pack, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      TErr::trace(flags, TErr::G_FAT, 1093, m_reportSource, __LINE__, path);
      FreeLibrary(language);
      return;
    }
  }
  TErr::trace(flags, TErr::G_FAT, TErr::NO_ID, m_reportSource, __LINE__,
              "Unable to load the following library :\n%1\nPlease try again and if the error still occurs reinstall "
              "the software or contact the product support.",
              path);
}

void TExportEngine::enterTable() {
  while (m_table.getSize() < m_engineNumber) m_table.add(nullptr);
  // Slots below this one are padded with null first: engine 3 in an empty table grows it to three
  // entries and takes index 2.
  m_table.setAt(m_engineNumber - 1, this);
}

// Each value goes to the kit by address with its size of 4 bytes. A result other than zero is the
// kit's error and ends the setting of options.
KITERR TExportEngine::setPreliminaryOptions() {
  uint32_t fallback = 4002, extractOnly = 0;
  KITERR r = m_DASetOption(m_document, kKitOptFallbackFormat, &fallback, 4);
  if (r) return r;
  return m_DASetOption(m_document, kKitOptExtractOnly, &extractOnly, 4);
}

bool TExportEngine::openDocument(const CString& source) {
  if (m_DAOpenDocument(&m_document, kKitPathText, static_cast<LPCSTR>(source), 0) == 0 && setPreliminaryOptions() == 0)
    return true;
  m_DACloseDocument(m_document);
  return false;
}

// Needs a document opened by openDocument. Both handles are closed on success and on failure
// alike, so the caller must not close the document again.
bool TExportEngine::runExport(const CString& mainPath, KITCALLBACK callback) {
  // The engine number travels as the callback's data, so enterTable must have run before the
  // callback can find this engine in the table.
  if (m_EXOpenExport(m_document, kKitFormatHtml, kKitPathText, static_cast<LPCSTR>(mainPath), 0, 0, callback,
                     uintptr_t(m_engineNumber), &m_export) != 0 ||
      setDefaultHTMLOptions() != 0) {
    m_EXCloseExport(m_export);
    m_DACloseDocument(m_document);
    return false;
  }
  try {
    m_EXRunExport(m_export);
  } catch (...) {
    // A failure inside the kit's run (through the callback) does not end the export.
  }
  m_EXCloseExport(m_export);
  return m_DACloseDocument(m_document) == 0;
}

// Writes the template held in the module's resources to a temporary file, because the kit takes it
// by path. On any failure m_templatePath stays empty, which callers read as no template.
void TExportEngine::makeTemplateFile() {
  HINSTANCE module = GetFilterModuleInstance();
  HRSRC found = module ? FindResource(module, MAKEINTRESOURCE(IDR_FILTER_TEMPLATE), "INSO_TEMPLATE") : nullptr;
  if (!found) return;
  HGLOBAL data = LoadResource(module, found);
  const void* bytes = data ? LockResource(data) : nullptr;
  DWORD size = SizeofResource(module, found);
  if (!bytes) return;
  CString path;
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), nullptr, path);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, size, &written, nullptr) && written == size;
  // CloseHandle stands first so that the handle is closed even after a failed write; a failed
  // close also makes the file unusable.
  if (file != INVALID_HANDLE_VALUE) ok = CloseHandle(file) && ok;
  if (ok) m_templatePath = path;
  else DeleteFileA(path);
}

KITERR TExportEngine::setDefaultHTMLOptions() {
  struct Option {
    uint32_t number, value;
  };
  const Option before[] = {{kKitOptCharacterSet, 10}, {kKitOptGraphicFormat, kKitFormatGif}, {kKitOptGraphicSizing, 1},
                           {kKitOptJpegQuality, 100}};
  const Option after[] = {{kKitOptFlags, 0x80101}, {kKitOptOneFile, 1}, {kKitOptWriteIndexes, 1},
                          {kKitOptPreventGraphicOverlap, 0}};
  for (const Option& o : before)
    if (KITERR r = m_DASetOption(m_export, o.number, &o.value, 4)) return r;
  // An engine makes the file once and uses it again for later exports; after a failure the next
  // export tries again, and this one goes on without a template.
  if (m_templatePath.IsEmpty()) makeTemplateFile();
  if (!m_templatePath.IsEmpty())
    if (KITERR r = m_DASetOption(m_export, kKitOptTemplate, static_cast<LPCSTR>(m_templatePath),
                                 uint32_t(m_templatePath.GetLength() + 1)))
      return r;
  for (const Option& o : after)
    if (KITERR r = m_DASetOption(m_export, o.number, &o.value, 4)) return r;
  return 0;
}
