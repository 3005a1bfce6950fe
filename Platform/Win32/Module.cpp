// Module handles over dlopen and over resource files read as data, with the lookup of each module's embedded resources.
//
// A handle is the address of a ModuleRecord held in one process-wide table. Code modules
// are known by their load bias, so a library reached by LoadLibrary, by GetModuleHandle or
// by an address inside it has one record. Resource images are ELF notes (owner "Tomelo",
// see cmake/Resources.cmake): read in place from the loaded segments of a code module, or
// copied from the file of a data module, which is never handed to the dynamic loader.
#include "Platform/Win32/Module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/ModuleRecord.h"
#include "Platform/Win32/ShellFolders.h"

namespace tomelo::win32 {
namespace {

constexpr char kNoteOwner[] = "Tomelo";  // with its terminating zero: 7 bytes
constexpr uint32_t kNoteType = 0x53455254;
constexpr size_t kMaxResourceFile = size_t{1} << 30;

struct Table {
  std::mutex lock;
  std::map<const ModuleRecord*, std::shared_ptr<ModuleRecord>> records;
  // Modules told of their detach that the loader kept mapped (a library holding unique symbols
  // is never unmapped): the next load starts them again, as it would after a real unload.
  std::set<std::string> detachedResident;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: modules may be freed during exit
  return *t;
}

size_t alignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// Calls f(desc, size) for each of our notes in a run of notes.
template <typename F>
void forEachResourceNote(const BYTE* notes, size_t size, size_t align, F f) {
  align = align == 8 ? 8 : 4;
  size_t pos = 0;
  while (size - pos >= 12) {
    uint32_t nameSize = loadDword(notes + pos);
    uint32_t descSize = loadDword(notes + pos + 4);
    uint32_t type = loadDword(notes + pos + 8);
    size_t name = pos + 12;
    if (nameSize > size - name) return;
    size_t desc = name + alignUp(nameSize, align);
    if (desc > size || descSize > size - desc) return;
    if (type == kNoteType && nameSize == sizeof kNoteOwner && std::memcmp(notes + name, kNoteOwner, nameSize) == 0)
      f(notes + desc, descSize);
    pos = std::min(size, alignUp(desc + descSize, align));
  }
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string executablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasPackExtension(const std::string& path) {
  std::string name = baseName(path);
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".plr";
}

// The file names a module name may stand for: as given, and for a name without an
// extension the shared-object forms.
std::vector<std::string> nameForms(const std::string& name) {
  std::vector<std::string> forms{name};
  std::string base = baseName(name);
  if (!base.empty() && base.find('.') == std::string::npos) {
    std::string dir = name.substr(0, name.size() - base.size());
    forms.push_back(name + ".so");
    forms.push_back(dir + "lib" + base + ".so");
  }
  return forms;
}

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) close(fd);
  }
};

bool readAt(int fd, void* buf, size_t size, off_t offset) {
  auto* p = static_cast<BYTE*>(buf);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, offset);
    if (n <= 0) return false;
    p += n, size -= static_cast<size_t>(n), offset += n;
  }
  return true;
}

bool addImageCopy(ModuleRecord& into, const BYTE* data, size_t size) {
  auto copy = std::make_unique<BYTE[]>(size ? size : 1);
  std::memcpy(copy.get(), data, size);
  if (!into.resources.addImage(copy.get(), size)) return false;
  into.images.push_back(std::move(copy));
  return true;
}

bool readElfNotes(int fd, off_t fileSize, ModuleRecord& into) {
  Elf64_Ehdr eh;
  if (!readAt(fd, &eh, sizeof eh, 0)) return false;
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return false;
  if (eh.e_phentsize < sizeof(Elf64_Phdr) || eh.e_phoff >= static_cast<uint64_t>(fileSize)) return false;
  bool any = false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    uint64_t at = eh.e_phoff + uint64_t{i} * eh.e_phentsize;
    if (at + sizeof ph > static_cast<uint64_t>(fileSize) || !readAt(fd, &ph, sizeof ph, static_cast<off_t>(at)))
      return false;
    if (ph.p_type != PT_NOTE || ph.p_filesz == 0) continue;
    if (ph.p_offset > static_cast<uint64_t>(fileSize) || ph.p_filesz > static_cast<uint64_t>(fileSize) - ph.p_offset)
      return false;
    std::vector<BYTE> notes(ph.p_filesz);
    if (!readAt(fd, notes.data(), notes.size(), static_cast<off_t>(ph.p_offset))) return false;
    forEachResourceNote(notes.data(), notes.size(), ph.p_align,
                        [&](const BYTE* desc, size_t size) { any = addImageCopy(into, desc, size) || any; });
  }
  return any;
}

// Indexes the notes of a loaded object straight from its mapped segments.
void indexLoadedNotes(ModuleRecord& rec) {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* arg) -> int {
        auto* r = static_cast<ModuleRecord*>(arg);
        if (info->dlpi_addr != r->base) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          auto* notes = reinterpret_cast<const BYTE*>(info->dlpi_addr + ph.p_vaddr);
          forEachResourceNote(notes, ph.p_memsz, ph.p_align,
                              [&](const BYTE* desc, size_t size) { r->resources.addImage(desc, size); });
        }
        return 1;
      },
      &rec);
}

HMODULE handleOf(const ModuleRecord* rec) { return reinterpret_cast<HMODULE>(const_cast<ModuleRecord*>(rec)); }

std::shared_ptr<ModuleRecord> findCodeLocked(uintptr_t base) {
  for (auto& [key, rec] : table().records)
    if (rec->kind == ModuleRecord::Kind::Code && rec->base == base) return rec;
  return nullptr;
}

// The record of a code module given a fresh dlopen reference to it. A counted load keeps
// the reference (FreeLibrary gives it back); an uncounted lookup keeps one reference for a
// new, pinned record and gives back any other. The notes are indexed outside the table's
// lock, as the loader's own locks come first.
std::shared_ptr<ModuleRecord> codeRecord(void* dl, bool counted) {
  link_map* lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
    dlclose(dl);
    return nullptr;
  }
  auto attach = [&]() -> std::shared_ptr<ModuleRecord> {
    std::lock_guard<std::mutex> guard(table().lock);
    auto rec = findCodeLocked(lm->l_addr);
    if (rec && counted) ++rec->loads;
    return rec;
  };
  if (auto rec = attach()) {
    if (!counted) dlclose(dl);
    return rec;
  }
  auto fresh = std::make_shared<ModuleRecord>();
  fresh->kind = ModuleRecord::Kind::Code;
  fresh->base = lm->l_addr;
  fresh->path = (lm->l_name && *lm->l_name) ? std::string(lm->l_name) : executablePath();
  fresh->dl = dl;
  fresh->pinned = !counted;
  fresh->loads = counted ? 1 : 0;
  indexLoadedNotes(*fresh);
  {
    std::lock_guard<std::mutex> guard(table().lock);
    if (!findCodeLocked(lm->l_addr)) {
      table().records[fresh.get()] = fresh;
      return fresh;
    }
  }
  auto rec = attach();  // another thread made it meanwhile
  if (!counted) dlclose(dl);
  return rec;
}

std::shared_ptr<ModuleRecord> executableRecord() {
  static std::shared_ptr<ModuleRecord> exe = [] {
    void* dl = dlopen(nullptr, RTLD_LAZY);
    return dl ? codeRecord(dl, false) : nullptr;
  }();
  return exe;
}

HMODULE loadData(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string canonical = real ? real : path;
  free(real);
  {
    std::lock_guard<std::mutex> guard(table().lock);
    for (auto& [key, rec] : table().records) {
      if (rec->kind == ModuleRecord::Kind::Data && rec->identity == canonical) {
        ++rec->loads;
        return handleOf(rec.get());
      }
    }
  }
  auto rec = std::make_shared<ModuleRecord>();
  rec->kind = ModuleRecord::Kind::Data;
  rec->path = path;
  rec->identity = canonical;
  if (!readResourceFile(canonical, *rec)) {
    SetLastError(access(canonical.c_str(), R_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(table().lock);
  for (auto& [key, other] : table().records) {  // loaded meanwhile by another thread
    if (other->kind == ModuleRecord::Kind::Data && other->identity == canonical) {
      ++other->loads;
      return handleOf(other.get());
    }
  }
  rec->loads = 1;
  table().records[rec.get()] = rec;
  return handleOf(rec.get());
}

bool startsWithResHeader(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FileCloser closer{fd};
  BYTE head[32];
  return fd >= 0 && readAt(fd, head, sizeof head, 0) && isResImage(head, sizeof head);
}

// The DllMain of a module this load brought into the process, called as Win32 calls it; false
// when it refused, after it has been told of the detach.
bool attachModule(ModuleRecord& rec, HMODULE module) {
  auto entry = reinterpret_cast<LPDLLMAIN>(reinterpret_cast<void*>(GetProcAddress(module, "DllMain")));
  if (!entry) return true;
  if (!entry(module, DLL_PROCESS_ATTACH, nullptr)) {
    entry(module, DLL_PROCESS_DETACH, nullptr);
    return false;
  }
  std::lock_guard<std::mutex> guard(table().lock);
  rec.dllMain = entry;
  return true;
}

}  // namespace

std::string programFolder() { return ProgramFolder(); }

std::string resolveModulePath(const std::string& name) {
  if (name.empty()) return std::string();
  if (name[0] == '/') return isRegularFile(name) ? name : std::string();
  std::string dir = programFolder();
  if (dir.empty()) return std::string();
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> folders{dir};
  if (name.find('/') == std::string::npos)
    for (const char* pack : {"Languages/", "Skins/", "Sounds/"}) folders.push_back(dir + pack);
  for (const std::string& folder : folders)
    for (const std::string& form : nameForms(name))
      if (isRegularFile(folder + form)) return folder + form;
  return std::string();
}

bool readResourceFile(const std::string& path, ModuleRecord& into) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FileCloser closer{fd};
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  BYTE head[SELFMAG];
  if (st.st_size < static_cast<off_t>(SELFMAG) || !readAt(fd, head, sizeof head, 0)) return false;
  if (std::memcmp(head, ELFMAG, SELFMAG) == 0) return readElfNotes(fd, st.st_size, into);
  if (static_cast<uint64_t>(st.st_size) > kMaxResourceFile) return false;
  size_t size = static_cast<size_t>(st.st_size);
  // Mapped, a large pack costs only the pages its headers and the resources used lie on.
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (mapped != MAP_FAILED) {
    std::shared_ptr<void> mapping(mapped, [size](void* p) { munmap(p, size); });
    const BYTE* bytes = static_cast<const BYTE*>(mapped);
    if (!isResImage(bytes, size) || !into.resources.addImage(bytes, size)) return false;
    into.mappings.push_back(std::move(mapping));
    return true;
  }
  auto image = std::make_unique_for_overwrite<BYTE[]>(size);
  if (!readAt(fd, image.get(), size, 0) || !isResImage(image.get(), size)) return false;
  if (!into.resources.addImage(image.get(), size)) return false;
  into.images.push_back(std::move(image));
  return true;
}

std::shared_ptr<ModuleRecord> moduleRecord(HMODULE module) {
  if (!module) return executableRecord();
  std::lock_guard<std::mutex> guard(table().lock);
  auto it = table().records.find(reinterpret_cast<const ModuleRecord*>(module));
  return it == table().records.end() ? nullptr : it->second;
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

HMODULE LoadLibrary(LPCSTR name) { return LoadLibraryEx(name, nullptr, 0); }

HMODULE LoadLibraryEx(LPCSTR name, HANDLE, DWORD flags) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = resolveModulePath(name);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  constexpr DWORD kAsData = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  if ((flags & kAsData) || hasPackExtension(path) || startsWithResHeader(path)) return loadData(path);
  void* before = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (before) dlclose(before);
  {
    std::lock_guard<std::mutex> guard(table().lock);
    if (table().detachedResident.erase(path)) before = nullptr;
  }
  // The loader runs library constructors, which may ask for module handles: no lock here.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto rec = codeRecord(dl, true);
  if (!rec) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = handleOf(rec.get());
  if (!before && !attachModule(*rec, module)) {
    FreeLibrary(module);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return module;
}

BOOL FreeLibrary(HMODULE module) {
  auto rec = module ? moduleRecord(module) : nullptr;
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* release = nullptr;
  LPDLLMAIN detach = nullptr;
  {
    std::lock_guard<std::mutex> guard(table().lock);
    if (rec->loads == 0) return TRUE;  // an uncounted handle: nothing to give back
    --rec->loads;
    if (rec->kind == ModuleRecord::Kind::Code) release = rec->dl;
    if (rec->loads == 0 && !rec->pinned) {
      table().records.erase(rec.get());
      detach = std::exchange(rec->dllMain, nullptr);
    }
  }
  if (detach) detach(module, DLL_PROCESS_DETACH, nullptr);
  const std::string path = detach ? rec->path : std::string();
  rec.reset();  // the resources point into the library: gone before it is unmapped
  if (release) dlclose(release);
  if (void* still = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(still);
    std::lock_guard<std::mutex> guard(table().lock);
    table().detachedResident.insert(path);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  auto rec = moduleRecord(module);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (rec->kind != ModuleRecord::Kind::Code || !name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(rec->dl, name);
  // dlsym also searches the module's dependencies; only the module's own symbol counts.
  Dl_info info;
  link_map* lm = nullptr;
  if (!sym || !dladdr1(sym, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm || lm->l_addr != rec->base) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE GetModuleHandle(LPCSTR name) {
  if (!name) {
    auto exe = executableRecord();
    return exe ? handleOf(exe.get()) : nullptr;
  }
  struct Search {
    std::vector<std::string> forms;
    bool withPath;
    std::string exe;
    std::string found;
    bool isExe = false;
  } search{nameForms(name), std::strchr(name, '/') != nullptr, executablePath(), {}, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* arg) -> int {
        auto* s = static_cast<Search*>(arg);
        bool exe = !info->dlpi_name || !*info->dlpi_name;
        std::string path = exe ? s->exe : std::string(info->dlpi_name);
        std::string key = s->withPath ? path : baseName(path);
        if (std::find(s->forms.begin(), s->forms.end(), key) == s->forms.end()) return 0;
        s->found = path;
        s->isExe = exe;
        return 1;
      },
      &search);
  if (search.found.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (search.isExe) return GetModuleHandle(nullptr);
  void* dl = dlopen(search.found.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  auto rec = dl ? codeRecord(dl, false) : nullptr;
  if (!rec) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return handleOf(rec.get());
}

BOOL GetModuleHandleEx(DWORD flags, LPCSTR name, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    *module = GetModuleHandle(name);
    return *module != nullptr;
  }
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(name, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  void* dl = (lm->l_name && *lm->l_name) ? dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD) : dlopen(nullptr, RTLD_LAZY);
  auto rec = dl ? codeRecord(dl, false) : nullptr;
  if (!rec) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = handleOf(rec.get());
  return TRUE;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  auto rec = moduleRecord(module);
  if (!rec || rec->path.empty()) {
    SetLastError(rec ? ERROR_FILE_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (rec->path.size() < size) {
    std::memcpy(buffer, rec->path.c_str(), rec->path.size() + 1);
    return static_cast<DWORD>(rec->path.size());
  }
  std::memcpy(buffer, rec->path.data(), size - 1);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
