// The shortcut objects: a symbolic link followed to its final target, and the address of an Internet shortcut file.
#include "Platform/Com/ShellLink.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

namespace tomelo::com {
namespace {

// The shortcut's own interface and IPersistFile on one object with one count.
template <class Itf>
class Shortcut : public Itf, public IPersistFile {
 public:
  explicit Shortcut(const CLSID& clsid) : clsid_(clsid) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == __uuidof(Itf)) *ppv = static_cast<Itf*>(this);
    else if (riid == IID_IPersistFile || riid == IID_IPersist) *ppv = static_cast<IPersistFile*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(LPCOLESTR fileName, DWORD) override {
    if (!fileName) return E_POINTER;
    file_ = toUtf8(fileName);
    return read(file_) ? S_OK : E_FAIL;
  }
  // Shortcuts are only read here.
  STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP GetCurFile(LPOLESTR* fileName) override {
    if (!fileName) return E_POINTER;
    const std::u16string name = toUtf16(file_);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!*fileName) return E_OUTOFMEMORY;
    memcpy(*fileName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return file_.empty() ? S_FALSE : S_OK;
  }

 protected:
  virtual ~Shortcut() = default;
  virtual bool read(const std::string& file) = 0;

 private:
  CLSID clsid_;
  std::atomic<ULONG> refs_{1};
  std::string file_;
};

class ShellLink final : public Shortcut<IShellLinkA> {
 public:
  ShellLink() : Shortcut(CLSID_ShellLink) {}
  STDMETHODIMP GetPath(LPSTR file, int capacity, WIN32_FIND_DATAA* data, DWORD) override {
    if (!file || capacity <= 0) return E_INVALIDARG;
    *file = '\0';
    if (data) memset(data, 0, sizeof *data);
    if (link_.empty()) return E_FAIL;
    char resolved[PATH_MAX];
    if (!realpath(link_.c_str(), resolved)) return E_FAIL;
    const size_t length = strlen(resolved);
    if (length >= size_t(capacity)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    memcpy(file, resolved, length + 1);
    return S_OK;
  }

 private:
  bool read(const std::string& file) override {
    struct stat st;
    link_.clear();
    if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    link_ = file;
    return true;
  }
  std::string link_;
};

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

class InternetShortcut final : public Shortcut<IUniformResourceLocatorA> {
 public:
  InternetShortcut() : Shortcut(CLSID_InternetShortcut) {}
  STDMETHODIMP GetURL(LPSTR* url) override {
    if (!url) return E_POINTER;
    *url = nullptr;
    if (url_.empty()) return S_FALSE;
    *url = static_cast<LPSTR>(CoTaskMemAlloc(url_.size() + 1));
    if (!*url) return E_OUTOFMEMORY;
    memcpy(*url, url_.c_str(), url_.size() + 1);
    return S_OK;
  }

 private:
  // The URL= of "[InternetShortcut]", or of a "[Desktop Entry]" whose Type is Link; other sections are
  // not read.
  bool read(const std::string& file) override {
    url_.clear();
    std::ifstream in(file);
    if (!in) return false;
    std::string line, section, url, desktopUrl, type;
    while (std::getline(in, line)) {
      line = trim(line);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']') {
        section = line.substr(1, line.size() - 2);
        continue;
      }
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
      if (strcasecmp(section.c_str(), "InternetShortcut") == 0 && strcasecmp(key.c_str(), "URL") == 0 && url.empty())
        url = value;
      if (section == "Desktop Entry" && key == "URL" && desktopUrl.empty()) desktopUrl = value;
      if (section == "Desktop Entry" && key == "Type") type = value;
    }
    if (url.empty() && type == "Link") url = desktopUrl;
    url_ = url;
    return !url_.empty();
  }
  std::string url_;
};

template <class Made>
HRESULT create(REFIID riid, void** ppv) {
  auto* object = new Made;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

[[maybe_unused]] const bool registered = (RegisterShellLinkClasses(), true);

}  // namespace

void RegisterShellLinkClasses() {
  static BuiltinClassFactory shellLink(&create<ShellLink>);
  static BuiltinClassFactory internetShortcut(&create<InternetShortcut>);
  static const bool once = [] {
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_ShellLink, &shellLink, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_InternetShortcut, &internetShortcut, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie);
    return true;
  }();
  (void)once;
}

}  // namespace tomelo::com
