// The animation control: AVI clips read with every size checked, RLE and plain frames, playing on the clock, stop, close and transparency.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Gui/AviClip.h"
#include "Platform/Gui/Presenter.h"
#include "tests/Platform/Gui/ControlHarness.h"

namespace {

// Emits the low byte first, so le(1, 2) gives 01 00. `bytes` must not exceed 4: shifting a
// uint32_t by 32 or more is undefined.
std::string le(uint32_t v, int bytes = 4) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}
// The size field counts the body alone. An odd body gets one zero byte after it that the size
// leaves out: three bytes are written with size 3 and take up twelve in the file, header included.
std::string chunk(const std::string& id, const std::string& body) {
  return id + le(uint32_t(body.size())) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}
// The type goes in as the start of the body, so a list's size is four more than its chunks.
std::string list(const std::string& type, const std::string& body) { return chunk("LIST", type + body); }

// An AVI file of one video stream of 8-bit frames; palette entry i is i * 0x010101 unless given.
struct Avi {
  int width = 4, height = 2;
  // Goes only into the stream's bitmap header; the main header takes `height`. The two should
  // differ in sign alone, or the file describes two sizes.
  int32_t headerHeight = 2;  // negative for top-down frames
  uint32_t microseconds = 100000;
  // 1 is RLE8 and 0 is plain pixels. It also picks the id of the frame chunks in bytes(): "00dc"
  // for 1, "00db" for other values.
  uint32_t compression = 1;
  uint16_t bits = 8;
  std::vector<uint32_t> palette;
  std::vector<std::string> frames;
  // Works from the inside out, because a chunk's size can be written only once its body is
  // complete. The fields go in unchecked, which lets a test build a damaged file by setting one of
  // them.
  std::string bytes() const {
    // The main header comes to 56 bytes. Its frame count is taken from `frames`, so clearing them
    // also makes the header say 0.
    std::string avih = le(microseconds) + std::string(12, '\0') + le(uint32_t(frames.size())) + le(0) + le(1) +
                       le(0) + le(uint32_t(width)) + le(uint32_t(height)) + std::string(16, '\0');
    std::string strh = "vids" + std::string("RLE ") + std::string(48, '\0');
    // The fields add up to the 40 bytes that the first one states. The cast keeps the bits of a
    // negative height: -2 is stored as FE FF FF FF.
    std::string bih = le(40) + le(uint32_t(width)) + le(uint32_t(headerHeight)) + le(1, 2) + le(bits, 2) +
                      le(compression) + le(0) + le(0) + le(0) + le(256) + le(0);
    // 256 entries are written whatever `bits` says. Each is stored blue, green, red, zero, so a
    // palette value of 0x0000FF is pure blue; an index past the end of `palette` falls back to a
    // grey.
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : uint32_t(i) * 0x010101u;
      bih += char(c & 0xFF);
      bih += char((c >> 8) & 0xFF);
      bih += char((c >> 16) & 0xFF);
      bih += '\0';
    }
    std::string movie;
    for (const std::string& f : frames) movie += chunk(compression == 1 ? "00dc" : "00db", f);
    const std::string body = "AVI " + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", bih))) +
                             list("movi", movie);
    // The size leaves out "RIFF" and the size field itself, but counts "AVI ".
    return "RIFF" + le(uint32_t(body.size())) + body;
  }
};

// RLE8 codes.
std::string run(int count, int index) { return std::string{char(count), char(index)}; }
// The lengths are given because a string built from a bare literal would end at its first zero
// byte.
const std::string kEndOfLine("\0\0", 2), kEndOfFrame("\0\1", 2);
// Moves right by dx and up by dy, since RLE8 rows count from the bottom. The casts keep the low
// byte, so 250 stays 250 in the file.
std::string move(int dx, int dy) { return std::string("\0\2", 2) + char(dx) + char(dy); }

// Two rows of four: the bottom row 1 1 2 2, the top row 3 3 3 3; then frame 2 changes one pixel.
Avi twoFrameClip() {
  Avi a;
  // The second frame starts at the bottom left, moves to column 1 of the upper row and sets one
  // pixel to 9. It relies on the decoder keeping the other seven pixels of the first frame.
  a.frames = {run(2, 1) + run(2, 2) + kEndOfLine + run(4, 3) + kEndOfFrame, move(1, 1) + run(1, 9) + kEndOfFrame};
  return a;
}

// With `why` left null the reason for a refusal is not asked for.
bool parse(const std::string& bytes, tomelo::gui::AviClip* clip, std::string* why = nullptr) {
  return tomelo::gui::parseAviClip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), clip, why);
}

TEST(AviClip, RunLengthFramesDrawOverTheFrameBefore) {
  tomelo::gui::AviClip clip;
  ASSERT_TRUE(parse(twoFrameClip().bytes(), &clip));
  EXPECT_EQ(clip.width, 4);
  EXPECT_EQ(clip.height, 2);
  EXPECT_EQ(clip.microsecondsPerFrame, 100000u);
  ASSERT_EQ(clip.frames.size(), 2u);
  EXPECT_EQ(clip.frames[0], (std::vector<uint8_t>{3, 3, 3, 3, 1, 1, 2, 2}));  // top row first
  EXPECT_EQ(clip.frames[1], (std::vector<uint8_t>{3, 9, 3, 3, 1, 1, 2, 2}));
  EXPECT_EQ(clip.palette[9], 0x090909u);

  // Runs past the row's end and moves past the frame are clipped; a literal run keeps its pixels.
  Avi wild;
  // The first run fills the four pixels of the bottom row and loses the other 196. The move then
  // leaves the frame, so the three pixels of index 6 land nowhere and the upper row stays 0. In
  // the second frame the zero byte after 7, 8, 9 pads the literal run to an even length; without
  // it the end-of-frame code would be read one byte off.
  wild.frames = {run(200, 5) + move(250, 250) + run(3, 6) + kEndOfFrame,
                 std::string("\0\3", 2) + std::string("\7\10\11", 3) + std::string(1, '\0') + kEndOfFrame};
  // The same clip is filled again, so these checks also need the frames of the earlier parse to be
  // gone.
  ASSERT_TRUE(parse(wild.bytes(), &clip));
  EXPECT_EQ(clip.frames[0], (std::vector<uint8_t>{0, 0, 0, 0, 5, 5, 5, 5}));
  EXPECT_EQ(clip.frames[1], (std::vector<uint8_t>{0, 0, 0, 0, 7, 8, 9, 5}));
}

TEST(AviClip, PlainFramesComeInEitherRowOrder) {
  Avi plain;
  plain.compression = 0;
  plain.frames = {std::string("\1\2\3\4\5\6\7\10", 8)};  // rows of four need no padding
  tomelo::gui::AviClip clip;
  ASSERT_TRUE(parse(plain.bytes(), &clip));
  EXPECT_EQ(clip.frames[0], (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  // Only the sign changes; the same eight bytes are now read with the top row first.
  plain.headerHeight = -2;
  ASSERT_TRUE(parse(plain.bytes(), &clip));
  EXPECT_EQ(clip.frames[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Each case spoils a clip that parses. A refusal has to give a reason and leave the clip without
// frames.
TEST(AviClip, DamagedOrForeignFilesAreRefused) {
  const std::string good = twoFrameClip().bytes();
  auto with = [](auto change) {
    Avi a = twoFrameClip();
    change(a);
    return a.bytes();
  };
  std::string longRiff = good;
  longRiff[4] = char(0xF0);
  std::string longFrame = good;
  // Finds the first frame's chunk; four bytes on is the low byte of its size. That turns 10 into
  // 127, while the list has only 34 bytes of chunks.
  const size_t movie = good.find("00dc");
  longFrame[movie + 4] = char(0x7F);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"the RIFF size past the file", longRiff},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a frame's size past its list", longFrame},
      {"24-bit frames", with([](Avi& a) { a.bits = 24; })},
      {"another compression", with([](Avi& a) { a.compression = 2; })},
      {"no width", with([](Avi& a) { a.width = 0; })},
      {"too wide", with([](Avi& a) { a.width = 5000; })},
      {"no frame", with([](Avi& a) { a.frames.clear(); })},
      {"a plain frame shorter than its rows", with([](Avi& a) {
         // A plain frame of 4 by 2 needs eight bytes, and this one has two.
         a.compression = 0;
         a.frames = {"\1\2"};
       })},
  };
  for (const Case& c : cases) {
    tomelo::gui::AviClip clip;
    std::string why;
    EXPECT_FALSE(parse(c.bytes, &clip, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(clip.frames.empty()) << c.what;
  }
}

// Writes a three-frame clip to disk for each test, because the control is given a path. A test
// calls answerColours() before it makes the control, so that the parent's brush is there from the
// first painting.
class AnimateTest : public tomelo::test::ControlHarness {
 protected:
  std::string path;
  HBRUSH parentBrush = nullptr;
  void SetUp() override {
    // The base must run first: it sets the manual clock and makes the parent.
    ControlHarness::SetUp();
    parentBrush = CreateSolidBrush(RGB(10, 200, 30));
    // Frames 0, 1, 2: pixel (1, 0) shows palette colours 0x110000, 0x220000, 0x330000; the first pixel is 5.
    Avi a;
    a.palette.assign(256, 0);
    a.palette[5] = 0x0000FF;
    a.palette[1] = 0x110000;
    a.palette[2] = 0x220000;
    a.palette[3] = 0x330000;
    // The bottom row is four pixels of 5 and the upper row is 5, i, 5, 5. Only pixel (1, 0)
    // differs between frames, and frame i - 1 shows palette entry i there.
    for (int i = 1; i <= 3; ++i) a.frames.push_back(run(4, 5) + kEndOfLine + run(1, 5) + run(1, i) + run(2, 5) + kEndOfFrame);
    // 50 ms a frame, so tick(50) moves the clip on by one.
    a.microseconds = 50000;
    path = testing::TempDir() + "animate-test.avi";
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string bytes = a.bytes();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void TearDown() override {
    // The windows go before the brush they paint with, and before the file they may have open.
    ControlHarness::TearDown();
    DeleteObject(parentBrush);
    std::remove(path.c_str());
  }
  // Takes WM_COMMAND here too, so that `commands` still fills. WM_NOTIFY gets no answer from this
  // handler and adds nothing to `notes`.
  void answerColours() {
    log.onMessage([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (hwnd != parent) return std::nullopt;
      if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(parentBrush);
      if (message == WM_COMMAND && lParam) commands.push_back(tomelo::test::Command{LOWORD(wParam), HIWORD(wParam)});
      return message == WM_COMMAND ? std::optional<LRESULT>(0) : std::nullopt;
    });
  }
  // The colour shown at a point of the control (the control sits at 10, 10 of its parent).
  uint32_t shown(int x, int y) {
    // Paints at once, children included, so the picture read below is the current one.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // No colour masked to 24 bits can equal ~0u, so a missing picture fails the comparison.
    if (!tomelo::gui::lastPresentedPixels(parent, pixels, width, height)) return ~0u;
    return pixels[size_t(10 + y) * width + 10 + x] & 0xFFFFFF;
  }
  // The clock moves first: a timer that has come due is acted on only when messages are pumped.
  void tick(DWORD ms) {
    tomelo::gui::advanceClock(ms);
    tomelo::test::pumpMessages();
  }
};

TEST_F(AnimateTest, AnAutoPlayingClipTakesItsSizeAndPlaysOnTheClockUntilStopped) {
  answerColours();
  HWND a = makeControl(ANIMATE_CLASS, ACS_AUTOPLAY | ACS_TRANSPARENT, {10, 10, 110, 60}, 204);
  ASSERT_TRUE(Animate_Open(a, path.c_str()));
  RECT r;
  GetClientRect(a, &r);
  // Without ACS_CENTER the control shrinks from 100 by 50 to the clip's 4 by 2.
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 2);
  EXPECT_TRUE(Animate_IsPlaying(a));
  EXPECT_EQ(shown(1, 0), 0x110000u);
  EXPECT_EQ(shown(0, 0), 0x0AC81Eu);  // the first pixel's colour shows the parent's brush
  tick(50);
  EXPECT_EQ(shown(1, 0), 0x220000u);
  tick(50);
  // 100 ms shows the third frame, and 150 ms wraps to the first.
  tick(50);
  EXPECT_EQ(shown(1, 0), 0x110000u);  // round again
  EXPECT_TRUE(Animate_Stop(a));
  EXPECT_FALSE(Animate_IsPlaying(a));
  // Four frame times go by, enough to show a timer that was left running.
  tick(200);
  EXPECT_EQ(shown(1, 0), 0x110000u);
  EXPECT_EQ(commands, (std::vector<tomelo::test::Command>{{204, ACN_START}, {204, ACN_STOP}}));
}

TEST_F(AnimateTest, PlayingOnceStopsAtTheLastFrameAndClosingBlanksTheControl) {
  answerColours();
  // The control is made exactly the clip's size, so centring puts the clip at 0, 0 and shown()
  // reads the same points as in the test above.
  HWND a = makeControl(ANIMATE_CLASS, ACS_CENTER, {10, 10, 14, 12}, 204);
  ASSERT_TRUE(Animate_Open(a, path.c_str()));
  EXPECT_FALSE(Animate_IsPlaying(a));
  EXPECT_EQ(shown(0, 0), 0x0000FFu);  // opaque: the first pixel keeps its colour
  EXPECT_FALSE(Animate_Play(a, 0, 3, 1));  // past the last frame
  // 0xFFFF as the end means the last frame. One round from frame 1 shows frames 1 and 2 and then
  // stops.
  ASSERT_TRUE(Animate_Play(a, 1, 0xFFFF, 1));
  EXPECT_EQ(shown(1, 0), 0x220000u);
  tick(50);
  EXPECT_EQ(shown(1, 0), 0x330000u);
  tick(50);
  EXPECT_FALSE(Animate_IsPlaying(a));
  EXPECT_EQ(shown(1, 0), 0x330000u);
  ASSERT_TRUE(Animate_Seek(a, 0));
  EXPECT_EQ(shown(1, 0), 0x110000u);

  EXPECT_TRUE(Animate_Close(a));
  // A closed control shows the parent's brush even without ACS_TRANSPARENT.
  EXPECT_EQ(shown(1, 0), 0x0AC81Eu);
  EXPECT_FALSE(Animate_Play(a, 0, 0xFFFF, -1));  // nothing to play
  EXPECT_FALSE(Animate_Open(a, (path + ".missing").c_str()));
  EXPECT_FALSE(Animate_OpenEx(a, nullptr, MAKEINTRESOURCE(206)));  // no such resource here
}

}  // namespace
