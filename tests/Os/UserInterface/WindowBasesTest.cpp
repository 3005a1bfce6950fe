// The ten window bases: who hears a size change, the edit's font and Enter, the text button, view clicks, the control's life, and fonts from descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "tests/support/MessageLog.h"

namespace tomelo::test {
namespace {

// Creates a window of the recording class over a toolkit object, so that the class's own procedure (what the
// base would reach by default processing) is what the log records.
template <class W>
bool createRecorded(W* wnd, CWnd& parent, const char* name) {
  // The windows created here are small children of the parent, 10 by 10 and visible. The result of
  // CreateEx goes back to the caller, which has to stop on failure because the later steps use the
  // window's handle.
  return wnd->CreateEx(0, MessageLog::windowClass(), name, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.m_hWnd, nullptr);
}

// One row for each base under test. The object comes from a function rather than a ready pointer,
// so it exists only from its own turn in the loop. The two flags are the expected outcome: whether
// the class procedure behind the object also gets WM_SIZE, and whether the object's logical space
// takes over the new size.
struct SizeCase {
  const char* name;
  std::function<CWnd*()> make;  // the object, made with new
  bool baseHearsSize;
  bool laysOut;
};

TEST(WindowBases, ASizeChangeReachesTheBaseOnlyInTheProgressControl) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  const SizeCase cases[] = {
      {"TButton", [] { return new TButton; }, false, true},
      {"TComboBox", [] { return new TComboBox; }, false, true},
      {"TStatic", [] { return new TStatic; }, false, true},
      {"TEdit", [] { return new TEdit; }, false, true},
      {"TView", [] { return new TView; }, false, true},
      {"TFormView", [] { return new TFormView(UINT(1)); }, false, true},
      {"TWnd", [] { return new TWnd; }, false, true},
      {"TOleControl", [] { return new TOleControl; }, false, true},
      {"TProgressCtrl", [] { return new TProgressCtrl; }, true, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CWnd* wnd = c.make();
    ASSERT_TRUE(createRecorded(wnd, parent, c.name));
    // queryPart hands out a counted reference, so the loop releases it after the last size check
    // and before the window is destroyed.
    auto* space = tomelo::ui::queryPart<TLogicalSpace>(wnd);
    ASSERT_NE(space, nullptr);
    MessageLog log;
    log.watch(wnd->m_hWnd, c.name);
    log.only({WM_SIZE});
    // The window was created 10 by 10, so 120 by 80 is a real change and brings a WM_SIZE. The log
    // is limited to that message beforehand, which keeps the other messages of a resize out of the
    // count.
    wnd->SetWindowPos(nullptr, 0, 0, 120, 80, SWP_NOZORDER | SWP_NOMOVE);
    // The watch sees the message before the object; the class procedure behind it records again when the
    // base passes it on by default.
    int heard = 0;
    // A count of 1 is the watch alone, so the object kept the message to itself. A count of 2
    // means that the class procedure got it as well, and that is expected of TProgressCtrl only.
    for (const LoggedMessage& m : log.messages()) heard += m.message == WM_SIZE;
    EXPECT_EQ(heard > 1, c.baseHearsSize) << log.dump();
    EXPECT_EQ(space->getDeviceSize() == CSize(120, 80), c.laysOut);
    space->Release();
    // Both casts have to run before DestroyWindow: a TWnd or a CView deletes itself along with its
    // window, and a dynamic_cast on a deleted object is undefined. Three kinds of ownership follow
    // from them: self-deleting windows are left alone, a control gives up its creator's reference,
    // and everything else is deleted here.
    const bool selfDeleting = dynamic_cast<TWnd*>(wnd) || dynamic_cast<CView*>(wnd);
    auto* control = dynamic_cast<COleControl*>(wnd);
    wnd->DestroyWindow();
    if (control) control->ExternalRelease();
    else if (!selfDeleting) delete wnd;
  }
  parent.DestroyWindow();
}

TEST(WindowBases, TheEditFontFillsItsHeightAndEnterGoesToTheParent) {
  MessageLog log;
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, MessageLog::windowClass(), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  TEdit edit;
  // A multi-line edit that would take a carriage return as a line break.
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 100, 10), &parent, 5));
  // The expected font height is the window height less 2, but at least 1: 20 gives 18, 3 gives 1,
  // and 2 and 1 stay at 1 instead of reaching 0 or -1. The limit matters because LOGFONT reads a
  // height of 0 as the default size and a negative one as a character height. The final 40 shows
  // that the font grows again after shrinking.
  struct {
    int height, font;
  } heights[] = {{20, 18}, {3, 1}, {2, 1}, {1, 1}, {40, 38}};
  for (const auto& h : heights) {
    edit.SetWindowPos(nullptr, 0, 0, 100, h.height, SWP_NOZORDER | SWP_NOMOVE);
    LOGFONT lf{};
    ASSERT_NE(edit.GetFont(), nullptr);
    edit.GetFont()->GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, h.font) << h.height;
  }
  edit.SetWindowText("abc");
  log.clear();
  log.only({WM_CHAR});
  // The parent is a window of the recording class, so a carriage return passed on to it appears in
  // the log. The lParam carries a repeat count of 2, which lets the comparison show that both
  // parameters arrive unchanged. The 'd' that follows must not appear there.
  edit.SendMessage(WM_CHAR, 13, MAKELPARAM(2, 0x1C));
  edit.SendMessage(WM_CHAR, 'd', 1);
  EXPECT_TRUE(log.matches({{"parent", WM_CHAR, WPARAM(13), LPARAM(MAKELPARAM(2, 0x1C))}}));
  CString text;
  edit.GetWindowText(text);
  EXPECT_STREQ(text, "dabc");  // the character went to the edit (at the caret), the carriage return did not
  edit.DestroyWindow();
  parent.DestroyWindow();
}

TEST(WindowBases, AForeignFontIsReadNeverDeleted) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  CFont foreign;
  foreign.CreatePointFont(90, "Sans");
  TEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &parent, 5));
  // The caller's font is set first and the size changed afterwards, so the edit has to swap in a
  // font of its own while it holds one that it does not own. Deleting the old font at that point
  // would destroy an object that still belongs to the test.
  edit.SetFont(&foreign, FALSE);
  edit.SetWindowPos(nullptr, 0, 0, 100, 22, SWP_NOZORDER | SWP_NOMOVE);
  LOGFONT lf{};
  EXPECT_EQ(foreign.GetLogFont(&lf), int(sizeof lf));  // still a live font
  EXPECT_NE(edit.GetFont()->m_hObject, foreign.m_hObject);
  edit.DestroyWindow();
  parent.DestroyWindow();
}

// A text button drawn into a bitmap: the text stays inside the button, in ever smaller fonts.
TEST(WindowBases, TheTextButtonShrinksItsFontUntilTheTextFits) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  struct {
    const char* text;
    CSize button;
  } cases[] = {{"OK", {60, 24}}, {"A very long caption that cannot fit at all", {60, 24}}, {"WWWW", {12, 8}}};
  for (const auto& c : cases) {
    TTextButton button;
    ASSERT_TRUE(button.Create(c.text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(CPoint(0, 0), c.button), &parent, 7));
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bits;
    bits.CreateBitmap(200, 100, 1, 32, nullptr);
    // The earlier bitmap is kept so that it can be selected again at the end of the round. A
    // bitmap cannot be deleted while a device context holds it, and bits is destroyed before mem.
    CBitmap* old = mem.SelectObject(&bits);
    // Green marks every pixel as untouched. After drawing, a pixel beyond the button's width or
    // height that is no longer green was painted outside the button.
    mem.FillSolidRect(0, 0, 200, 100, RGB(0, 255, 0));
    DRAWITEMSTRUCT draw{ODT_BUTTON, 7, 0, ODA_DRAWENTIRE, 0, button.m_hWnd, mem.m_hDC,
                        RECT{0, 0, c.button.cx, c.button.cy}, 0};
    // DrawItem is called directly, without a WM_DRAWITEM from the parent, so the structure must
    // supply everything the drawing uses: the memory context, the button's window and a rectangle
    // starting at 0,0.
    button.DrawItem(&draw);
    bool inkOutside = false;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if ((x >= c.button.cx || y >= c.button.cy) && mem.GetPixel(x, y) != RGB(0, 255, 0)) inkOutside = true;
    EXPECT_FALSE(inkOutside) << c.text;
    int ink = 0;
    // The outer 2 pixels are left out so that a border does not count as text. For the 60 by 24
    // button this looks at x from 2 to 57 and y from 2 to 21. Only "OK" has to leave ink there;
    // the other captions just have to stay inside.
    for (int y = 2; y < c.button.cy - 2; ++y)
      for (int x = 2; x < c.button.cx - 2; ++x) ink += mem.GetPixel(x, y) != ::GetSysColor(COLOR_BTNFACE);
    if (std::string(c.text) == "OK") {
      EXPECT_GT(ink, 0);
    }
    mem.SelectObject(old);
    button.DestroyWindow();
  }
  parent.DestroyWindow();
}

TEST(WindowBases, FontsFromDescriptions) {
  // A description is the face followed by numbers in the order of LOGFONT, separated by commas or
  // by dashes. GetValue counts those numbers from 0 after the face: in the last row index 4 is the
  // weight 400, index 11 the quality 3, and 99 would be index 13. Values left out get their reset
  // value, which is 0 for height and weight but 4 for quality, as "Mono" shows.
  struct Case {
    const char* description;
    int height, weight, italic, charSet, quality;
    const char* face;
  } cases[] = {
      {"Sans,12,0,0,0,700", 12, 700, 0, 0, 4, "Sans"},
      {"Serif-20-0-0-0-400-1", 20, 400, 1, 0, 4, "Serif"},
      {"Mono", 0, 0, 0, 0, 4, "Mono"},
      {"Sans,12,0,0,0,400,0,0,0,0,1,2,3,4,99", 12, 400, 0, 0, 3, "Sans"},  // a fourteenth value is ignored
  };
  for (const Case& c : cases) {
    CTTFont font(c.description);
    EXPECT_STREQ(font.GetFaceName(), c.face);
    EXPECT_EQ(font.GetHeight(), c.height) << c.description;
    EXPECT_EQ(font.GetWeight(), c.weight) << c.description;
    EXPECT_EQ(font.GetValue(5), c.italic) << c.description;
    EXPECT_EQ(font.GetValue(8), c.charSet) << c.description;
    EXPECT_EQ(font.GetValue(11), c.quality) << c.description;
    LOGFONT lf{};
    ASSERT_TRUE(font.GetLogFont(&lf)) << c.description;
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_STREQ(lf.lfFaceName, c.face);
  }
  CTTFont font("Sans,12,0,0,0,700");
  EXPECT_EQ(font.GetValue(9), 4);  // output precision's reset value
  EXPECT_EQ(font.GetValue(12), 4);
  // A "*" keeps the value the font already has. Only the face and the width change here, while the
  // height 12 and the weight 700 survive from the first description.
  font.SetFontDesc("Serif,*,3,*,*,*");
  EXPECT_EQ(font.GetHeight(), 12);
  EXPECT_EQ(font.GetWidth(), 3);
  EXPECT_EQ(font.GetWeight(), 700);
  EXPECT_STREQ(font.GetFaceName(), "Serif");
  CTTFont fromPack(25157U);
  EXPECT_STREQ(fromPack.GetFaceName(), "Sans");
  EXPECT_GT(fromPack.GetHeight(), 0);
}

// A frame with two views: a click on the inactive one gives it the keyboard but not the frame's activation.
TEST(WindowBases, AClickOnAViewKeepsTheFramesActiveView) {
  // The frame and both views are made with new and never deleted here, because these MFC classes
  // delete themselves when their windows are destroyed. Destroying the frame at the end takes the
  // child views with it.
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
  auto* first = new TView;
  auto* second = new TView;
  ASSERT_TRUE(first->Create(nullptr, "first", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), frame, AFX_IDW_PANE_FIRST));
  ASSERT_TRUE(second->Create(nullptr, "second", WS_CHILD | WS_VISIBLE, CRect(200, 0, 400, 300), frame, AFX_IDW_PANE_FIRST + 1));
  frame->SetActiveView(first);
  frame->SetActiveWindow();
  // The message is sent straight to the second view, with the top-level window in wParam and the
  // hit test and mouse message in lParam. CView would by default answer by making itself the
  // frame's active view, which is what the next check rules out.
  second->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(frame->GetActiveView(), first);
  EXPECT_EQ(::GetFocus(), second->m_hWnd);
  frame->DestroyWindow();
}

// The control of the tests, counting its deletion.
class CountedControl : public TOleControl {
 public:
  // The counter belongs to the test and must outlive the control, since the destructor writes
  // through this pointer. It can therefore still be read once the object is gone.
  explicit CountedControl(int* deleted) : deleted_(deleted) {}
  ~CountedControl() override { ++*deleted_; }
  void OnSetClientSite() override {
    // The call is counted and then passed to the base, so a hosted control still does its normal
    // work when it gets its site.
    ++siteCalls;
    TOleControl::OnSetClientSite();
  }
  int siteCalls = 0;

 private:
  int* deleted_;
};

TEST(OleControl, TheLastReleaseDeletesOnlyAControlWithoutAWindow) {
  int deleted = 0;
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  auto* windowed = new CountedControl(&deleted);
  ASSERT_TRUE(windowed->CreateEx(0, AfxRegisterWndClass(0), "c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.m_hWnd, nullptr));
  windowed->ExternalRelease();
  EXPECT_EQ(deleted, 0);  // its window still exists
  windowed->DestroyWindow();
  EXPECT_EQ(deleted, 0);
  // Neither the earlier release nor the end of the window deleted the control. A further pair of
  // calls makes this release the last one again, now without a window, and the control goes. The
  // pointer is dead from here on.
  windowed->ExternalAddRef();
  windowed->ExternalRelease();
  EXPECT_EQ(deleted, 1);

  auto* loose = new CountedControl(&deleted);
  IOleObject* object = nullptr;
  // The query adds a second reference, so giving up the creator's one leaves the control alive
  // through the interface. The release after that is the last, and with no window it deletes at
  // once, taking the counter from 1 to 2.
  ASSERT_EQ(loose->ExternalQueryInterface(&IID_IOleObject, reinterpret_cast<void**>(&object)), DWORD(S_OK));
  loose->ExternalRelease();  // the creator's reference
  object->Release();
  EXPECT_EQ(deleted, 2);
  parent.DestroyWindow();
}

TEST(OleControl, ItsTooltipHearsTheMouseWithBothCoordinates) {
  int deleted = 0;
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
  auto* control = new CountedControl(&deleted);
  ASSERT_TRUE(control->CreateEx(0, AfxRegisterWndClass(0), "c", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent.m_hWnd, nullptr));
  ASSERT_NE(control->GetToolTip(), nullptr);
  EXPECT_EQ(control->GetToolTip()->GetDelayTime(TTDT_INITIAL), 50);
  EXPECT_EQ(control->GetToolTip()->GetDelayTime(TTDT_AUTOPOP), 32767);
  MessageLog log;
  log.watch(control->GetToolTip()->m_hWnd, "tip");
  std::vector<MSG> relayed;
  log.onMessage([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // The MSG is copied because lParam points to the sender's structure, which is only good while
    // the message is being handled.
    if (message == TTM_RELAYEVENT) relayed.push_back(*reinterpret_cast<const MSG*>(lParam));
    return std::nullopt;
  });
  const UINT messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
  // All three messages carry the position 7,9 packed into lParam. The relayed MSG must hold it
  // twice, packed as before and split into pt.x 7 and pt.y 9, so a lost or swapped coordinate
  // shows.
  for (UINT message : messages) control->SendMessage(message, MK_LBUTTON, MAKELPARAM(7, 9));
  ASSERT_EQ(relayed.size(), 3u);
  for (size_t i = 0; i < relayed.size(); ++i) {
    EXPECT_EQ(relayed[i].message, messages[i]);
    EXPECT_EQ(relayed[i].hwnd, control->m_hWnd);
    EXPECT_EQ(relayed[i].lParam, LPARAM(MAKELPARAM(7, 9)));
    EXPECT_EQ(relayed[i].pt.x, 7);
    EXPECT_EQ(relayed[i].pt.y, 9);
  }
  // The window goes first, so that the release finds a control without one and deletes it. In the
  // opposite order the control would outlive both calls.
  control->DestroyWindow();
  control->ExternalRelease();
  EXPECT_EQ(deleted, 1);
  parent.DestroyWindow();
}

// A control with one automation property, answered from its dispatch table.
class ValueControl : public TOleControl {
 public:
  STDMETHODIMP get_value(LONG* out) {
    *out = value;
    return S_OK;
  }
  STDMETHODIMP put_value(LONG in) {
    value = in;
    return S_OK;
  }
  static const tomelo::com::DispatchTable<ValueControl>& table() {
    // The table is built on the first call and shared by all instances, so it holds no object;
    // InvokeDispatch passes this along with each call. The number 7 is the id that clients get for
    // the name and then use in Invoke.
    static const tomelo::com::DispatchTable<ValueControl> members{
        tomelo::com::property(u"value", 7, &ValueControl::get_value, &ValueControl::put_value)};
    return members;
  }
  const tomelo::com::DispatchNames* GetDispatchNames() const override { return &table(); }
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                         UINT* argErr) override {
    return table().invoke(this, id, flags, params, result, excepInfo, argErr);
  }
  LONG value = 3;
};

TEST(OleControl, AutomationGoesThroughTheDispatchTable) {
  auto* control = new ValueControl;
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(control->ExternalQueryInterface(&IID_IDispatch, reinterpret_cast<void**>(&dispatch)), DWORD(S_OK));
  // From here the IDispatch reference alone keeps the control alive. The plain pointer stays
  // usable for reading value until that reference is released at the end.
  control->ExternalRelease();
  // The name is asked for in capitals while the table has it in small letters, so the lookup must
  // ignore case to return 7.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"VALUE")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 7);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 42;
  // Automation expects the new value of a property put as an argument named DISPID_PROPERTYPUT.
  // That is why the parameters count one argument and one named argument.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&arg, &named, 1, 1};
  EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(control->value, 42);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 42);
  // The table has no member 8, so the call must fail with this code instead of reaching the
  // property.
  EXPECT_EQ(dispatch->Invoke(8, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  dispatch->Release();  // the last reference: a control without a window goes
}

// {5A1C0B2E-3F4D-4E5F-8A9B-0C1D2E3F4A5B}: the control class of the hosting test.
TOMELO_GUID(CLSID_TestToolkitControl, "5A1C0B2E-3F4D-4E5F-8A9B-0C1D2E3F4A5B");

// These two are globals because the class factory calls a plain function, which has no other way
// to hand the new control and its deletion count to the test.
int gHostedDeleted = 0;
CountedControl* gHosted = nullptr;

HRESULT makeHosted(REFIID riid, void** ppv) {
  gHosted = new CountedControl(&gHostedDeleted);
  HRESULT hr = HRESULT(gHosted->ExternalQueryInterface(&riid, ppv));
  // The creator's reference is dropped whatever the query returned. On success the caller holds
  // the only reference; on failure this release deletes the control, which has no window yet.
  gHosted->ExternalRelease();
  return hr;
}

TEST(OleControl, AHostedControlLivesInPlaceAsAChildOfTheSitesWindow) {
  CoInitialize(nullptr);
  // The factory is static, so it outlives the registration that refers to it.
  static tomelo::com::BuiltinClassFactory factory(&makeHosted);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestToolkitControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  COccManager manager;
  AfxEnableControlContainer(&manager);
  {
    // The inner block ends the lives of the host and the wrapper while the container manager is
    // still in place, and before the deletion count is checked.
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    CWnd wrapper;
    ASSERT_TRUE(wrapper.CreateControl(CLSID_TestToolkitControl, "", WS_CHILD | WS_VISIBLE, CRect(10, 20, 110, 70), &host, 77));
    ASSERT_NE(gHosted, nullptr);
    EXPECT_EQ(gHosted->siteCalls, 1);
    EXPECT_TRUE(gHosted->m_bDataPathPropertiesLoaded);
    ASSERT_TRUE(::IsWindow(gHosted->m_hWnd));
    EXPECT_EQ(::GetParent(gHosted->m_hWnd), host.m_hWnd);
    EXPECT_EQ(::GetDlgCtrlID(gHosted->m_hWnd), 77);
    EXPECT_TRUE(gHosted->GetExStyle() & WS_EX_TRANSPARENT);
    EXPECT_NE(gHosted->GetToolTip(), nullptr);
    CRect placed;
    ::GetWindowRect(gHosted->m_hWnd, &placed);
    // GetWindowRect answers in screen coordinates, so they are converted before the comparison
    // with the rectangle given to CreateControl, which is relative to the host.
    host.ScreenToClient(&placed);
    EXPECT_EQ(placed, CRect(10, 20, 110, 70));
    // The control answers its window's messages itself; the wrapper only names the window and reaches the control.
    EXPECT_EQ(CWnd::FromHandlePermanent(gHosted->m_hWnd), gHosted);
    EXPECT_EQ(wrapper.m_hWnd, gHosted->m_hWnd);
    EXPECT_EQ(wrapper.GetControlUnknown(), static_cast<IUnknown*>(&gHosted->m_xOleObject));
    // The window of the control is the control's own object, which answers its parts.
    auto* space = tomelo::ui::queryPart<TLogicalSpace>(CWnd::FromHandle(gHosted->m_hWnd), true);
    EXPECT_EQ(space, &gHosted->m_logicalSpace);
    if (space) space->Release();
    host.DestroyWindow();
  }
  EXPECT_EQ(gHostedDeleted, 1);
  // The manager is a local object, so the module state must let go of its address before the test
  // returns.
  AfxGetModuleState()->m_pOccManager = nullptr;
  CoRevokeClassObject(cookie);
  CoUninitialize();
}

}  // namespace
}  // namespace tomelo::test
