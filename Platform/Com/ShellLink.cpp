// The shortcut objects: a symbolic link followed to its final target, and the address of an Internet shortcut file.
#include "Platform/Com/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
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
  // Both bases derive from IUnknown, so the object has two such pointers. IID_IUnknown is answered
  // with the Itf side each time, since COM compares that pointer to tell whether two interfaces
  // belong to one object.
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
    // The count is kept in a local because the members are gone after the delete.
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
  STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override {
    if (!fileName) return E_POINTER;
    const std::string file = toUtf8(fileName);
    const HRESULT written = write(file);
    // The current file changes only after a successful write, and only if the caller asks for it.
    if (written == S_OK && remember) file_ = file;
    return written;
  }
  STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
  // The caller frees the returned name with CoTaskMemFree. With no current file it still gets a
  // buffer, holding an empty string, along with S_FALSE.
  STDMETHODIMP GetCurFile(LPOLESTR* fileName) override {
    if (!fileName) return E_POINTER;
    const std::u16string name = toUtf16(file_);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!*fileName) return E_OUTOFMEMORY;
    memcpy(*fileName, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return file_.empty() ? S_FALSE : S_OK;
  }

 protected:
  // Virtual, so that the delete in Release also destroys the members of the derived class.
  virtual ~Shortcut() = default;
  virtual bool read(const std::string& file) = 0;
  // A class that does not override this can be loaded but not saved.
  virtual HRESULT write(const std::string&) { return E_NOTIMPL; }

 private:
  CLSID clsid_;
  std::atomic<ULONG> refs_{1};
  std::string file_;
};

// Holds two independent halves: read fills link_, which GetPath resolves, while SetPath and
// SetIconLocation fill target_ and icon_, which write turns into an entry.
class ShellLink final : public Shortcut<IShellLinkA> {
 public:
  ShellLink() : Shortcut(CLSID_ShellLink) {}
  STDMETHODIMP GetPath(LPSTR file, int capacity, WIN32_FIND_DATAA* data, DWORD) override {
    if (!file || capacity <= 0) return E_INVALIDARG;
    *file = '\0';
    if (data) memset(data, 0, sizeof *data);
    if (link_.empty()) return E_FAIL;
    char resolved[PATH_MAX];
    // Resolved at each call rather than in Load, so a link changed in between gives its new
    // target.
    if (!realpath(link_.c_str(), resolved)) return E_FAIL;
    const size_t length = strlen(resolved);
    // The terminator needs room as well: a path of 10 characters takes a capacity of 11.
    if (length >= size_t(capacity)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    memcpy(file, resolved, length + 1);
    return S_OK;
  }
  // An empty path is accepted here and makes the later Save fail.
  STDMETHODIMP SetPath(LPCSTR file) override {
    if (!file) return E_INVALIDARG;
    target_ = file;
    return S_OK;
  }
  STDMETHODIMP SetIconLocation(LPCSTR iconPath, int) override {
    icon_ = iconPath ? iconPath : "";
    return S_OK;
  }

 private:
  // The desktop's link entry: its name is the file's stem, its address the target's file: URL.
  HRESULT write(const std::string& file) override {
    if (target_.empty()) return E_FAIL;
    // "/tmp/my.notes.desktop" gives "my.notes". Without a slash npos + 1 wraps to 0 and the whole
    // string is used; without a dot nothing is cut off.
    std::string name = file.substr(file.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    std::string url = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    // Percent-encodes byte by byte: a space becomes %20, a line break %0A. The unsigned type keeps
    // c >> 4 within the 16 digits. target_ was set from a C string, so it has no zero byte, which
    // strchr would match as its terminator.
    for (const unsigned char c : target_) {
      if (isalnum(c) || strchr("-._~/", c)) {
        url += char(c);
      } else {
        url += '%';
        url += kHex[c >> 4];
        url += kHex[c & 15];
      }
    }
    std::string text = "[Desktop Entry]\nType=Link\nName=" + name + "\nURL=" + url + "\n";
    if (!icon_.empty()) text += "Icon=" + icon_ + "\n";
    // A line break in the name or icon would add a line of its own to the entry.
    if ((name + icon_).find_first_of("\r\n") != std::string::npos) return E_INVALIDARG;
    // Opened only after the checks above, because O_TRUNC empties an existing file at once.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) return E_FAIL;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // The mode given to open counts only for a new file and is reduced by the umask; this sets it
    // in both cases.
    fchmod(fd, 0700);
    // close stands first so that it runs even when the write failed.
    return close(fd) == 0 && ok ? S_OK : E_FAIL;
  }

  bool read(const std::string& file) override {
    struct stat st;
    // Cleared first, so a failed Load does not leave the former link in place.
    link_.clear();
    // lstat looks at the link itself, so a dangling link loads and fails only in GetPath.
    if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    link_ = file;
    return true;
  }
  std::string link_;
  std::string target_, icon_;
};

// The carriage return is included because getline leaves it at the end of lines in CRLF files.
std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Load parses the file once and GetURL hands out copies of the result; write is not overridden, so
// Save gives E_NOTIMPL.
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
      // Split at the first equals sign, so "URL=a?b=c" keeps "a?b=c" as its value.
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
      // Section and key ignore case here but must match exactly for a desktop entry. The first URL
      // that is not empty wins in either; for Type the last one counts.
      if (strcasecmp(section.c_str(), "InternetShortcut") == 0 && strcasecmp(key.c_str(), "URL") == 0 && url.empty())
        url = value;
      if (section == "Desktop Entry" && key == "URL" && desktopUrl.empty()) desktopUrl = value;
      if (section == "Desktop Entry" && key == "Type") type = value;
    }
    // Decided after the loop because Type may come after URL. An InternetShortcut address takes
    // precedence.
    if (url.empty() && type == "Link") url = desktopUrl;
    url_ = url;
    return !url_.empty();
  }
  std::string url_;
};

// The object starts with one reference, QueryInterface adds the caller's, and Release drops the
// first. If the interface is refused, that Release deletes the object.
template <class Made>
HRESULT create(REFIID riid, void** ppv) {
  auto* object = new Made;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Registers the classes during static initialisation; the comma expression only gives the call a
// value to initialise with.
[[maybe_unused]] const bool registered = (RegisterShellLinkClasses(), true);

}  // namespace

void RegisterShellLinkClasses() {
  // Function statics exist from the first call, even one made during static initialisation, and
  // outlive it, as the registration keeps using their addresses.
  static BuiltinClassFactory shellLink(&create<ShellLink>);
  static BuiltinClassFactory internetShortcut(&create<InternetShortcut>);
  // The initialiser runs once even with concurrent callers, so repeated calls do not register
  // twice. The cookies are dropped because nothing here revokes the classes.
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
