// The chain of loaded resource packs and the string, icon and resource lookups along it.
#include "Os/Utils/TGlobalResource.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"

namespace {

struct Registration {
  AFX_EXTENSION_MODULE module;
  HINSTANCE library = nullptr;
};

// Changed only at start-up and shut-down, read by any thread: the lock keeps a reader from
// seeing the array half moved.
struct Chain {
  std::mutex lock;
  std::vector<std::unique_ptr<Registration>> registrations;
};

Chain& chain() {
  static Chain* c = new Chain;
  return *c;
}

std::vector<HINSTANCE> resourceHandles() {
  std::lock_guard<std::mutex> lock(chain().lock);
  std::vector<HINSTANCE> handles;
  for (const auto& r : chain().registrations) handles.push_back(r->module.hResource);
  return handles;
}

}  // namespace

HINSTANCE TGlobalResource::AddLibrary(HINSTANCE library) {
  auto registration = std::make_unique<Registration>();
  registration->library = library;
  AfxInitExtensionModule(registration->module, library);
  new CDynLinkLibrary(registration->module, FALSE);  // owned by the class library's list
  std::lock_guard<std::mutex> lock(chain().lock);
  chain().registrations.push_back(std::move(registration));
  return library;
}

HINSTANCE TGlobalResource::RemoveLibrary(long index) {
  std::unique_ptr<Registration> removed;
  std::vector<Registration*> sameModule;
  {
    std::lock_guard<std::mutex> lock(chain().lock);
    auto& list = chain().registrations;
    removed = std::move(list[size_t(index)]);
    list.erase(list.begin() + index);
    for (const auto& r : list)
      if (r->module.hModule == removed->module.hModule) sameModule.push_back(r.get());
  }
  // Ending the registration deletes every class-library record of that module, those of a
  // second registration of the same library too; that one is registered again.
  AfxTermExtensionModule(removed->module);
  for (Registration* r : sameModule) new CDynLinkLibrary(r->module, FALSE);
  return removed->module.hModule;
}

long TGlobalResource::GetLibraryCount() {
  std::lock_guard<std::mutex> lock(chain().lock);
  return static_cast<long>(chain().registrations.size());
}

HINSTANCE TGlobalResource::GetLibraryModule(long index) {
  std::lock_guard<std::mutex> lock(chain().lock);
  return chain().registrations[size_t(index)]->module.hModule;
}

HINSTANCE TGlobalResource::GetLibraryResource(long index) {
  std::lock_guard<std::mutex> lock(chain().lock);
  return chain().registrations[size_t(index)]->module.hResource;
}

HINSTANCE TLFindResourceHandle(const char* name, const char* type) {
  for (HINSTANCE handle : resourceHandles())
    if (FindResource(handle, name, type)) return handle;
  return AfxGetResourceHandle();
}

long TLLoadString(unsigned int id, char* buffer, unsigned int capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = '\0';
  const int size = static_cast<int>(std::min<unsigned int>(capacity, INT32_MAX));
  for (HINSTANCE handle : resourceHandles()) {
    // Strings live in blocks of sixteen; a library without the block is passed over at once.
    if (!FindResource(handle, MAKEINTRESOURCE((id >> 4) + 1), RT_STRING)) continue;
    if (int length = LoadString(handle, id, buffer, size)) return length;
  }
  buffer[0] = '\0';
  return 0;
}

int TLLoadString(unsigned int id, CString& text) {
  char small[256];
  long length = TLLoadString(id, small, sizeof small);
  if (length < static_cast<long>(sizeof small) - 1) {
    text = small;
    return length > 0;
  }
  // A cut string fills the buffer: read again into larger ones until it fits.
  for (unsigned int size = 512;; size += 256) {
    length = TLLoadString(id, text.GetBuffer(int(size) - 1), size);
    if (length < static_cast<long>(size) - 1) break;
  }
  text.ReleaseBuffer(int(length));
  return length > 0;
}

HICON TLLoadIcon(unsigned int id) {
  HINSTANCE handle = TLFindResourceHandle(MAKEINTRESOURCE(id), RT_GROUP_ICON);
  if (HICON icon = LoadIcon(handle, MAKEINTRESOURCE(id))) return icon;
  HINSTANCE own = AfxGetResourceHandle();
  return own != handle ? LoadIcon(own, MAKEINTRESOURCE(id)) : nullptr;
}
