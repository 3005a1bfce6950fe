// The test pagelet: an in-place control with the pagelet's interfaces, each of which can be switched off, recording what its host calls.
#pragma once
#include <string>
#include <vector>

#include "Interface/System/Pagelet/IPageletControl.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/Com/OleControl.h"
#include "Platform/MfcWin/AfxOcc.h"

namespace tomelo::test {

#define TOMELO_TEST_PAGELET_CLSID "6F1D2C3B-4A59-4E68-9B7A-8C9D0E1F2A3B"
TOMELO_GUID(CLSID_TestPagelet, TOMELO_TEST_PAGELET_CLSID);
inline constexpr char kTestPageletProgId[] = "Tomelo.Pagelet.Test.1";

// The interfaces a pagelet answers; the test sets them for the pagelets made next.
struct TestPageletParts {
  bool control = true;       // IPageletControl
  bool load = true;          // IPageletLoadControl
  bool window = true;        // IPageletWindow
  bool logicalSpace = true;  // TLogicalSpace
  bool activeObject = false; // IOleInPlaceActiveObject
  bool reportsLoad = false;  // Load posts itself the report of loadResult, as a loading pagelet reports later
  HRESULT loadResult = S_OK;
  bool toolBar = false;  // IPageletToolBarControl, its tool bar starting hidden
  bool browser = false;  // Load shows the page's address in a browser of its own (reporting S_OK when it is
                         // shown), and PrintPage prints it
};

class TestPagelet : public TOleControl {
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
 public:
  // Makes the class creatable by CLSID and by kTestPageletProgId (in the registry of the test's home);
  // Unregister revokes the class and removes the ProgID.
  static void Register();
  static void Unregister();
  // The parts of the pagelets made from now on (reset by Register).
  static TestPageletParts& nextParts();
  // The pagelets made and not yet deleted, oldest first.
  static std::vector<TestPagelet*>& live();
  static TestPagelet* last() { return live().empty() ? nullptr : live().back(); }
  // The address a browsing pagelet shows for the page it was given.
  using UrlOfPage = std::string (*)(LONG_PTR page);
  static void setUrlOfPage(UrlOfPage urlOf);
  // Called by PrintPage before it prints, to see what the printing page sees (null: nobody).
  using PrintWatcher = void (*)();
  static void setPrintWatcher(PrintWatcher watcher);

  TestPagelet();
  ~TestPagelet() override;

  LPUNKNOWN GetInterfaceHook(const void* iid) override;
  // Without its active-object part the pagelet refuses the class library's IOleInPlaceActiveObject too.
  const AFX_INTERFACEMAP* GetInterfaceMap() const override;

  // Reports a load's result through the host's sink, marking itself loaded first on S_OK: the sink's
  // answer, E_NOINTERFACE without a sink.
  HRESULT report(HRESULT result);
  // The host's sink of the client site (counted), or null.
  IPageletSink* sink();

  TestPageletParts parts;
  std::vector<std::string> calls;  // in order: "put_PageModel", "put_Mode 2", "Load", "PreTranslate 256" …
  LONG_PTR page = 0;
  LONG loaded = 0;
  int loads = 0;
  BOOL usesKeys = FALSE;                  // what PreTranslate answers in `handled`
  HRESULT acceleratorAnswer = S_FALSE;    // what the in-place active object's TranslateAccelerator answers
  COLORREF colour = RGB(0, 160, 0);
  LONG toolBarVisible = 0;

  void OnPaint();
  LRESULT OnReportLoad(WPARAM, LPARAM);
  void OnDocumentComplete(IDispatch* browser, VARIANT* url);
  CWnd m_browser;

  struct Part {
    explicit Part(TestPagelet* owner) : owner(owner) {}
    TestPagelet* owner;
  };
  struct XControl : IPageletControl, Part {
    using Part::Part;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
    STDMETHODIMP put_PageModel(LONG_PTR page) override;
    STDMETHODIMP get_PageModel(LONG_PTR* page) override;
    STDMETHODIMP put_Selected(LONG selected) override;
    STDMETHODIMP put_Current(LONG current) override;
    STDMETHODIMP put_Mode(LONG mode) override;
    STDMETHODIMP Hide() override;
    STDMETHODIMP Show() override;
    STDMETHODIMP PrintPage(LONG command) override;
    STDMETHODIMP Load() override;
    STDMETHODIMP Unload() override;
  } m_control{this};
  struct XLoad : IPageletLoadControl, Part {
    using Part::Part;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP get_IsLoaded(LONG* loaded) override;
    STDMETHODIMP Stop() override;
  } m_load{this};
  struct XWindow : IPageletWindow, Part {
    using Part::Part;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Destroy() override;
    STDMETHODIMP PreTranslate(MSG* msg, BOOL* handled) override;
    STDMETHODIMP NewBackWnd(HWND background) override;
  } m_window{this};
  // Records "ShowToolBar" and "HideToolBar".
  struct XToolBar : IPageletToolBarControl, Part {
    using Part::Part;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP get_ToolBarVisible(LONG* visible) override;
    STDMETHODIMP HideToolBar() override;
    STDMETHODIMP ShowToolBar() override;
  } m_toolBar{this};
  struct XActive : IOleInPlaceActiveObject, Part {
    using Part::Part;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  } m_active{this};
  // The logical space and opacity the host is given, recording the calls that matter to it.
  struct RecordingSpace : TLogicalSpace {
    explicit RecordingSpace(TestPagelet* owner) : owner(owner) { setWindow(owner); }
    STDMETHODIMP put_LogicalPoint(POINT point) override;
    STDMETHODIMP put_LogicalSize(SIZE size) override;
    STDMETHODIMP put_LogicalSpace(SIZE size) override;
    STDMETHODIMP LogicalResizeAndPos(HDC dc) override;
    TestPagelet* owner;
  } m_space{this};
  struct RecordingOpacity : TOpacity {
    explicit RecordingOpacity(TestPagelet* owner) : owner(owner) { setWindow(owner); }
    STDMETHODIMP ExcludeOpaqueChildren(HDC dc, HWND painted) override;
    TestPagelet* owner;
  } m_recordingOpacity{this};
};

}  // namespace tomelo::test
