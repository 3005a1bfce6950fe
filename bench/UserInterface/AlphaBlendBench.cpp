// One paint of a 120 x 160 blended window over a filled image: blended through a mask, and plain (its drag mode).
#include <benchmark/benchmark.h>

#include "Os/UserInterface/CAlphaBlendWnd.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 160;

class Blend : public CAlphaBlendWnd {
 public:
  void PostNcDestroy() override {}
};

// The window, its back and mask bitmaps, and the image it paints over.
struct Scene {
  Scene() {
    parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr);
    wnd.CreateEx(0, AfxRegisterWndClass(0), "blend", WS_CHILD, 0, 0, kWidth, kHeight, parent.m_hWnd, nullptr);
    target.CreateCompatibleDC(nullptr);
    image.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    old = target.SelectObject(&image);
    target.FillSolidRect(0, 0, kWidth, kHeight, RGB(200, 120, 40));
    fill(back, RGB(30, 60, 90), false);
    fill(mask, 0, true);
    wnd.SetBackBitmap(&back);
    wnd.SetMaskBitmap(&mask);
  }
  ~Scene() {
    target.SelectObject(old);
    wnd.DestroyWindow();
    parent.DestroyWindow();
  }
  void fill(CBitmap& bitmap, COLORREF colour, bool gradient) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    CBitmap* previous = dc.SelectObject(&bitmap);
    for (int y = 0; y < kHeight; ++y) {
      const BYTE level = BYTE(y * 255 / (kHeight - 1));
      dc.FillSolidRect(0, y, kWidth, 1, gradient ? RGB(level, level, level) : colour);
    }
    dc.SelectObject(previous);
  }
  CWnd parent;
  Blend wnd;
  CDC target;
  CBitmap image, back, mask;
  CBitmap* old = nullptr;
};

void BM_PaintWithMask(benchmark::State& state) {
  Scene scene;
  scene.wnd.SetFastDrawingMode(1);
  for (auto _ : state) scene.wnd.OnDraw(&scene.target);
}
BENCHMARK(BM_PaintWithMask)->Unit(benchmark::kMicrosecond);

void BM_PaintPlain(benchmark::State& state) {
  Scene scene;
  scene.wnd.SetFastDrawingMode(0);
  for (auto _ : state) scene.wnd.OnDraw(&scene.target);
}
BENCHMARK(BM_PaintPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
