// Short names of letters, digits and underscores drawn from a seed, and in-place character replacement.
#pragma once
#include "Platform/Mfc/CString.h"

class TRandomString : public CString {
 public:
  // A seed of 0 is taken from the clock.
  TRandomString(int length, long seed = 0);
  TRandomString(const TRandomString&) = default;
  TRandomString& operator=(const TRandomString&) = default;

  // Replaces the text by another of the same length, derived from it and the seed.
  void next(long seed = 0);

 private:
  void appendRounds(int length, CString working, uint32_t addend);
};

// Replaces every `find` by `replacement` up to the terminating zero; the number replaced.
unsigned int StringReplace(char* text, char find, char replacement);
