// OLE drag and drop inside the process: the drag loop, drop targets of windows, and the class library's data source, data object and drop target.
#pragma once
#include <vector>

#include "Platform/Com/DataObject.h"
#include "Platform/Gui/Controls.h"
#include "Platform/MfcWin/AfxWin.h"
#include "Platform/Ole/DragDrop.h"

// The clipboard through data objects: the formats a data object gives in global blocks are put
// on the clipboard; a data object read from it holds a copy of what was there.
HRESULT OleSetClipboard(IDataObject* data);
HRESULT OleGetClipboard(IDataObject** data);
HRESULT OleFlushClipboard();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
BOOL AfxOleInit();

namespace tomelo::mfc {
// The effect the keys ask for among the allowed ones: Ctrl+Shift links, Ctrl copies, Shift or
// nothing moves (a copy where a move is not allowed).
DROPEFFECT effectForKeys(DWORD keyState, DROPEFFECT allowed);
}  // namespace tomelo::mfc

class COleDropSource : public CCmdTarget {
 public:
  COleDropSource() = default;
  ~COleDropSource() override = default;
  virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
  virtual SCODE GiveFeedback(DROPEFFECT effect);
  // Before the drag: with the mouse captured for the window, waits until the pointer leaves the
  // start rectangle or the drag delay passes with the button held (TRUE); the button going up
  // or Escape first means there was no drag (FALSE).
  virtual BOOL OnBeginDrag(CWnd* wnd);

  BOOL m_bDragStarted = FALSE;
  RECT m_rectStartDrag{};  // screen coordinates
  static UINT nDragMinDist;  // the start rectangle around the pointer when the caller gives none
  static UINT nDragDelay;    // milliseconds

  struct XDropSource : IDropSource {
    COleDropSource* owner = nullptr;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) override {
      return owner->QueryContinueDrag(escapePressed, keyState);
    }
    STDMETHOD(GiveFeedback)(DWORD effect) override { return owner->GiveFeedback(effect); }
  } m_xDropSource;
};

// Data offered to a drop or the clipboard: formats with their media, given now or rendered on demand.
class COleDataSource : public CCmdTarget {
 public:
  COleDataSource();
  ~COleDataSource() override;
  static void* operator new(size_t size);
  static void operator delete(void* p);
  // The block becomes the source's; each reader gets a copy.
  void CacheGlobalData(CLIPFORMAT format, HGLOBAL block, LPFORMATETC formatEtc = nullptr);
  void CacheData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc = nullptr);
  void DelayRenderData(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
  virtual BOOL OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }
  virtual BOOL OnRenderData(LPFORMATETC formatEtc, LPSTGMEDIUM medium);
  void Empty();
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, LPCRECT startRect = nullptr,
                        COleDropSource* dropSource = nullptr);
  // Puts the formats that are in memory on the clipboard (CF_ numbers and registered ones).
  void SetClipboard();
  IDataObject* GetDataObject() { return &m_xDataObject; }
  // The object is counted like its interface: the last InternalRelease deletes one made with new.
  DWORD InternalAddRef() { return ++m_dwRef; }
  DWORD InternalRelease();

  struct Entry {
    FORMATETC format;
    STGMEDIUM medium;  // tymed TYMED_NULL while delayed
  };
  struct XDataObject : IDataObject {
    COleDataSource* owner = nullptr;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return owner->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return owner->InternalRelease(); }
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC* format) override;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC* out) override;
    STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** formats) override;
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHOD(DUnadvise)(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  } m_xDataObject;

 protected:
  Entry* Find(const FORMATETC& format);
  std::vector<Entry> m_entries;
  DWORD m_dwRef = 1;
  bool m_onHeap = false;
};

// A reader of data offered by a drop or the clipboard.
class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;
  void Attach(IDataObject* data, BOOL autoRelease = TRUE);
  IDataObject* Detach();
  void Release();
  BOOL AttachClipboard();
  BOOL IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
  BOOL GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc = nullptr);
  // A block the caller frees, or null.
  HGLOBAL GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
  void BeginEnumFormats();
  BOOL GetNextFormat(LPFORMATETC formatEtc);
  IDataObject* GetIDataObject(BOOL addRef);

 private:
  IDataObject* m_lpDataObject = nullptr;
  IEnumFORMATETC* m_lpEnumerator = nullptr;
  BOOL m_bAutoRelease = TRUE;
};

// A window's drop target; the window's class overrides the handlers.
class COleDropTarget : public CCmdTarget {
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;
  BOOL Register(CWnd* wnd);
  void Revoke();
  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
  virtual void OnDragLeave(CWnd*) {}
  virtual BOOL OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
  // -1: OnDrop decides.
  virtual DROPEFFECT OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) { return static_cast<DROPEFFECT>(-1); }
  // Near the edge of a window with scroll bars: scrolls one line and answers DROPEFFECT_SCROLL with the keys' effect.
  virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);

  struct XDropTarget : IDropTarget {
    COleDropTarget* owner = nullptr;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(DragEnter)(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;
    STDMETHOD(DragOver)(DWORD keyState, POINTL screen, DWORD* effect) override;
    STDMETHOD(DragLeave)() override;
    STDMETHOD(Drop)(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) override;
  } m_xDropTarget;

  HWND m_hWnd = nullptr;
  int m_nScrollInset = 11;      // the band along the edges where a drag scrolls
  UINT m_nScrollDelay = 50;     // before the first step, in ms
  UINT m_nScrollInterval = 50;  // between later steps, in ms

 protected:
  // The drag-scroll state of the drag in progress, for targets that scroll on their own terms.
  UINT m_nScrollCode = 0xFFFF;  // LOBYTE horizontal, HIBYTE vertical (SB_LINEUP/SB_LINEDOWN, 0xFF none); 0xFFFF none
  DWORD m_dwLastScrollTick = 0;
  DWORD m_dwScrollWait = 50;    // the wait before the next step: the delay, then the interval
  COleDataObject m_dataObject;  // of the drag in progress
};
