// TBookStyles and TBookStyle: the book styles of the look pack (closed and opened images with masks, title colours,
// boxes and fonts).
#pragma once
#include <map>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TBackGround;

class TLGUI_API TBookStyle {
 public:
  // The bytes of a style record (52 bytes) and the size of its closed bitmap.
  TBookStyle(const BYTE* record, CSize closedSize);
  ~TBookStyle();
  TBookStyle(const TBookStyle&) = delete;
  TBookStyle& operator=(const TBookStyle&) = delete;

  int getHalfWidth() const { return m_halfWidth; }
  int getHalfHeight() const { return m_halfHeight; }
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  TBackGround* getImage() const { return m_pClosedImage; }
  TBackGround* getMask() const { return m_pClosedMask; }
  TBackGround* getOpenedImage() const { return m_pOpenedImage; }
  TBackGround* getOpenedMask() const { return m_pOpenedMask; }
  int getClosedImageId() const { return m_closedImageId; }
  int getOpenedImageId() const { return m_openedImageId; }
  int getClosedMaskId() const { return m_closedMaskId; }
  int getOpenedMaskId() const { return m_openedMaskId; }
  COLORREF getClosedTitleColor() const { return m_closedTitleColor; }
  COLORREF getOpenedTitleColor() const { return m_openedTitleColor; }
  // left = x, top = y (the box's bottom), right = height, bottom = width, as the record holds them.
  void getClosedTitleRect(CRect& rect) const {
    rect.SetRect(m_closedBox[0], m_closedBox[1], m_closedBox[2], m_closedBox[3]);
  }
  void getOpenedTitleRect(CRect& rect) const {
    rect.SetRect(m_openedBox[0], m_openedBox[1], m_openedBox[2], m_openedBox[3]);
  }
  int getClosedTitleFont() const { return m_closedTitleFont; }
  int getOpenedTitleFont() const { return m_openedTitleFont; }

 private:
  int m_halfWidth, m_halfHeight;
  int m_closedImageId, m_openedImageId, m_closedMaskId, m_openedMaskId;
  TBackGround* m_pClosedImage;
  TBackGround* m_pClosedMask;
  TBackGround* m_pOpenedImage;
  TBackGround* m_pOpenedMask;
  int m_width, m_height;
  COLORREF m_closedTitleColor, m_openedTitleColor;
  int m_closedBox[4], m_openedBox[4];
  int m_closedTitleFont, m_openedTitleFont;
};

class TLGUI_API TBookStyles {
 public:
  static constexpr DWORD kCountRecordSize = 4;
  static constexpr DWORD kStyleRecordSize = 52;

  // False, after a fatal report naming the record, when a record is missing or short or a closed bitmap
  // does not load; the styles read before stay until exit.
  static bool init(HINSTANCE lookModule);
  static void exit();
  // The style of that number, else style 0; null only when style 0 is missing too.
  static TBookStyle* getBookStyle(int style);
  // The style of exactly that number, or null.
  static TBookStyle* findBookStyle(int style);
  static size_t styleCount() { return gStyles.size(); }

  static int gNB_BOOK_STYLE;
  static int gNB_SYSTEM_BOOK_STYLE;

 private:
  static std::map<WORD, TBookStyle*> gStyles;
};
