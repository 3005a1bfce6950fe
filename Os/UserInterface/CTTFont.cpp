// CTTFont: the parsing of a font description and the font made from it.
#include "Os/UserInterface/CTTFont.h"

#include <cstdlib>

namespace {
// Splits a font description into a face name and numbers, then builds a GDI font from them. The
// numbers stay in m_values, which starts from this table, so a value that a later description
// skips or leaves off keeps its last setting. The setters change only m_values until
// CreateFontFromString runs.
constexpr std::array<int, 13> kReset{0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 4};
}

CTTFont::CTTFont() : m_values(kReset) {}

CTTFont::CTTFont(LPCSTR description) : CTTFont() { SetFontDesc(description); }

CTTFont::CTTFont(UINT stringId) : CTTFont() { SetFontDesc(stringId); }

void CTTFont::SetFontDesc(LPCSTR description) {
  SplitFontDescription(CString(description ? description : ""));
  CreateFontFromString();
}

void CTTFont::SetFontDesc(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  SetFontDesc(text);
}

void CTTFont::SplitFontDescription(const CString& description) {
  const char* p = description;
  int index = -1;  // -1: the face name
  while (true) {
    const char* end = p;
    while (*end && *end != ',' && *end != '-') ++end;
    CString token(p, int(end - p));
    if (index < 0) {
      m_faceName = token;
    } else if (token.IsEmpty() || token[0] != '*') {
      // An empty token stores 0. "Arial,-12" is cut into "Arial", "" and "12", which gives height
      // 0 and width 12.
      m_values[size_t(index)] = std::atoi(token);
    }
    ++index;
    // Stops after the thirteenth value, so further tokens are ignored and the index stays inside
    // the array.
    if (!*end || index >= int(m_values.size())) break;
    p = end + 1;
  }
}

BOOL CTTFont::CreateFontFromString() {
  DeleteFont();
  const auto& v = m_values;
  HFONT made = ::CreateFont(v[0], v[1], v[2], v[3], v[4], DWORD(v[5]), DWORD(v[6]), DWORD(v[7]), DWORD(v[8]),
                            DWORD(v[9]), DWORD(v[10]), DWORD(v[11]), DWORD(v[12]), m_faceName);
  if (made) return Attach(made);
  Attach(::CreatePointFont(v[0], nullptr, nullptr));
  return FALSE;
}
