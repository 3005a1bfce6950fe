// The progress callback protocol: a wizard's work with its user data, a progress callback with its user data, and the
// bridges that bind the exchange library's reports to the wizard's callback.
#pragma once
#include "Interface/Main/TLGui.h"

class TProgressOutputCallbackData;

// A report: kind (0 pulse, 1 status text, 2 detail text, 3 begin, 4 end, 5 animation, 6 range a..b, 7 step a,
// 8 one step, 9 position a, 10 move by a), two numbers, a text, an extra text passed through, the user data.
// The answer is 1 for a kind that was handled, 0 otherwise.
typedef int (*TProgressOutputCallback)(unsigned kind, int a, int b, const char* text, const char* extra, void* userData);
// A wizard's work: the progress record (null: nothing is reported) and the work's own user data.
typedef int (*TDoWorkCallback)(TProgressOutputCallbackData* progress, void* userData);

class TLGUI_API TProgressOutputCallbackData {
 public:
  TProgressOutputCallbackData() = default;
  TProgressOutputCallbackData(TProgressOutputCallback callback, void* userData)
      : m_pCallback(callback), m_pUserData(userData) {}
  TProgressOutputCallback m_pCallback = nullptr;
  void* m_pUserData = nullptr;
};

class TLGUI_API TDoWorkCallbackData {
 public:
  TDoWorkCallbackData() = default;
  TDoWorkCallbackData(TDoWorkCallback work, void* userData) : m_pWork(work), m_pUserData(userData) {}
  TDoWorkCallback m_pWork = nullptr;
  void* m_pUserData = nullptr;
};

// One report through a record that may be null or without a function; 0 when nothing was called.
TLGUI_API int ReportProgress(TProgressOutputCallbackData* progress, unsigned kind, int a = 0, int b = 0,
                             const char* text = nullptr, const char* extra = nullptr);

// The user data of the two bridges: the driver that runs the work and the wizard's progress record.
struct TLGUI_API TBooksMessageBridge {
  void* m_pDriver = nullptr;
  TProgressOutputCallbackData* m_pProgress = nullptr;
};

// The exchange library's callbacks (kind, value, third, text, fifth, user data), with a TBooksMessageBridge as user
// data: kinds 0 to 10 go on to the wizard's callback with the same numbers and text, every other kind answers 0.
TLGUI_API int BooksExport_MessageCallback(int kind, int a, int b, const char* text, int extra, void* userData);
TLGUI_API int BooksImport_MessageCallback(int kind, int a, int b, const char* text, int extra, void* userData);
