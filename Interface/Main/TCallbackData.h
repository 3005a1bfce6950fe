// The callback records the folder importer and the book wizards exchange: a progress report and a piece of work, each with its user data.
#pragma once
#include "Interface/Main/TLGui.h"

class TLGUI_API TProgressOutputCallbackData {
 public:
  TProgressOutputCallbackData() = default;
  void (*m_pCallback)(void* userData, int value, const char* text) = nullptr;
  void* m_pUserData = nullptr;
};

class TLGUI_API TDoWorkCallbackData {
 public:
  TDoWorkCallbackData() = default;
  bool (*m_pWork)(void* userData) = nullptr;
  void* m_pUserData = nullptr;
};
