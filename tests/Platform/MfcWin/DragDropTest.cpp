// Drag and drop inside the process: from one window to another, effects by the keys, Escape, scrolling near an edge, and the data the drop reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Input.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/support/MessageLog.h"

namespace {

// Runs real drags by injected input. The fixture puts a source window and a drop target side by
// side, and `sourceProc` turns a button press in the source into a call of `gOnPress`, where a
// test builds its data source and enters `DoDragDrop`. That call takes its moves, keys and release
// from the input queue, so the whole gesture is injected first and the messages are pumped
// afterwards. `Target` and the other recording classes note what the drag asked of them, and the
// tests compare these records with the effect returned. The last tests read data objects,
// clipboard contents and dropped files without a drag of their own.
std::function<void()> gOnPress;

LRESULT CALLBACK sourceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && gOnPress) {
    gOnPress();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Records the order of the calls a drag makes and the text it delivers. The records outlive a
// drag, so a test that runs several must clear them in between.
class Target : public COleDropTarget {
 public:
  std::vector<std::string> calls;
  std::string dropped;
  int scrolls = 0;
  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override {
    calls.push_back("enter");
    return COleDropTarget::OnDragEnter(wnd, data, keys, point);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
    // Consecutive moves are folded into one "over", so the expected lists do not depend on how
    // many times the drag loop asks.
    if (calls.empty() || calls.back() != "over") calls.push_back("over");
    // Answers from the keys alone, with all three effects on offer. It does not look at what the
    // source allows, which lets the tests see the drag itself turn down an effect that is not
    // allowed.
    return data->IsDataAvailable(CF_TEXT) ? tomelo::mfc::effectForKeys(keys, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)
                                          : DROPEFFECT_NONE;
  }
  void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    calls.push_back("drop");
    // The block belongs to this call and not to the data source, which is why it is freed below
    // once the text has been copied.
    HGLOBAL block = data->GetGlobalData(CF_TEXT);
    if (!block) return FALSE;
    dropped = static_cast<const char*>(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return TRUE;
  }
};

// Offers a text in CF_TEXT, as the sources of these drags do.
void offerText(COleDataSource& data, const char* text) {
  // Counts the terminating zero, because the drop reads the block as a C string.
  const size_t size = strlen(text) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(block), text, size);
  GlobalUnlock(block);
  // The data source owns the block from here on, so it is not freed in this function.
  data.CacheGlobalData(CF_TEXT, block);
}

// The source covers x from 0 to 100 and the target x from 200 to 300, both from y 0 to 100. The
// gap between them lets a drag leave the source before it reaches the target, and the coordinates
// in the tests rely on this layout.
class DragDrop : public testing::Test {
 protected:
  HWND source = nullptr;
  CWnd targetWnd;
  Target target;

  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = sourceProc;
    wc.lpszClassName = "DragSource";
    RegisterClass(&wc);
    source = CreateWindowEx(0, "DragSource", "source", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    targetWnd.CreateEx(0, AfxRegisterWndClass(0), "target", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 200, 0, 100, 100, nullptr, nullptr);
    // Needs the window to exist already. `TearDown` goes the other way round and revokes the
    // target before it destroys the window.
    ASSERT_TRUE(target.Register(&targetWnd));
    tomelo::test::pumpMessages();
  }
  void TearDown() override {
    // The function left here captures locals of a finished test by reference, so it must be gone
    // before another press can reach the source.
    gOnPress = nullptr;
    target.Revoke();
    targetWnd.DestroyWindow();
    DestroyWindow(source);
  }
  // Presses in the source, moves to `to` with the keys held, releases or presses Escape.
  DROPEFFECT drag(POINT to, std::vector<UINT> keys, bool escape, DWORD allowed) {
    // A value that no drag returns: if the press never gets to the source, the comparison fails
    // instead of passing as `DROPEFFECT_NONE`.
    DROPEFFECT result = 0xDEAD;
    // Captures `result` and `allowed` by reference. This works because the press is dispatched by
    // the pump below, while this call is still on the stack.
    gOnPress = [&] {
      COleDataSource data;
      offerText(data, "hello");
      result = data.DoDragDrop(allowed);
    };
    using namespace tomelo::gui;
    injectMouseMove({50, 50});
    injectMouseButton(MouseButton::Left, true, {50, 50});
    // The keys go down after the press and come up after the release, so they are held while the
    // target is asked and when the drop happens.
    for (UINT k : keys) injectKey(k, true);
    // A stop in the gap between the windows: the pointer is out of the source and not yet over the
    // target.
    injectMouseMove({120, 50});
    injectMouseMove(to);
    // Comes before the release, so the drag is cancelled while the pointer is at `to` and the
    // release no longer drops anything.
    if (escape) injectKey(VK_ESCAPE, true);
    injectMouseButton(MouseButton::Left, false, to);
    // Keys left down would count as held in the next drag.
    for (UINT k : keys) injectKey(k, false);
    if (escape) injectKey(VK_ESCAPE, false);
    tomelo::test::pumpMessages();
    return result;
  }
};

// The effect is the target's answer, provided the source allows it. With Ctrl and Shift the target
// says link: if the source offers copy, move and link, the result is link, and if it offers copy
// and move, the result is none and no text arrives.
TEST_F(DragDrop, EffectsFollowTheKeys) {
  struct Case {
    std::vector<UINT> keys;
    DWORD allowed;
    DROPEFFECT effect;
  } cases[] = {
      {{}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {{VK_CONTROL}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {{VK_CONTROL, VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK},
      {{}, DROPEFFECT_COPY, DROPEFFECT_NONE},  // the target's move is not among the source's effects
      {{VK_CONTROL, VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    // The same target serves each case, so what the case before recorded has to go.
    target.calls.clear();
    target.dropped.clear();
    EXPECT_EQ(drag({250, 50}, c.keys, false, c.allowed), c.effect);
    if (c.effect != DROPEFFECT_NONE) {
      EXPECT_EQ(target.dropped, "hello");
      EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
    } else {
      EXPECT_TRUE(target.dropped.empty());
    }
  }
}

TEST_F(DragDrop, EscapeCancelsAndADropOutsideATargetDoesNothing) {
  EXPECT_EQ(drag({250, 50}, {}, true, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_NONE);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "leave"}));
  EXPECT_TRUE(target.dropped.empty());
  target.calls.clear();
  // The point (400, 300) is outside both windows, and the injected moves jump there by way of
  // (120, 50) without touching the target. Hence not even an "enter" is recorded.
  EXPECT_EQ(drag({400, 300}, {}, false, DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_TRUE(target.calls.empty());
}

// Keeps the answer of the base class to whether the press became a drag. The start value -1 is
// neither `TRUE` nor `FALSE`, so a source that was never asked fails the comparison.
class RecordingSource : public COleDropSource {
 public:
  int began = -1;
  BOOL OnBeginDrag(CWnd* wnd) override {
    began = COleDropSource::OnBeginDrag(wnd);
    return began;
  }
};

// Separates the start of a drag from its outcome: `began` tells whether the press turned into a
// drag, `effect` what came of it. A drag may begin and still end with no effect, as when the
// button is released over the source, which has no drop target.
TEST_F(DragDrop, TheDragStartsOnlyOnceThePointerLeavesTheStartRectangle) {
  using namespace tomelo::gui;
  // Time stands still unless a case advances it, so a slow run cannot pass the drag delay by
  // accident.
  useManualClock(50000);
  const RECT sourceRect{0, 0, 100, 100};
  struct Case {
    const char* what;
    const RECT* start;
    std::function<void()> after;  // the input after the press at (50, 50)
    int began;
    DROPEFFECT effect;
  } cases[] = {
      {"released inside: a click", &sourceRect,
       [] {
         // The point (90, 60) is 40 pixels from the press but still inside the 100 by 100
         // rectangle. With a rectangle given, leaving it counts and not the distance.
         injectMouseMove({90, 60});
         injectMouseButton(MouseButton::Left, false, {90, 60});
       },
       FALSE, DROPEFFECT_NONE},
      {"Escape inside", &sourceRect,
       [] {
         injectMouseMove({90, 60});
         injectKey(VK_ESCAPE, true);
         // The pointer still goes on to the target and is released there, to show that the
         // cancelled press does not turn into a drag later.
         injectMouseMove({250, 50});
         injectMouseButton(MouseButton::Left, false, {250, 50});
       },
       FALSE, DROPEFFECT_NONE},
      {"out of the rectangle onto the target", &sourceRect,
       [] {
         injectMouseMove({120, 50});
         injectMouseMove({250, 50});
         injectMouseButton(MouseButton::Left, false, {250, 50});
       },
       TRUE, DROPEFFECT_MOVE},
      {"held past the delay without leaving", &sourceRect,
       [] {
         // Time passes between press and move, and (60, 60) is still inside the rectangle, so the
         // delay alone starts this drag.
         advanceClock(COleDropSource::nDragDelay);
         injectMouseMove({60, 60});
         injectMouseButton(MouseButton::Left, false, {60, 60});
       },
       TRUE, DROPEFFECT_NONE},
      {"without a rectangle, a few pixels are enough", nullptr,
       [] {
         // Three pixels to the side start a drag here, while the next case moves by two and one
         // and stays a click.
         injectMouseMove({53, 50});
         injectMouseButton(MouseButton::Left, false, {53, 50});
       },
       TRUE, DROPEFFECT_NONE},
      {"without a rectangle, within those pixels it is a click", nullptr,
       [] {
         injectMouseMove({52, 51});
         injectMouseButton(MouseButton::Left, false, {52, 51});
       },
       FALSE, DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    RecordingSource dropSource;
    DROPEFFECT result = 0xDEAD;
    target.calls.clear();
    // Refers to the `dropSource` and `result` of this round, so the pump has to run before the
    // round ends.
    gOnPress = [&] {
      COleDataSource data;
      offerText(data, "hello");
      result = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, c.start, &dropSource);
    };
    injectMouseMove({50, 50});
    injectMouseButton(MouseButton::Left, true, {50, 50});
    c.after();
    tomelo::test::pumpMessages();
    // Lets go of Escape, which one of the cases leaves pressed. In the others this release changes
    // nothing that is checked.
    injectKey(VK_ESCAPE, false);
    tomelo::test::pumpMessages();
    // The manual clock does not run by itself. This sets the press of the next case apart in time
    // from this one.
    advanceClock(1000);
    EXPECT_EQ(dropSource.began, c.began) << c.what;
    EXPECT_EQ(result, c.effect) << c.what;
    // In this table the drags without effect are those that never reach the target, so "no calls"
    // and "no effect" must agree.
    EXPECT_EQ(target.calls.empty(), c.effect == DROPEFFECT_NONE) << c.what;
  }
  // The clock is shared by the process, and later tests expect it to run again.
  useRealClock();
}

TEST_F(DragDrop, NearAnEdgeTheTargetScrolls) {
  // Position 50 in a range of 0 to 100 leaves room to scroll either way, so the direction seen
  // below comes from the pointer and not from a limit.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
  SetScrollInfo(targetWnd.m_hWnd, SB_VERT, &si, FALSE);
  std::vector<WPARAM> scrolls;
  tomelo::test::MessageLog log;
  log.watch(targetWnd.m_hWnd, "target");
  log.only({WM_VSCROLL});
  // The target ends at y = 100, so y = 96 lies 4 pixels above its lower edge, while x = 250 is in
  // the middle and far from the sides.
  drag({250, 96}, {}, false, DROPEFFECT_COPY | DROPEFFECT_MOVE);
  ASSERT_FALSE(log.messages().empty());
  // The drag may scroll more than once while the pointer rests there, so just the first message is
  // compared.
  EXPECT_EQ(LOWORD(log.messages().front().wParam), SB_LINEDOWN);
}

TEST_F(DragDrop, TheDataSourceAnswersCopiesAndItsFormats) {
  COleDataSource data;
  const CLIPFORMAT url = static_cast<CLIPFORMAT>(RegisterClipboardFormat("UniformResourceLocator"));
  // Eight characters and the terminating zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 9);
  memcpy(GlobalLock(block), "http://x", 9);
  GlobalUnlock(block);
  data.CacheGlobalData(url, block);
  // Announces the format without data. It is listed as available, yet reading it gives null
  // because nothing supplies the content.
  data.DelayRenderData(CF_TEXT);
  COleDataObject reader;
  // With `FALSE` the reader does not release the interface on its own account: `data` is a local
  // that outlives this use of it.
  reader.Attach(data.GetDataObject(), FALSE);
  EXPECT_TRUE(reader.IsDataAvailable(url));
  EXPECT_TRUE(reader.IsDataAvailable(CF_TEXT));
  EXPECT_FALSE(reader.IsDataAvailable(CF_HDROP));
  EXPECT_EQ(reader.GetGlobalData(CF_TEXT), nullptr);  // delayed, and nothing renders it
  HGLOBAL a = reader.GetGlobalData(url), b = reader.GetGlobalData(url);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);  // every reader gets its own block
  EXPECT_NE(a, block);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), "http://x");
  GlobalUnlock(a);
  // Both copies belong to the reader and are freed here. `block` is not, as it still belongs to
  // `data`.
  GlobalFree(a);
  GlobalFree(b);
  std::vector<CLIPFORMAT> formats;
  FORMATETC f{};
  reader.BeginEnumFormats();
  while (reader.GetNextFormat(&f)) formats.push_back(f.cfFormat);
  // The formats come in the order in which they were added, the delayed one included.
  EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{url, CF_TEXT}));
  // Files travel as a CF_HDROP block that the drop-files calls read.
  HGLOBAL files = tomelo::gui::makeDropFiles({"/tmp/a b.txt", "/tmp/c"}, POINT{3, 4});
  char name[64];
  // The index 0xFFFFFFFF asks for the number of files instead of a name. The blank in the first
  // path shows that names are not split at spaces.
  EXPECT_EQ(DragQueryFile(static_cast<HDROP>(files), 0xFFFFFFFF, nullptr, 0), 2u);
  DragQueryFile(static_cast<HDROP>(files), 0, name, sizeof name);
  EXPECT_STREQ(name, "/tmp/a b.txt");
  POINT at{};
  EXPECT_TRUE(DragQueryPoint(static_cast<HDROP>(files), &at));
  EXPECT_EQ(at.y, 4);
  GlobalFree(files);

  // On the clipboard and back through a reader of it.
  data.SetClipboard();
  COleDataObject clip;
  ASSERT_TRUE(clip.AttachClipboard());
  HGLOBAL back = clip.GetGlobalData(url);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(back)), "http://x");
  GlobalUnlock(back);
  GlobalFree(back);

  // The same through the OLE clipboard calls, with a source the clipboard outlives.
  auto* other = new COleDataSource;
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 3);
  memcpy(GlobalLock(text), "hi", 3);
  GlobalUnlock(text);
  other->CacheGlobalData(CF_TEXT, text);
  EXPECT_EQ(OleSetClipboard(other->GetDataObject()), S_OK);
  other->InternalRelease();  // made with new: this deletes it
  IDataObject* read = nullptr;
  ASSERT_EQ(OleGetClipboard(&read), S_OK);
  COleDataObject reader2;
  // With `TRUE` the reader takes over the reference that `OleGetClipboard` handed out and releases
  // it. The text is still on offer although its source has been let go above.
  reader2.Attach(read, TRUE);
  EXPECT_TRUE(reader2.IsDataAvailable(CF_TEXT));
  EXPECT_FALSE(reader2.IsDataAvailable(url));  // the clipboard was emptied for the new data
}

// Accepts files whatever keys are held and collects their paths from the `CF_HDROP` block, first
// asking for the count and then for one name at a time.
class FileTarget : public COleDropTarget {
 public:
  std::vector<std::string> files;
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override {
    return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    HGLOBAL block = data->GetGlobalData(CF_HDROP);
    const UINT n = DragQueryFile(static_cast<HDROP>(block), 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char name[256];
      DragQueryFile(static_cast<HDROP>(block), i, name, sizeof name);
      files.emplace_back(name);
    }
    GlobalFree(block);
    return TRUE;
  }
};

TEST_F(DragDrop, FilesFromAnotherProgramReachTheDropTarget) {
  FileTarget files;
  CWnd window;
  // Covers y from 150 to 250, below the source window, so the point (20, 170) hits this window and
  // (20, 20) below hits the source.
  window.CreateEx(0, AfxRegisterWndClass(0), "files", WS_POPUP | WS_VISIBLE, 0, 150, 100, 100, nullptr, nullptr);
  ASSERT_TRUE(files.Register(&window));
  ASSERT_TRUE(tomelo::gui::injectDroppedFiles(POINT{20, 170}, {"/tmp/one.htm", "/tmp/two words.txt"}));
  tomelo::test::pumpMessages();
  EXPECT_EQ(files.files, (std::vector<std::string>{"/tmp/one.htm", "/tmp/two words.txt"}));
  // A window without a target still gets WM_DROPFILES when it accepts files.
  std::vector<std::string> viaMessage;
  tomelo::test::MessageLog log;
  log.watch(source, "source");
  // Returning no value passes a message on to the window, and returning 0 answers it here.
  // `DragFinish` frees the block that came with the message, so the name is copied before that.
  log.onMessage([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_DROPFILES) return std::nullopt;
    char name[256];
    DragQueryFile(reinterpret_cast<HDROP>(wParam), 0, name, sizeof name);
    viaMessage.emplace_back(name);
    DragFinish(reinterpret_cast<HDROP>(wParam));
    return 0;
  });
  DragAcceptFiles(source, TRUE);
  ASSERT_TRUE(tomelo::gui::injectDroppedFiles(POINT{20, 20}, {"/tmp/three"}));
  tomelo::test::pumpMessages();
  EXPECT_EQ(viaMessage, (std::vector<std::string>{"/tmp/three"}));
  // Revoked while the window still exists, in the same order as in `TearDown`.
  files.Revoke();
  window.DestroyWindow();
}

}  // namespace
