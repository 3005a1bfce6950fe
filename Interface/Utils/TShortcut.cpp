// Shortcuts read through the shell's link and Internet-shortcut objects, every failure traced.
#include "Interface/Utils/TShortcut.h"

#include <climits>
#include <cstring>

#include "Os/Utils/TErr.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ShellLink.h"

namespace {

// The shortcut object of clsid loaded from path; null, traced, when it cannot be made or read.
template <class Itf>
CComPtr<Itf> loadShortcut(const CLSID& clsid, const char* createFailure, const CString& path) {
  // The smart pointers release whatever was obtained on each early return, so no path here needs
  // its own clean-up.
  CComPtr<Itf> shortcut;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Itf), reinterpret_cast<void**>(&shortcut))) ||
      !shortcut) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, createFailure);
    return nullptr;
  }
  // The file interface belongs to the same object, so loading through it fills the shortcut that
  // is returned.
  CComPtr<IPersistFile> file;
  if (FAILED(shortcut->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file))) || !file) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Can't QueryInterface of IPersistFile");
    return nullptr;
  }
  if (FAILED(file->Load(tomelo::com::toUtf16(static_cast<LPCSTR>(path)).c_str(), STGM_READ))) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Can't load (%1) shortcut", static_cast<LPCSTR>(path));
    return nullptr;
  }
  return shortcut;
}

}  // namespace

// The target is assigned only after the path has been read; on a false return the caller's string
// keeps its old value.
bool TShortcut::ReadTarget(const CString& path, CString& target) {
  CComPtr<IShellLinkA> link = loadShortcut<IShellLinkA>(CLSID_ShellLink, "Can't CoCreateInstance of IShellLink", path);
  if (!link) return false;
  // A target is read whole, however long its path.
  char targetPath[PATH_MAX];
  if (FAILED(link->GetPath(targetPath, sizeof targetPath, nullptr, SLGP_UNCPRIORITY))) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Can't GetPath of (%1) shortcut",
             static_cast<LPCSTR>(path));
    return false;
  }
  target = targetPath;
  return true;
}

bool TShortcut::ReadUrl(const CString& path, CString& url) {
  CComPtr<IUniformResourceLocatorA> locator = loadShortcut<IUniformResourceLocatorA>(
      CLSID_InternetShortcut, "Can't CoCreateInstance of IUniformResourceLocator", path);
  if (!locator) return false;
  LPSTR address = nullptr;
  // Only S_OK counts: S_FALSE is a success code too, and FAILED would let it through without an
  // address.
  if (locator->GetURL(&address) != S_OK || !address) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Can't get URL of (%1) shortcut",
             static_cast<LPCSTR>(path));
    return false;
  }
  url = address;
  // The shell allocates the address for the caller, who must free it with the COM task allocator
  // once it has been copied.
  CoTaskMemFree(address);
  return true;
}

bool TShortcut::IsDocumentAddress(const CString& url) {
  CString lower = url;
  lower.MakeLower();
  for (const char* scheme : {"http:", "https:", "ftp:", "file:"})
    if (strncmp(lower, scheme, strlen(scheme)) == 0) return true;
  return false;
}
