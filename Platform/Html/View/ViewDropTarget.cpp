// The view window's own drop target: dropped text goes into the page's field under the pointer.
#include <algorithm>
#include <atomic>

#include "Platform/Com/ComText.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Html/View/ViewDrop.h"
#include "Platform/Ole/DragDrop.h"
#include "Platform/Win32/GlobalMemory.h"

namespace tomelo::html {
namespace {

// Answers OLE drag and drop for one window. DragEnter asks the data object whether it has text and
// keeps the answer in text_; each DragOver combines that flag with a hit test at the pointer, so
// the reported effect follows the field under it. Drop clears the flag, reads the text itself and
// reports an effect only when dropTextIntoHtmlView says it went in. The factory at the end hands
// the caller the object's first reference.
FORMATETC textFormat(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool offersText(IDataObject* data) {
  if (!data) return false;
  FORMATETC wide = textFormat(CF_UNICODETEXT), narrow = textFormat(CF_TEXT);
  return data->QueryGetData(&wide) == S_OK || data->QueryGetData(&narrow) == S_OK;
}

// The text of one format, read no further than its block: up to the first terminator or the block's end.
bool readText(IDataObject* data, CLIPFORMAT format, std::string& text) {
  FORMATETC asked = textFormat(format);
  STGMEDIUM medium{};
  if (data->GetData(&asked, &medium) != S_OK) return false;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL) {
    const SIZE_T size = GlobalSize(medium.hGlobal);
    if (const void* bytes = GlobalLock(medium.hGlobal)) {
      if (format == CF_UNICODETEXT) {
        const auto* from = static_cast<const char16_t*>(bytes);
        // GlobalSize counts bytes and may exceed the text; the division drops an odd last byte, so
        // a 7-byte block is searched as 3 units.
        const auto* end = from + size / sizeof(char16_t);
        text = com::toUtf8(std::u16string_view(from, size_t(std::find(from, end, u'\0') - from)));
      } else {
        const auto* from = static_cast<const char*>(bytes);
        text.assign(from, std::find(from, from + size, '\0'));
      }
      GlobalUnlock(medium.hGlobal);
      read = true;
    }
  }
  // Runs for a medium of another kind or one that would not lock too, and only after the text is
  // copied and the block unlocked, since this may free it.
  ReleaseStgMedium(&medium);
  return read;
}

// Dropped text is copied: its source keeps it.
DWORD copyOrMove(DWORD allowed) {
  // A mask of copy and move (3) gives copy, move alone (2) gives move, link alone (4) gives none.
  if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  return allowed & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

class ViewDropTarget final : public IDropTarget {
 public:
  explicit ViewDropTarget(HWND view) : view_(view) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP DragEnter(IDataObject* data, DWORD, POINTL screen, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    text_ = offersText(data);
    return answer(screen, effect);
  }
  STDMETHODIMP DragOver(DWORD, POINTL screen, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    return answer(screen, effect);
  }
  STDMETHODIMP DragLeave() override {
    text_ = false;
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL screen, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    text_ = false;
    // The effect comes in as the source's allowed mask and goes out as the result, so the mask is
    // saved before it is overwritten.
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    std::string text;
    // CF_TEXT is tried only when the wide read fails; a wide text that is empty still counts as
    // read.
    if (!data || !(readText(data, CF_UNICODETEXT, text) || readText(data, CF_TEXT, text))) return S_OK;
    if (dropTextIntoHtmlView(view_, POINT{screen.x, screen.y}, text)) *effect = copyOrMove(allowed);
    return S_OK;
  }

 private:
  HRESULT answer(POINTL screen, DWORD* effect) {
    // Without text the hit test is skipped.
    const bool field = text_ && htmlViewFieldAt(view_, POINT{screen.x, screen.y});
    *effect = field ? copyOrMove(*effect) : DROPEFFECT_NONE;
    return S_OK;
  }

  HWND view_;
  std::atomic<ULONG> refs_{1};
  bool text_ = false;  // the drag offers text
};

}  // namespace

HRESULT CreateHtmlViewDropTarget(HWND view, IDropTarget** target) {
  if (!target) return E_POINTER;
  *target = new ViewDropTarget(view);
  return S_OK;
}

}  // namespace tomelo::html
