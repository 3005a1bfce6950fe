// The main window opened as the program will open it: its two window classes, the template of resource 128 and a new document.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TTavuDoc.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxWin.h"

namespace tomelo::test {

// The main frame's and the popups' classes; a second registration in the process changes nothing.
inline void registerMainWindowClasses() {
  for (const char* name : {GetAppClassName(), GetPopClassName()}) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &::DefWindowProc;
    wc.lpszClassName = name;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    ::RegisterClass(&wc);
  }
}

// The template goes to the application, which deletes it; null when the frame could not be made. The
// start-up messages the frame posted are still waiting.
inline TTavuFrame* openMainWindow(CWinApp& app, BOOL visible = TRUE) {
  registerMainWindowClasses();
  CSingleDocTemplate* docTemplate = GetSingleDocTemplate(128);
  app.AddDocTemplate(docTemplate);
  if (!docTemplate->OpenDocumentFile(nullptr, visible)) return nullptr;
  return GetTavuFrame();
}

// The frame's and the panel's saved placements, which would place the next test's windows.
inline void removeMainWindowPlacements() {
  TPreferences placements(CWindowPlacement::SectionName());
  placements.Remove("WorkSpace");
  placements.Remove("Panel");
}

}  // namespace tomelo::test
