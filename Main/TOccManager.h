// TOccManager: the control-container manager the main program installs, until the main-window library gives its own.
#pragma once
#include "Platform/MfcWin/AfxOcc.h"

// The class library's containers and sites for every control of the program's windows.
class TOccManager : public COccManager {
 public:
  // The one manager of the program; the class library never deletes it.
  static TOccManager& instance() {
    static TOccManager manager;
    return manager;
  }
};
