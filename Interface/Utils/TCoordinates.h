// TCoordinates: the fixed layout numbers of the library view (cases, their names and shelves) from the look pack.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Win32/WinTypes.h"

class TLGUI_API TCoordinates {
 public:
  static constexpr DWORD kRecordSize = 44;

  // False, after a fatal report naming "COORDINATES", when the record is missing or short.
  static bool init(HINSTANCE lookModule);
  // Every number back to 0, as before init.
  static void reset();

  static float gXRATIO_BS2L;
  static float gYRATIO_BS2L;
  static int gCASES_LEFT;
  static int gCASES_TOP;
  static int gBSM_CASE_LEFT;
  static int gBSM_CASE_TOP;
  static int gCASE_WIDTH;
  static int gCASE_HEIGHT;
  static int gCASE_NAME_LEFT;
  static int gCASE_NAME_TOP;
  static int gCASE_NAME_WIDTH;
  static int gCASE_NAME_HEIGHT;
  static int gSHELF_LEFT;
  static int gSHELF_TOP;
  static int gSHELF_WIDTH;
  static int gSHELF_HEIGHT;
  static int gSHELF_NAME_LEFT;
  static int gSHELF_NAME_TOP;
  static int gSHELF_NAME_WIDTH;
  static int gSHELF_NAME_HEIGHT;
  static int gSHELF_SIZE;
  static int gLIGHT_WIDTH;
};
