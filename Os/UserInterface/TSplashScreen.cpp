// TSplashScreen: the recording stand-in of the start-up window.
#include "Os/UserInterface/TSplashScreen.h"

#include <mutex>

namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& log() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

TSplashScreen::TSplashScreen(UINT bitmapId, COLORREF transparent) : m_bitmapId(bitmapId), m_transparent(transparent) {}

TSplashScreen::~TSplashScreen() {
  for (auto& [name, a] : m_areas)
    if (a.font) ::DeleteObject(a.font);
}

void TSplashScreen::record(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex());
  log().push_back(line);
}

std::vector<std::string> TSplashScreen::Recorded() {
  std::lock_guard<std::mutex> lock(logMutex());
  return log();
}

void TSplashScreen::ClearRecorded() {
  std::lock_guard<std::mutex> lock(logMutex());
  log().clear();
}

BOOL TSplashScreen::Create() {
  record("Create");
  m_created = m_visible = true;
  return TRUE;
}

void TSplashScreen::AddTextArea(LPCSTR name, const CRect& rect) {
  if (!name || m_areas.count(name)) return;
  record(std::string("AddTextArea ") + name);
  m_areas[name].rect = rect;
}

void TSplashScreen::ShowText(LPCSTR name, LPCSTR text, COLORREF colour, int horizontal, int vertical, CFont* font,
                             ISplashScreenPostRenderFilter* filter) {
  auto it = name ? m_areas.find(name) : m_areas.end();
  if (it == m_areas.end()) return;
  Area& a = it->second;
  a.text = text ? text : "";
  a.colour = colour;
  a.horizontal = horizontal;
  a.vertical = vertical;
  a.filter = filter;
  if (font && font->GetSafeHandle()) {
    if (a.font) ::DeleteObject(a.font);
    a.font = static_cast<HFONT>(font->Detach());
  }
  record(std::string("ShowText ") + name + ": " + a.text);
}

BOOL TSplashScreen::ShowWindow(int command) {
  record("ShowWindow " + std::to_string(command));
  const bool was = m_visible;
  m_visible = m_created && command != SW_HIDE;
  return was ? TRUE : FALSE;
}

void TSplashScreen::Destroy() {
  record("Destroy");
  delete this;
}

const TSplashScreen::Area* TSplashScreen::area(const std::string& name) const {
  auto it = m_areas.find(name);
  return it == m_areas.end() ? nullptr : &it->second;
}
