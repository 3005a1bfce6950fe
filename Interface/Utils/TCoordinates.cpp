// TCoordinates: the 22 words of "COORDINATES" copied into the layout numbers.
#include "Interface/Utils/TCoordinates.h"

#include "Interface/Utils/TLookAndFeelRes.h"

// Holds the library view's layout numbers as static values that start at 0 and are filled from one
// record of the look module. init reads the record and hands it to store, which places each word
// by its position; reset sends null through the same path to clear them. Code that reads the
// numbers before init has succeeded sees zeros.
float TCoordinates::gXRATIO_BS2L = 0;
float TCoordinates::gYRATIO_BS2L = 0;
int TCoordinates::gCASES_LEFT = 0;
int TCoordinates::gCASES_TOP = 0;
int TCoordinates::gBSM_CASE_LEFT = 0;
int TCoordinates::gBSM_CASE_TOP = 0;
int TCoordinates::gCASE_WIDTH = 0;
int TCoordinates::gCASE_HEIGHT = 0;
int TCoordinates::gCASE_NAME_LEFT = 0;
int TCoordinates::gCASE_NAME_TOP = 0;
int TCoordinates::gCASE_NAME_WIDTH = 0;
int TCoordinates::gCASE_NAME_HEIGHT = 0;
int TCoordinates::gSHELF_LEFT = 0;
int TCoordinates::gSHELF_TOP = 0;
int TCoordinates::gSHELF_WIDTH = 0;
int TCoordinates::gSHELF_HEIGHT = 0;
int TCoordinates::gSHELF_NAME_LEFT = 0;
int TCoordinates::gSHELF_NAME_TOP = 0;
int TCoordinates::gSHELF_NAME_WIDTH = 0;
int TCoordinates::gSHELF_NAME_HEIGHT = 0;
int TCoordinates::gSHELF_SIZE = 0;
int TCoordinates::gLIGHT_WIDTH = 0;

namespace {

// Indexed by the word's position in the record, so the order must not change. The first two places
// are null because those words are scaled into floats, and store starts this table at 2.
int* const kWords[] = {
    nullptr,
    nullptr,
    &TCoordinates::gCASES_LEFT,
    &TCoordinates::gCASES_TOP,
    &TCoordinates::gBSM_CASE_LEFT,
    &TCoordinates::gBSM_CASE_TOP,
    &TCoordinates::gCASE_WIDTH,
    &TCoordinates::gCASE_HEIGHT,
    &TCoordinates::gCASE_NAME_LEFT,
    &TCoordinates::gCASE_NAME_TOP,
    &TCoordinates::gCASE_NAME_WIDTH,
    &TCoordinates::gCASE_NAME_HEIGHT,
    &TCoordinates::gSHELF_LEFT,
    &TCoordinates::gSHELF_TOP,
    &TCoordinates::gSHELF_WIDTH,
    &TCoordinates::gSHELF_HEIGHT,
    &TCoordinates::gSHELF_NAME_LEFT,
    &TCoordinates::gSHELF_NAME_TOP,
    &TCoordinates::gSHELF_NAME_WIDTH,
    &TCoordinates::gSHELF_NAME_HEIGHT,
    &TCoordinates::gSHELF_SIZE,
    &TCoordinates::gLIGHT_WIDTH,
};

// The low byte comes first: bytes E2 04 give 0x04E2, which is 1250.
WORD wordAt(const BYTE* data, int i) { return WORD(data[2 * i] | data[2 * i + 1] << 8); }

void store(const BYTE* data) {
  // Ratios are stored in thousandths, so a word of 1250 becomes 1.25.
  TCoordinates::gXRATIO_BS2L = data ? float(wordAt(data, 0) / 1000.0) : 0;
  TCoordinates::gYRATIO_BS2L = data ? float(wordAt(data, 1) / 1000.0) : 0;
  for (int i = 2; i < 22; ++i) *kWords[i] = data ? wordAt(data, i) : 0;
}

}  // namespace

bool TCoordinates::init(HINSTANCE lookModule) {
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "COORDINATES", kRecordSize);
  // A failed read returns before store, leaving the earlier numbers as they were.
  if (!data) return false;
  store(data);
  return true;
}

void TCoordinates::reset() { store(nullptr); }
