// CTTFont: a font made from a one-line description (a face name and the values of a LOGFONT), as the language packs give them.
#pragma once
#include <array>

#include "Platform/MfcWin/AfxGdi.h"

// The description is cut at every ',' and '-': the face name, then up to thirteen values in the order of
// the LOGFONT fields (height, width, escapement, orientation, weight, italic, underline, strike-out,
// character set, output, clipping, quality, pitch and family). A token starting with '*' keeps the value
// set before; any other is a decimal number, so a description gives no negative number.
class CTTFont : public CFont {
 public:
  CTTFont();
  explicit CTTFont(LPCSTR description);
  explicit CTTFont(UINT stringId);
  ~CTTFont() override = default;

  void SetFontDesc(LPCSTR description);
  void SetFontDesc(UINT stringId);
  // (Re)creates the font from the current values; when that fails, a point font of the height (in
  // tenths of a point) with the default face. The result is the first attempt's.
  BOOL CreateFontFromString();
  void DeleteFont() { DeleteObject(); }

  int GetHeight() const { return m_values[0]; }
  int GetWidth() const { return m_values[1]; }
  int GetEscapement() const { return m_values[2]; }
  int GetOrientation() const { return m_values[3]; }
  int GetWeight() const { return m_values[4]; }
  void SetHeight(int value) { m_values[0] = value; }
  void SetWidth(int value) { m_values[1] = value; }
  void SetEscapement(int value) { m_values[2] = value; }
  void SetOrientation(int value) { m_values[3] = value; }
  void SetWeight(int value) { m_values[4] = value; }
  const CString& GetFaceName() const { return m_faceName; }
  int GetValue(int index) const { return m_values[size_t(index)]; }

 private:
  void SplitFontDescription(const CString& description);

  CString m_faceName;
  std::array<int, 13> m_values{};
};
