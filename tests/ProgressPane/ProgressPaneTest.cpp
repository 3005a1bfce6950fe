// The progress pane control: registration and resources, the clamp, text and animation tables, the delayed dialog, cancel, busy callers and the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Gui/AviClip.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"
#include "ProgressPane/ProgressPaneIds.h"
#include "ProgressPane/ProgressPaneLib.h"
#include "tests/support/TestHome.h"
#include "tests/support/VersionBlock.h"

namespace tomelo::test {
namespace {

// Drives the control of ProgressPane.so as a container would: the fixture registers the library,
// hosts the control in a window of the test's thread and finds the dialog, which runs on another
// thread. Puts, gets and methods go through IDispatch, while results are read from properties or
// straight from the dialog's windows. With two threads at work the tests poll through eventually,
// and those about timing set a manual clock before creating the control. Teardown waits for the
// dialog threads before unregistering. The registry reader returns marker texts on failure, so a
// missing key compares like a value.
std::string registryText(const std::string& key, const char* value = nullptr) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  // Zeroed, so a shorter value stored without its terminator still ends properly.
  char data[1024] = {};
  DWORD size = sizeof data, type = 0;
  const LSTATUS rc = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

// Waits, without taking this thread's messages, until the dialog's thread has done what is asked.
bool eventually(const std::function<bool()>& done) {
  // A thousand tries 2 ms apart give the other thread at least two seconds of sleep before the
  // wait fails.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(2);
  }
  // One last look, since the condition may have come true during the final sleep.
  return done();
}

// An event sink that records the ids it hears.
struct EventSink : IDispatch {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // Connection points ask a sink for their own event interface, so the control's DIID must be
    // accepted beside the two base ones.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__DProgressPaneEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // The counts are constants because the sink lives on the test's stack and must not delete
  // itself. Whoever advises it has to unadvise before it goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Records the id and ignores the arguments; the vector keeps order and repeats, so an event
  // fired twice shows up.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    heard.push_back(id);
    return S_OK;
  }
  std::vector<DISPID> heard;
};

// Fixture holding one hosted control at a time. A test calls create itself, after any clock setup,
// and may call destroy and create again as long as it also destroys the frame in between.
class ProgressPaneTest : public testing::Test {
 protected:
  std::string path = testsDir() + "/ProgressPane.so";
  CWnd frame;
  CWnd pane;
  CComPtr<IDispatch> control;
  // A window owned by another thread. Messages sent to it are answered there, and its state can
  // change between two lines of a test.
  HWND dialog = nullptr;
  // Read when the fixture is constructed, hence before SetUp enables control containment; TearDown
  // puts this value back.
  COccManager* previousManager = AfxGetModuleState()->m_pOccManager;

  // COM comes first, then registration, because create later finds the control through its CLSID.
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_EQ(com::registerServerModule(path, true), S_OK);
    AfxEnableControlContainer();
  }
  // The order matters: the control and its host window go first, then the dialog threads must
  // finish, and only then are the clock, the registration and COM taken back. A thread still
  // running would otherwise outlive what it uses.
  void TearDown() override {
    destroy();
    frame.DestroyWindow();
    waitUntilIdle();
    AfxGetModuleState()->m_pOccManager = previousManager;
    gui::useRealClock();
    com::registerServerModule(path, false);
    CoUninitialize();
  }

  // The control in a window of this thread, and its dialog found among the windows of other threads.
  void create() {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(pane.CreateControl(CLSID_ProgressPaneCtrl, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 1));
    ASSERT_EQ(pane.GetControlUnknown()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    // "#32770" is the system's window class for dialogs. The owner check skips dialogs of this
    // thread, and the walk has no early exit, so the last match is kept.
    for (HWND w = FindWindowEx(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowEx(nullptr, w, "#32770", nullptr))
      if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) dialog = w;
    ASSERT_NE(dialog, nullptr);
  }
  // Releases the test's own interface before the window that hosts the control. A second call does
  // nothing, which lets TearDown repeat it after a test has already destroyed the control.
  void destroy() {
    control.Release();
    if (pane.m_hWnd) pane.DestroyWindow();
  }

  // The dialog threads of the test's controls end on their own: the library is left when none runs.
  void waitUntilIdle() {
    // This load holds a reference of its own, so the address of DllCanUnloadNow stays valid during
    // the polling; FreeLibrary gives it back. The null check on the left keeps a missing export
    // from being called.
    HMODULE module = LoadLibrary(path.c_str());
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
    EXPECT_TRUE(canUnload && eventually([&] { return canUnload() == S_OK; }));
    FreeLibrary(module);
  }

  // The one road into the control for the helpers below. A null argument means a call with no
  // arguments, as property gets and the cancel query use.
  HRESULT invoke(DISPID id, WORD flags, VARIANT* argument, VARIANT* result) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
    // Automation requires the new value of a property put to be a named argument with the id
    // DISPID_PROPERTYPUT. The variable has to live until Invoke returns, as the parameters only
    // point to it.
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    return control->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  }
  // The overload for numbers. A literal 0 would fit this one and the text overload equally well
  // and fail to compile, so zero needs a variable or a cast to short.
  void put(DISPID id, short value) {
    CComVariant v(value);
    EXPECT_EQ(invoke(id, DISPATCH_PROPERTYPUT, &v, nullptr), S_OK);
  }
  // Takes UTF-8 and hands the control a UTF-16 string; getText converts back, so a round trip
  // compares in UTF-8.
  void put(DISPID id, const char* text) {
    CComVariant v(com::toUtf16(text).c_str());
    EXPECT_EQ(invoke(id, DISPATCH_PROPERTYPUT, &v, nullptr), S_OK);
  }
  // A result of another type comes back as -999, a number no row of the range test expects, so a
  // wrong type fails the comparison.
  short getShort(DISPID id) {
    CComVariant v;
    EXPECT_EQ(invoke(id, DISPATCH_PROPERTYGET, nullptr, &v), S_OK);
    return v.vt == VT_I2 ? v.iVal : short(-999);
  }
  std::string getText(DISPID id) {
    CComVariant v;
    EXPECT_EQ(invoke(id, DISPATCH_PROPERTYGET, nullptr, &v), S_OK);
    return v.vt == VT_BSTR ? com::toUtf8(v.bstrVal) : "<not a text>";
  }
  // Asks through a method rather than a property. The call takes no messages on this thread, which
  // the cancel test depends on.
  bool canceled() {
    CComVariant v;
    EXPECT_EQ(invoke(dispidIsProcessCanceled, DISPATCH_METHOD, nullptr, &v), S_OK);
    return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
  }
  // Returns the control's own verdict on the number; a failed Invoke is reported separately by the
  // expectation on S_OK.
  bool changeAnimation(LONG number) {
    CComVariant argument(number), v;
    EXPECT_EQ(invoke(dispidChangeAnimation, DISPATCH_METHOD, &argument, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    return v.boolVal != VARIANT_FALSE;
  }
  HWND item(int id) { return GetDlgItem(dialog, id); }
};

TEST_F(ProgressPaneTest, RegistersItsLibraryAndControlAndCarriesItsResources) {
  const std::string clsid = "CLSID\\" + com::guidToString(CLSID_ProgressPaneCtrl);
  const std::string library = "TypeLib\\" + com::guidToString(LIBID_PROGRESSPANELib);
  // A null value name reads the key's default value.
  struct Case {
    std::string key;
    const char* value;
    std::string expected;
  } written[] = {
      {clsid, nullptr, "ProgressPane Control"},
      {clsid + "\\InprocServer32", nullptr, path},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", nullptr, PROGRESSPANE_PROGID},
      {clsid + "\\MiscStatus\\1", nullptr, "131473"},
      {clsid + "\\ToolboxBitmap32", nullptr, path + ", 1"},
      {clsid + "\\TypeLib", nullptr, com::guidToString(LIBID_PROGRESSPANELib)},
      {clsid + "\\Version", nullptr, "1.0"},
      {PROGRESSPANE_PROGID "\\CLSID", nullptr, com::guidToString(CLSID_ProgressPaneCtrl)},
      {library + "\\1.0", nullptr, "PROGRESSPANELib"},
      {"CLSID\\" + com::guidToString(CLSID_ProgressPanePropPage), nullptr, "ProgressPane Property Page"},
      {"CLSID\\" + com::guidToString(CLSID_ProgressPanePropPage) + "\\InprocServer32", nullptr, path},
      {library + "\\1.0\\0\\linux64", nullptr, path},
  };
  // Must run while the registration from SetUp stands, as the end of this test removes it.
  for (const Case& c : written) EXPECT_EQ(registryText(c.key, c.value), c.expected) << c.key;

  HMODULE module = LoadLibrary(path.c_str());
  ASSERT_NE(module, nullptr);
  // Both dialog templates are only looked up here, not loaded or shown.
  for (int id : {IDD_PROPPAGE_PROGRESSPANE, IDD_PROGRESS_TEMPLATE})
    EXPECT_NE(FindResource(module, MAKEINTRESOURCE(id), RT_DIALOG), nullptr) << id;
  struct Text {
    UINT id;
    const char* text;
  } texts[] = {{IDS_PROGRESSPANE, "ProgressPane Control"},
               {IDS_PROGRESSPANE_PPG, "ProgressPane Property Page"},
               {IDS_PROGRESSPANE_PPG_CAPTION, "General"}};
  for (const Text& t : texts) {
    char buffer[64] = {};
    LoadString(module, t.id, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, t.text) << t.id;
  }
  struct Clip {
    int resource;
    size_t frames;
    int width, height;
    // How long a frame stays: 100000 is ten frames a second, 83333 about twelve.
    uint32_t microseconds;
  } clips[] = {{206, 17, 260, 40, 100000}, {207, 34, 272, 60, 100000}, {208, 23, 272, 60, 83333},
               {209, 24, 304, 60, 100000}, {210, 24, 304, 60, 100000}, {211, 18, 260, 40, 100000}};
  for (const Clip& c : clips) {
    HRSRC found = FindResource(module, MAKEINTRESOURCE(c.resource), "AVI");
    ASSERT_NE(found, nullptr) << c.resource;
    // The bytes lie inside the loaded module, so parsing has to happen before FreeLibrary below.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    gui::AviClip clip;
    // An assertion rather than an expectation, because the checks below would read a clip that was
    // not filled.
    ASSERT_TRUE(gui::parseAviClip(bytes, SizeofResource(module, found), &clip, nullptr)) << c.resource;
    EXPECT_EQ(clip.frames.size(), c.frames) << c.resource;
    EXPECT_EQ(clip.width, c.width) << c.resource;
    EXPECT_EQ(clip.height, c.height) << c.resource;
    EXPECT_EQ(clip.microsecondsPerFrame, c.microseconds) << c.resource;
  }
  FreeLibrary(module);
  EXPECT_TRUE(versionBlockHas(path, "OLESelfRegister"));  // the program's start registers it

  // Removes what SetUp registered, then checks that the keys are gone. TearDown unregisters once
  // more and ignores the result, so the failure expected from the second removal does no harm
  // there.
  EXPECT_EQ(com::registerServerModule(path, false), S_OK);
  EXPECT_EQ(registryText(clsid), "<no key>");
  EXPECT_EQ(registryText(library), "<no key>");
  EXPECT_EQ(com::registerServerModule(path, false), SELFREG_E_TYPELIB);  // nothing left to remove
}

TEST_F(ProgressPaneTest, ItsOnePropertyPageShowsItsTemplateAndHasNothingToApply) {
  create();
  CComQIPtr<ISpecifyPropertyPages> specify(pane.GetControlUnknown());
  ASSERT_TRUE(specify);
  CAUUID pages{};
  // GetPages allocates the array and the caller frees it, hence the CoTaskMemFree after the one id
  // is compared.
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_ProgressPanePropPage);
  CoTaskMemFree(pages.pElems);

  CComPtr<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_ProgressPanePropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(com::toUtf8(info.pszTitle), "General");
  // The low word is the width and the high word the height of the base units; a dialog unit is a
  // quarter of the one and an eighth of the other. With base units of 8 by 16, the 250 by 62
  // template becomes 500 by 124 pixels.
  const LONG units = GetDialogBaseUnits();
  EXPECT_EQ(info.size.cx, 250 * LOWORD(units) / 4);
  EXPECT_EQ(info.size.cy, 62 * HIWORD(units) / 8);
  CoTaskMemFree(info.pszTitle);
  IUnknown* objects[] = {pane.GetControlUnknown()};
  // The page is given the control as a property frame would do it, before it is activated.
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  RECT place{5, 5, 305, 105};
  ASSERT_EQ(page->Activate(frame.m_hWnd, &place, FALSE), S_OK);
  HWND child = GetWindow(frame.m_hWnd, GW_CHILD);
  HWND text = nullptr;
  // The frame also holds the control's window, so the first child need not be the page. The walk
  // goes along the siblings until one has a child of its own, which is taken as the page's text.
  for (HWND w = child; w && !text; w = GetWindow(w, GW_HWNDNEXT)) text = GetWindow(w, GW_CHILD);
  ASSERT_NE(text, nullptr);
  char shown[32] = {};
  GetWindowText(text, shown, sizeof shown);
  EXPECT_STREQ(shown, "No Available");
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->Deactivate(), S_OK);
  // Zero objects tells the page to let go of the control, so it holds no reference when the
  // fixture destroys it.
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
}

// The three numbers keep lower <= position <= upper. A bound that crosses the other one carries it
// along, and the position follows into the new range.
TEST_F(ProgressPaneTest, RangeAndPositionStayInOrder) {
  create();
  // Rows build on each other, so their order counts. From 0, 50, 100 a lower bound of 120 lifts
  // the upper bound and the position to 120. Later an upper bound of 5 pulls down the lower bound
  // of 10 and the position. A position of 400 stops at 300 and -7 at 5, while lowering the bound
  // to -20 leaves the position at 5.
  struct Step {
    DISPID member;
    short value;
    short lower, upper, position;
  } steps[] = {
      {dispidUpper, 100, 0, 100, 0},     {dispidPosition, 50, 0, 100, 50}, {dispidLower, 120, 120, 120, 120},
      {dispidLower, 10, 10, 120, 120},   {dispidUpper, 5, 5, 5, 5},        {dispidUpper, 300, 5, 300, 5},
      {dispidPosition, 400, 5, 300, 300}, {dispidPosition, -7, 5, 300, 5},  {dispidLower, -20, -20, 300, 5},
      {dispidPosition, -9, -20, 300, -9},
  };
  for (const Step& s : steps) {
    // One put, then all three properties are read, since a put may move the other two as well.
    put(s.member, s.value);
    EXPECT_EQ(getShort(dispidLower), s.lower) << s.member << " " << s.value;
    EXPECT_EQ(getShort(dispidUpper), s.upper) << s.member << " " << s.value;
    EXPECT_EQ(getShort(dispidPosition), s.position) << s.member << " " << s.value;
  }
}

TEST_F(ProgressPaneTest, TextsReachTheDialogAndAnEmptyCancelHidesTheButtonForGood) {
  create();
  EXPECT_EQ(getText(dispidStep), "");  // the template's texts are cleared
  EXPECT_EQ(getText(dispidComment), "");
  EXPECT_EQ(getText(dispidCancel), "Cancel");
  EXPECT_EQ(getText(dispidTitle), "Dialog");
  put(dispidTitle, "Copying");
  put(dispidStep, "Step 2 of 3");
  // The accented letter checks that text survives the conversions in both directions and not just
  // plain ASCII.
  put(dispidComment, "Réunion.htm");
  EXPECT_EQ(getText(dispidTitle), "Copying");
  EXPECT_EQ(getText(dispidStep), "Step 2 of 3");
  EXPECT_EQ(getText(dispidComment), "Réunion.htm");
  char caption[64] = {};
  // Reads the window itself, to show that the title reached the dialog and was not merely
  // remembered by the control.
  GetWindowText(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Copying");

  EXPECT_TRUE(IsWindowVisible(item(IDCANCEL)) || !IsWindowVisible(dialog));
  // IsWindowVisible also needs the parent to be visible, and the dialog may still be hidden. The
  // button's own style bit tells whether it was hidden itself.
  EXPECT_TRUE(GetWindowLong(item(IDCANCEL), GWL_STYLE) & WS_VISIBLE);
  put(dispidCancel, "Stop");
  EXPECT_EQ(getText(dispidCancel), "Stop");
  put(dispidCancel, "");
  EXPECT_FALSE(GetWindowLong(item(IDCANCEL), GWL_STYLE) & WS_VISIBLE);
  // The new text is kept and can be read back, but the button stays hidden: an empty text is a
  // one-way step.
  put(dispidCancel, "Stop now");
  EXPECT_EQ(getText(dispidCancel), "Stop now");
  EXPECT_FALSE(GetWindowLong(item(IDCANCEL), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(ProgressPaneTest, AnimationsOpenTheirClipsAndOthersAreRefused) {
  create();
  HWND clip = item(IDC_ANIMATION);
  // Rows run on the same control. A refused number leaves things as they were, so 7 is tried once
  // with a clip playing and once after 0 has stopped it. Zero counts as accepted although nothing
  // plays afterwards.
  struct Case {
    LONG number;
    bool changed;
    bool playing;  // afterwards
  } cases[] = {{1, true, true}, {7, false, true}, {-1, false, true}, {6, true, true},
               {0, true, false}, {7, false, false}, {3, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(changeAnimation(c.number), c.changed) << c.number;
    // SendMessage waits for the dialog's thread to answer, so the state read belongs to the change
    // just made.
    EXPECT_EQ(SendMessage(clip, ACM_ISPLAYING, 0, 0) != 0, c.playing) << c.number;
  }
  RECT r;
  GetClientRect(clip, &r);
  EXPECT_EQ(r.right, 272);  // clip 208 sizes the control
  EXPECT_EQ(r.bottom, 60);
}

TEST_F(ProgressPaneTest, TheDialogShowsTopmostAfterASecondNeverWhenTheControlGoesSooner) {
  // Set before create, so the dialog's delay is measured on the manual clock from its beginning.
  // The starting value is arbitrary; only the advances matter.
  gui::useManualClock(5000);
  create();
  gui::advanceClock(999);
  // Real time, not the manual clock: it gives the dialog's thread a chance to show the window too
  // early, which the next line would catch.
  Sleep(50);
  EXPECT_FALSE(IsWindowVisible(dialog));
  // Completes 999 + 1 = 1000 ms, the exact moment at which the dialog is due.
  gui::advanceClock(1);
  ASSERT_TRUE(eventually([&] { return IsWindowVisible(dialog) != FALSE; }));
  EXPECT_TRUE(GetWindowLong(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  destroy();
  // The control does not wait for the thread, which then destroys the dialog.
  EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  // The frame goes too, since create makes both windows anew with the same objects.
  frame.DestroyWindow();

  create();
  HWND second = dialog;
  // The control goes at 600 ms. The next advance brings the total to 1200, past the moment at
  // which the dialog would have been shown.
  gui::advanceClock(600);
  destroy();
  gui::advanceClock(600);
  EXPECT_TRUE(eventually([&] { return !IsWindow(second); }));
  // A null handle is no window either and would satisfy the wait above, so the handle is checked
  // as well.
  EXPECT_NE(second, nullptr);
}

TEST_F(ProgressPaneTest, ACancelReachesTheCallerInsideAPutAndStaysForGood) {
  // The messages are posted, so the call returns at once and the test can look at the time between
  // the cancel and its arrival.
  struct Way {
    const char* what;
    std::function<void(HWND)> cancel;
  } ways[] = {
      {"the button", [this](HWND) { PostMessage(item(IDCANCEL), BM_CLICK, 0, 0); }},
      {"Escape", [](HWND d) { PostMessage(d, WM_KEYDOWN, VK_ESCAPE, 0); }},
  };
  // A cancel cannot be undone, so each way gets a control and a dialog of its own.
  for (const Way& w : ways) {
    create();
    EventSink sink;
    CComQIPtr<IConnectionPointContainer> points(pane.GetControlUnknown());
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(points->FindConnectionPoint(DIID__DProgressPaneEvents, &point), S_OK);
    DWORD cookie = 0;
    // Connected before the cancel, or the event would pass unheard.
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    // Shows the dialog at once instead of waiting out its delay, so that its hiding later can
    // serve as a signal.
    ShowWindow(dialog, SW_SHOW);
    EXPECT_FALSE(canceled()) << w.what;
    w.cancel(dialog);
    // The dialog hides itself, then waits for this thread to take its notification: the getter takes
    // no messages, a put does.
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(dialog); })) << w.what;
    // Leaves ample time for the notification to arrive; that the answer is still no shows that
    // asking alone does not take it.
    Sleep(50);
    EXPECT_FALSE(canceled()) << w.what;
    // Puts until one has taken the waiting notification, at most 500 times, and stops at the first
    // positive answer.
    for (int i = 0; i < 500 && !canceled(); ++i) {
      put(dispidPosition, 1);
      Sleep(2);
    }
    EXPECT_TRUE(canceled()) << w.what;
    // Compares the whole list, so a second event for the same cancel would fail too.
    EXPECT_EQ(sink.heard, std::vector<DISPID>{eventidCancel}) << w.what;
    // Further puts, of a number and of a text, must not reset the answer.
    put(dispidPosition, 2);
    put(dispidStep, "on");
    EXPECT_TRUE(canceled()) << w.what;
    // The sink is disconnected and the interfaces are released while the control still exists; the
    // sink itself ends with this round of the loop.
    point->Unadvise(cookie);
    point.Release();
    points.Release();
    destroy();
    frame.DestroyWindow();
  }
}

TEST_F(ProgressPaneTest, TheAnimationPlaysOnWhileTheCallerIsBusy) {
  gui::useManualClock(5000);
  create();
  ASSERT_TRUE(changeAnimation(1));
  gui::advanceClock(1000);
  ASSERT_TRUE(eventually([&] { return IsWindowVisible(dialog) != FALSE; }));
  HWND clip = item(IDC_ANIMATION);
  // The presented pixels are counted from the dialog's corner while window rectangles are in
  // screen coordinates, so the difference of the two gives the clip's place in the picture.
  RECT dialogRect, clipRect;
  GetWindowRect(dialog, &dialogRect);
  GetWindowRect(clip, &clipRect);
  // The left edge of the clip's travelling sheet along a row every frame crosses; -1 when not drawn.
  const int left = clipRect.left - dialogRect.left, row = clipRect.top - dialogRect.top + 22;
  const uint32_t sheet = 0xC82828;
  // Returns the distance from the clip's left edge to the first pixel in the sheet's colour. The
  // mask drops the top byte, and the search ends at 260 pixels or at the picture's edge, whichever
  // comes first.
  auto sheetAt = [&] {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!gui::lastPresentedPixels(dialog, pixels, width, height) || row >= height) return -1;
    for (int x = left; x < std::min(width, left + 260); ++x)
      if ((pixels[size_t(row) * width + x] & 0xFFFFFF) == sheet) return x - left;
    return -1;
  };
  // The window can be visible before its first frame is drawn, so a starting position is awaited
  // before it is noted.
  ASSERT_TRUE(eventually([&] { return sheetAt() >= 0; }));
  const int before = sheetAt();
  // The caller sleeps and takes no messages; the dialog's thread still draws the next frames.
  for (int i = 0; i < 3; ++i) gui::advanceClock(100);
  Sleep(300);
  // Both parts are needed: -1 also differs from the earlier position, and a moment without the
  // sheet must not pass for movement.
  EXPECT_TRUE(eventually([&] { return sheetAt() >= 0 && sheetAt() != before; })) << before;
}

}  // namespace
}  // namespace tomelo::test
