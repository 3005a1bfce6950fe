// TMainSplashScreen: the program's splash screen on bitmap 200, its two text areas and the softening filter of their texts.
#pragma once
#include "Os/UserInterface/TSplashScreen.h"

// Averages each pixel of an area with its four neighbours, the centre weighing `weight`;
// neighbours outside the area count as white.
class TSplashBlurFilter : public ISplashScreenPostRenderFilter {
 public:
  explicit TSplashBlurFilter(float weight) : m_weight(weight) {}
  int apply(HDC dc, const CRect& window, const CRect& area) override;
  float weight() const { return m_weight; }

 private:
  float m_weight;
};

class TMainSplashScreen : public TSplashScreen {
 public:
  static constexpr COLORREF kTransparent = 0x00FF00;
  static constexpr const char* kVersionArea = "versionNumberArea";
  static constexpr const char* kStatusArea = "topArea";
  static constexpr const char* kVersionText = "VERSION 2.0";

  // Makes the two program-wide filters when they do not exist yet.
  TMainSplashScreen(UINT bitmapId, COLORREF transparent);
  // Deletes both filters.
  ~TMainSplashScreen() override;

  // Null while no splash screen exists.
  static TSplashBlurFilter* versionFilter() { return fVersionFilter; }
  static TSplashBlurFilter* statusFilter() { return fStatusFilter; }

  // Arial, height 12, the font of the version and of the status texts.
  static CFont* makeFont();

 private:
  static TSplashBlurFilter* fVersionFilter;
  static TSplashBlurFilter* fStatusFilter;
};
