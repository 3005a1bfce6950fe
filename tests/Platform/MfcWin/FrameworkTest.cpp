// The framework: message maps, command routing through frame, view, document and application, CCmdUI, documents and templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxWin.h"
#include "tests/Platform/MfcWin/TestIds.h"
#include "tests/support/MessageLog.h"

namespace {

// Builds a small MFC application whose handlers each add a line to this shared log, so a test can
// tell who received a message and in what order. The `Framework` fixture opens one document
// through a single document template, which creates document, frame and view, and then sends
// commands, menu messages and keys to the frame. Further tests use plain windows with message
// maps, the command line, the stored list of recent files and a scroll view. The log is global and
// opening a document already writes to it, so a test clears it before the step it examines.
std::vector<std::string> calls;

// The last stop for commands that neither view, document nor frame takes. `OnBoth` has a twin in
// the view, so "app-both" in the log would mean that the view was passed over.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("FrameworkTest") {}
  void OnApp() { calls.push_back("app"); }
  void OnBoth() { calls.push_back("app-both"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_CMD_APP, OnApp)
ON_COMMAND(ID_CMD_BOTH, OnBoth)
END_MESSAGE_MAP()

class TestDoc : public CDocument {
  // The template creates document, frame and view from their runtime classes, so each of them
  // needs this declaration and the matching `IMPLEMENT_DYNCREATE`.
  DECLARE_DYNCREATE(TestDoc)
 public:
  void OnDoc() { calls.push_back("doc"); }
  BOOL OnNewDocument() override {
    calls.push_back("new-document");
    return CDocument::OnNewDocument();
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)
BEGIN_MESSAGE_MAP(TestDoc, CDocument)
ON_COMMAND(ID_CMD_DOC, OnDoc)
END_MESSAGE_MAP()

class TestView : public CView {
  DECLARE_DYNCREATE(TestView)
 public:
  // Pure virtual in `CView`, so it has to be here even with nothing to draw.
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override {
    calls.push_back("initial-update");
    CView::OnInitialUpdate();
  }
  void OnCmdView() { calls.push_back("view"); }
  void OnBoth() { calls.push_back("view-both"); }
  // Declines, so that the command goes on to the next target.
  BOOL OnPass(UINT id) {
    calls.push_back("view-pass " + std::to_string(id));
    return FALSE;
  }
  // Logs the offset from the start of the range, so the expected text does not depend on the
  // numbers of the ids: `ID_RANGE_FIRST + 3` gives "range 3".
  void OnRange(UINT id) { calls.push_back("range " + std::to_string(id - ID_RANGE_FIRST)); }
  // Greys the menu item and also keeps the command from running when it is sent directly.
  void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
  // This id has an update handler but no command handler. The framework would grey an item without
  // a handler, so the check mark and the new text show that the update handler has the say.
  void OnUpdateChecked(CCmdUI* ui) {
    ui->SetCheck(1);
    ui->SetText("Checked now");
  }
  void OnUpdateView(CCmdUI* ui) { ui->Enable(TRUE); }
  // Has an entry in the map so that something would run if routing ignored the update handler. The
  // text must never turn up in the log.
  void OnDisabled() { calls.push_back("disabled ran"); }
  DECLARE_MESSAGE_MAP()
};
// In the map below, an `ON_COMMAND` handler ends the routing, while the `ON_COMMAND_EX` handler
// ends it only by returning `TRUE`. That is how `OnPass` can see a command and still leave it to
// the frame.
IMPLEMENT_DYNCREATE(TestView, CView)
BEGIN_MESSAGE_MAP(TestView, CView)
ON_COMMAND(ID_CMD_VIEW, OnCmdView)
ON_COMMAND(ID_CMD_BOTH, OnBoth)
ON_COMMAND_EX(ID_CMD_PASS, OnPass)
ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
ON_COMMAND(ID_CMD_DISABLED, OnDisabled)
ON_UPDATE_COMMAND_UI(ID_CMD_DISABLED, OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_CMD_CHECKED, OnUpdateChecked)
ON_UPDATE_COMMAND_UI(ID_CMD_VIEW, OnUpdateView)
END_MESSAGE_MAP()

class TestScrollView : public CScrollView {
  DECLARE_DYNCREATE(TestScrollView)
 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(TestScrollView, CScrollView)

class TestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(TestFrame)
 public:
  void OnFrame() { calls.push_back("frame"); }
  void OnPass() { calls.push_back("frame-pass"); }
  // The call to the base class fits the view into the client area. Without it the view would not
  // follow when the frame is resized.
  void OnSize(UINT type, int cx, int cy) {
    calls.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    CFrameWnd::OnSize(type, cx, cy);
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
ON_COMMAND(ID_CMD_FRAME, OnFrame)
ON_COMMAND(ID_CMD_PASS, OnPass)
ON_WM_SIZE()
END_MESSAGE_MAP()

class Framework : public testing::Test {
 protected:
  TestApp app;
  CSingleDocTemplate* docTemplate = nullptr;
  // Valid while the main window lives. The frame deletes itself when its window is destroyed, so
  // tests that close it must not use this pointer afterwards.
  TestFrame* frame = nullptr;

  void SetUp() override {
    calls.clear();
    docTemplate = new CSingleDocTemplate(IDR_MAIN, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView));
    // The application owns the template from here on, so the fixture does not delete it.
    app.AddDocTemplate(docTemplate);
    // A null path opens a new, untitled document instead of reading a file.
    ASSERT_TRUE(docTemplate->OpenDocumentFile(nullptr));
    frame = static_cast<TestFrame*>(app.m_pMainWnd);
    ASSERT_TRUE(frame);
  }
  void TearDown() override {
    // Tests that close the frame leave `m_pMainWnd` null, and there is nothing left to destroy.
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
  }
  // Sent and not posted, so the handlers have finished and the log is complete on return. The zero
  // `lParam` marks a command that comes from a menu or accelerator and not from a control.
  void command(UINT id, WORD code = 0) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
};

TEST_F(Framework, OpeningTheSingleDocumentMakesFrameViewAndDocument) {
  std::vector<std::string> steps;
  // Looks at what `SetUp` caused. The size lines are left out because their number and values
  // depend on the layout of the frame.
  for (const std::string& c : calls)
    if (c.rfind("size ", 0) != 0) steps.push_back(c);
  EXPECT_EQ(steps, (std::vector<std::string>{"new-document", "initial-update"}));
  CView* view = frame->GetActiveView();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(TestView)));
  // The frame finds the view to lay out by this id.
  EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
  EXPECT_EQ(frame->GetActiveDocument(), view->GetDocument());
  EXPECT_EQ(view->GetDocument()->GetDocTemplate(), docTemplate);
  EXPECT_EQ(view->GetParentFrame(), frame);
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "Untitled - Framework Test");
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_TRUE(::IsMenu(::GetMenu(frame->m_hWnd)));

  // The pane fills the client area, and follows it.
  CRect client, pane;
  frame->GetClientRect(&client);
  view->GetWindowRect(&pane);
  // Converts the view's screen rectangle to the frame's client coordinates, so position and size
  // can be compared at once.
  frame->ScreenToClient(&pane);
  EXPECT_EQ(pane, client);
  frame->SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  frame->GetClientRect(&client);
  view->GetClientRect(&pane);
  // Each client rectangle starts at 0,0 in its own window, so just the sizes say something here.
  EXPECT_EQ(pane.Size(), client.Size());
}

// The active view paints its own area: the frame's erasing would only draw over it, after it, when the view
// painted first.
TEST_F(Framework, TheFrameLeavesErasingToItsActiveView) {
  HDC memory = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateBitmap(8, 8, 1, 32, nullptr);
  // The old bitmap is kept because a bitmap must be out of the device context before it can be
  // deleted.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  RECT all{0, 0, 8, 8};
  HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
  ::FillRect(memory, &all, blue);
  // The frame reports the background as erased without painting: the blue filled in beforehand is
  // still there in the middle of the bitmap.
  EXPECT_EQ(frame->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), TRUE);
  EXPECT_EQ(::GetPixel(memory, 4, 4), RGB(0, 0, 255));
  ::SelectObject(memory, old);
  ::DeleteObject(blue);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
}

TEST_F(Framework, CommandsRouteViewDocumentFrameApplication) {
  struct Case {
    UINT id;
    std::vector<std::string> expected;
  } cases[] = {
      {ID_CMD_VIEW, {"view"}},
      {ID_CMD_DOC, {"doc"}},
      {ID_CMD_FRAME, {"frame"}},
      {ID_CMD_APP, {"app"}},
      {ID_CMD_BOTH, {"view-both"}},  // the view comes before the application
      {ID_CMD_PASS, {"view-pass " + std::to_string(ID_CMD_PASS), "frame-pass"}},
      {ID_RANGE_FIRST + 3, {"range 3"}},
      {ID_CMD_NOBODY, {}},
      {ID_CMD_DISABLED, {}},  // its update handler disabled it
  };
  // For `ID_CMD_PASS` the view logs and declines, the document has no entry, and the frame takes
  // it, which gives two lines. An empty list means that no handler ran.
  for (const Case& c : cases) {
    calls.clear();
    command(c.id);
    EXPECT_EQ(calls, c.expected) << c.id;
  }
}

TEST_F(Framework, UpdateHandlersSetTheMenuBeforeItOpens) {
  CMenu* bar = frame->GetMenu();
  ASSERT_TRUE(bar);
  CMenu* file = bar->GetSubMenu(0);
  ASSERT_TRUE(file);
  // Stands in for opening the popup, since this is the message on which the frame runs the update
  // handlers. The zero `lParam` means the first popup and not the window menu.
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
  struct Case {
    UINT id;
    UINT state;
  } cases[] = {
      {ID_CMD_VIEW, MF_ENABLED},
      {ID_CMD_DOC, MF_ENABLED},  // a handler and no update handler: enabled
      {ID_CMD_NOBODY, MF_GRAYED | MF_DISABLED},
      {ID_CMD_DISABLED, MF_GRAYED | MF_DISABLED},
      {ID_CMD_CHECKED, MF_CHECKED},  // its update handler decides: not disabled for want of a handler
  };
  // The low byte holds the enabled, greyed and checked flags that are compared here. `MF_ENABLED`
  // is 0, so it means that none of them is set.
  for (const Case& c : cases) EXPECT_EQ(file->GetMenuState(c.id, MF_BYCOMMAND) & 0xFF, c.state) << c.id;
  CString text;
  file->GetMenuString(ID_CMD_CHECKED, text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Checked now");

  // Without automatic enabling, items nobody handles keep their state.
  frame->m_bAutoMenuEnable = FALSE;
  // The pass above greyed this item. It is enabled by hand, and the second pass must leave it that
  // way.
  file->EnableMenuItem(ID_CMD_NOBODY, MF_ENABLED);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
  EXPECT_EQ(file->GetMenuState(ID_CMD_NOBODY, MF_BYCOMMAND) & 0xFF, 0u);
}

TEST_F(Framework, TheMenuBarOfTheFrameRunsCommandsThroughTheRouting) {
  // The bar of the template's menu lies between the caption and the client area the view fills.
  CRect window, client;
  frame->GetWindowRect(&window);
  frame->GetClientRect(&client);
  frame->ClientToScreen(&client);
  EXPECT_EQ(client.top - window.top, 4 + 19 + GetSystemMetrics(SM_CYMENU));
  // Injected keys go to the window with the focus, and from the view they have to find their way
  // to the menu bar of the frame.
  frame->GetActiveView()->SetFocus();
  auto key = [](UINT vk) {
    tomelo::gui::injectKey(vk, true);
    tomelo::gui::injectKey(vk, false);
  };
  struct Case {
    const char* what;
    std::vector<UINT> keys;  // VK_MENU first: held with the next key
    std::vector<std::string> expected;
  } cases[] = {
      {"a mnemonic in the popup", {VK_MENU, 'F', 'V'}, {"view"}},
      {"down to an item its update handler disabled", {VK_MENU, 'F', VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, {}},
      {"a command on the bar itself", {VK_F10, VK_RIGHT, VK_RETURN}, {"frame"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    size_t i = 0;
    // Alt stays down for one key only, as when typing Alt+F, and the remaining keys follow without
    // it. For `{VK_MENU, 'F', 'V'}` the loop below starts at index 2 and types V into the open
    // popup.
    if (c.keys[0] == VK_MENU) {
      tomelo::gui::injectKey(VK_MENU, true);
      key(c.keys[1]);
      tomelo::gui::injectKey(VK_MENU, false);
      i = 2;
    }
    for (; i < c.keys.size(); ++i) key(c.keys[i]);
    // The injected keys are only queued, and the menu works through them here. The Escape at the
    // end of the second case closes a popup that would otherwise stay open, as the disabled item
    // does not run.
    tomelo::test::pumpMessages();
    EXPECT_EQ(calls, c.expected) << c.what;
  }
}

TEST_F(Framework, AcceleratorsOfTheFrameRunCommandsUnlessDisabled) {
  ASSERT_TRUE(frame->m_hAccelTable);
  // Without a destination the call copies nothing and returns the number of entries.
  EXPECT_EQ(CopyAcceleratorTable(frame->m_hAccelTable, nullptr, 0), 3);
  // Addressed to the view, although the table belongs to the frame.
  MSG msg{frame->GetActiveView()->m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_TRUE(app.PreTranslateMessage(&msg));  // the walk from the view reaches the frame's table
  // The log still holds the lines from opening the document, so the last one is what counts.
  EXPECT_EQ(calls.back(), "view");
  calls.clear();
  // The return value `FALSE` leaves the key to normal dispatch, and no command may have run on the
  // way.
  msg.wParam = VK_F6;  // needs Shift
  EXPECT_FALSE(app.PreTranslateMessage(&msg));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Framework, ClosingTheMainFrameClosesTheDocumentAndQuits) {
  // Kept in a local because the frame object is gone after the close and can no longer be asked
  // for its handle.
  HWND hwnd = frame->m_hWnd;
  frame->SendMessage(WM_CLOSE);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(docTemplate->m_pOnlyDoc, nullptr);
  MSG msg;
  // The quit message is left in the queue for a message loop, and this takes it out so that it
  // cannot end the loop of a later test.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(Framework, AModifiedDocumentAsksBeforeClosing) {
  CDocument* doc = frame->GetActiveDocument();
  doc->SetModifiedFlag();
  // Answers the question about saving in place of a user. Cancel stops the close, Yes tries to
  // save first, and No drops the changes and lets the frame go.
  tomelo::headless::SetAnswerer([](const tomelo::headless::ModalRecord&) { return IDCANCEL; });
  frame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(::IsWindow(frame->m_hWnd));  // cancelled: nothing lost
  tomelo::headless::SetAnswerer([](const tomelo::headless::ModalRecord&) { return IDYES; });
  frame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(::IsWindow(frame->m_hWnd));  // no path to save to: the changes stay
  tomelo::headless::SetAnswerer([](const tomelo::headless::ModalRecord&) { return IDNO; });
  frame->SendMessage(WM_CLOSE);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The answerer is global and would otherwise reply to the message boxes of later tests.
  tomelo::headless::SetAnswerer(nullptr);
}

TEST_F(Framework, RunEndsWithExitInstanceWhenTheMainFrameCloses) {
  // Posted and not sent: the close has to arrive inside the loop of `Run`, which then ends with
  // the quit message it causes.
  frame->PostMessage(WM_CLOSE);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// ---- message maps on plain windows ----

UINT registeredMessage = RegisterWindowMessage("Tomelo.FrameworkTest");

// A control that gets its own notifications back from the parent. The value of `reflectOnly` is
// returned by the handler: `TRUE` ends the notification here, `FALSE` lets the parent handle it as
// well.
class Child : public CWnd {
 public:
  BOOL OnReflectedClick(NMHDR*, LRESULT* result) {
    calls.push_back("child reflected");
    *result = 7;
    return reflectOnly;
  }
  // Returns nothing and so has no means to pass the click on, unlike `OnReflectedClick`.
  void OnCommandReflect() { calls.push_back("child command"); }
  BOOL reflectOnly = TRUE;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Child, CWnd)
ON_NOTIFY_REFLECT_EX(1, OnReflectedClick)
ON_CONTROL_REFLECT(BN_CLICKED, OnCommandReflect)
END_MESSAGE_MAP()

class Parent : public CWnd {
 public:
  // The return values 42 and 43 differ from the default 0, so a test can see that the handler's
  // result gets back to the sender.
  LRESULT OnUser(WPARAM w, LPARAM l) {
    calls.push_back("user " + std::to_string(w) + " " + std::to_string(l));
    return 42;
  }
  LRESULT OnRegistered(WPARAM, LPARAM) {
    calls.push_back("registered");
    return 43;
  }
  void OnNotifyOne(NMHDR* nm, LRESULT* result) {
    calls.push_back("parent notify " + std::to_string(nm->idFrom));
    *result = 9;
  }
  void OnChildClicked() { calls.push_back("parent clicked"); }
  int OnCreate(LPCREATESTRUCT cs) {
    calls.push_back(std::string("create ") + cs->lpszName);
    return CWnd::OnCreate(cs);
  }
  void OnDestroy() {
    calls.push_back("destroy");
    CWnd::OnDestroy();
  }
  // Only logs and does not delete the object, because the tests keep their `Parent` on the stack.
  void PostNcDestroy() override { calls.push_back("post-nc-destroy"); }
  DECLARE_MESSAGE_MAP()
};
// The entries for the control name its id, 5, so they match only a child created with that id. The
// registered message is given as a variable, since its number is not known before the program
// runs.
BEGIN_MESSAGE_MAP(Parent, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_USER + 1, OnUser)
ON_REGISTERED_MESSAGE(registeredMessage, OnRegistered)
ON_NOTIFY(1, 5, OnNotifyOne)
ON_BN_CLICKED(5, OnChildClicked)
END_MESSAGE_MAP()

TEST(MessageMaps, HandlersGetTheMessagesOfTheirEntries) {
  calls.clear();
  Parent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(parent.m_hWnd), &parent);
  EXPECT_EQ(parent.SendMessage(WM_USER + 1, 3, 4), 42);
  EXPECT_EQ(parent.SendMessage(registeredMessage), 43);
  EXPECT_EQ(parent.SendMessage(WM_USER + 2), 0);  // no entry: the default procedure
  // The creation is logged as well, which shows that the map is in use before `CreateEx` returns.
  EXPECT_EQ(calls, (std::vector<std::string>{"create parent", "user 3 4", "registered"}));
  calls.clear();
  parent.DestroyWindow();
  // `OnDestroy` runs while the window still exists, and `PostNcDestroy` comes last. After that the
  // object no longer has a handle.
  EXPECT_EQ(calls, (std::vector<std::string>{"destroy", "post-nc-destroy"}));
  EXPECT_EQ(parent.m_hWnd, nullptr);
}

TEST(MessageMaps, NotificationsReflectToTheControlFirst) {
  calls.clear();
  Parent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  Child child;
  ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 5));
  // Sender, id 5 and code 1, matching both the reflected entry of the child and the `ON_NOTIFY(1,
  // 5, ...)` of the parent.
  NMHDR nm{child.m_hWnd, 5, 1};
  struct Case {
    BOOL reflectOnly;
    LRESULT result;
    std::vector<std::string> expected;
  } cases[] = {
      {TRUE, 7, {"child reflected"}},
      {FALSE, 9, {"child reflected", "parent notify 5"}},  // the control lets the parent see it too
  };
  for (const Case& c : cases) {
    calls.clear();
    child.reflectOnly = c.reflectOnly;
    // In the second case both handlers write to the same result: the child puts 7 there, then the
    // parent replaces it with 9.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&nm)), c.result);
    EXPECT_EQ(calls, c.expected);
  }
  calls.clear();
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd));
  EXPECT_EQ(calls, (std::vector<std::string>{"child command"}));  // reflected: the parent's entry is not reached
  parent.DestroyWindow();
}

TEST(MessageMaps, SubclassingRoutesAnExistingWindowThroughTheMap) {
  tomelo::test::MessageLog log;
  // Limits the log to the two messages under test, so creation and destruction of the window do
  // not show up in it.
  log.only({WM_USER + 1, WM_USER + 2});
  HWND hwnd = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "plain", WS_POPUP, 0, 0, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  // A window made without a `CWnd` gets a temporary object here. It is not in the permanent map,
  // which the next check relies on.
  CWnd* temp = CWnd::FromHandle(hwnd);
  ASSERT_TRUE(temp);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  calls.clear();
  Parent wnd;
  ASSERT_TRUE(wnd.SubclassWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandle(hwnd), &wnd);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 1, 2), 42);  // the map took it
  wnd.SendMessage(WM_USER + 2);                       // passed on to the old procedure
  // `WM_USER + 1` was sent to the same window but is missing here, because its handler did not
  // pass it on to the old procedure.
  EXPECT_TRUE(log.matches({{"plain", WM_USER + 2}}));
  EXPECT_EQ(wnd.UnsubclassWindow(), hwnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  ::SendMessage(hwnd, WM_USER + 1, 0, 0);
  // The message sent after the subclassing ended left no line, so the window no longer goes
  // through the map.
  EXPECT_EQ(calls, (std::vector<std::string>{"user 1 2"}));
  DestroyWindow(hwnd);
}

TEST(MessageMaps, AttachAndDetachKeepTheWindow) {
  HWND hwnd = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  {
    CWnd wnd;
    wnd.Attach(hwnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &wnd);
    // Must come before the end of the block, because the destructor of a `CWnd` destroys a window
    // that is still attached.
    EXPECT_EQ(wnd.Detach(), hwnd);
  }
  EXPECT_TRUE(IsWindow(hwnd));
  CWnd* none = nullptr;
  EXPECT_EQ(none->GetSafeHwnd(), nullptr);
  DestroyWindow(hwnd);
  EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
}

// ---- the command line and the profile ----

TEST(CommandLine, ArgumentsBecomeTheShellCommand) {
  // A leading slash does not make an argument a switch by itself: `/p` and `/Embedding` are
  // recognised, while a full path that starts with a slash is taken as the file. The embedding
  // switch sets its own flag and leaves the command at `FileNew`.
  struct Case {
    std::vector<const char*> args;
    int command;
    const char* file;
    BOOL embedded;
  } cases[] = {
      {{}, CCommandLineInfo::FileNew, "", FALSE},
      {{"/home/ann/book.tlb"}, CCommandLineInfo::FileOpen, "/home/ann/book.tlb", FALSE},
      {{"-Embedding"}, CCommandLineInfo::FileNew, "", TRUE},
      {{"/Embedding"}, CCommandLineInfo::FileNew, "", TRUE},
      {{"/p", "/tmp/a"}, CCommandLineInfo::FilePrint, "/tmp/a", FALSE},
      {{"-dde"}, CCommandLineInfo::FileDDE, "", FALSE},
  };
  TestApp app;
  for (const Case& c : cases) {
    // The first element is the program name, as in `main`, and is not parsed as an argument.
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    CWinApp::SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_STREQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
  }
}

TEST(Profile, RecentFilesSurviveInTheRegistry) {
  {
    TestApp app;
    app.SetRegistryKey("Tomelo Tests");
    app.LoadStdProfileSettings(3);
    // The newest path goes to the front, a repeated one moves there, and the limit of 3 cuts off
    // the end. After the second "/b" the list is /b, /c, /a, and "/d" then pushes out "/a".
    for (const char* path : {"/a", "/b", "/c", "/b", "/d"}) app.AddToRecentFileList(path);
    EXPECT_EQ(app.m_recentFiles, (std::vector<CString>{"/d", "/b", "/c"}));
    app.SaveStdProfileSettings();
  }
  // A second application with the same key, made after the first is gone, so its list can come
  // only from what was saved.
  TestApp again;
  again.SetRegistryKey("Tomelo Tests");
  again.LoadStdProfileSettings(3);
  EXPECT_EQ(again.m_recentFiles, (std::vector<CString>{"/d", "/b", "/c"}));
}

// The window's bars show what the sizes need and give their room up; a click on one scrolls the view.
TEST_F(Framework, AScrollViewShowsTheBarsItsSizesNeed) {
  auto* view = new TestScrollView;  // deletes itself with its window
  ASSERT_TRUE(view->Create(nullptr, "scroll", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), frame, 0x1234, nullptr));
  // The width of a vertical bar. The table also takes it as the height of the horizontal one.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  struct Case {
    SIZE total;
    bool horz, vert;
    SIZE client;
  } cases[] = {
      {{1000, 150}, true, false, {300, 200 - bar}},
      {{1000, 500}, true, true, {300 - bar, 200 - bar}},
      {{290, 500}, true, true, {300 - bar, 200 - bar}},  // wide enough only without the vertical bar
      {{100, 100}, false, false, {300, 200}},
  };
  for (const Case& c : cases) {
    // One view goes through all the cases, so bars must also disappear again, as they do for the
    // last size, which fits without them.
    view->SetScrollSizes(MM_TEXT, c.total);
    const DWORD style = view->GetStyle();
    EXPECT_EQ((style & WS_HSCROLL) != 0, c.horz) << c.total.cx << "x" << c.total.cy;
    EXPECT_EQ((style & WS_VSCROLL) != 0, c.vert) << c.total.cx << "x" << c.total.cy;
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), c.client.cx) << c.total.cx << "x" << c.total.cy;
    EXPECT_EQ(client.Height(), c.client.cy) << c.total.cx << "x" << c.total.cy;
    // The page of the horizontal bar must be the client width left after the vertical bar has
    // taken its share. It is compared only where that bar is shown.
    SCROLLINFO i{sizeof i, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(view->m_hWnd, SB_HORZ, &i);
    if (c.horz) {
      EXPECT_EQ(i.nPage, static_cast<UINT>(c.client.cx));
    }
  }
  view->SetScrollSizes(MM_TEXT, CSize(1000, 150));
  CRect window;
  view->GetWindowRect(&window);
  // Eight pixels in from the lower right corner, in screen coordinates. With a total of 1000 by
  // 150 there is no vertical bar, so the arrow of the horizontal bar reaches into this corner.
  const LPARAM rightArrow = MAKELPARAM(window.right - 8, window.bottom - 8);
  // Makes sure that the point is on the bar, as otherwise the click below would prove nothing.
  ASSERT_EQ(view->SendMessage(WM_NCHITTEST, 0, rightArrow), HTHSCROLL);
  view->SendMessage(WM_NCLBUTTONDOWN, HTHSCROLL, rightArrow);
  EXPECT_EQ(view->GetScrollPosition().x, 10) << "a line is a tenth of the page, a page a tenth of the total";
  EXPECT_EQ(::GetScrollPos(view->m_hWnd, SB_HORZ), 10);
  view->DestroyWindow();
}

}  // namespace
