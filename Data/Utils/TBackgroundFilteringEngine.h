// The background filtering of a document: loaded once in a hidden view, so that its converted form is cached.
#pragma once
#include <cstdint>

#include "Platform/Mfc/CString.h"

class TBackgroundFilteringEngine {
 public:
  // 1 for an empty URL, else 0. A document of a filtered type without a converted copy in the "Filter" cache is
  // loaded in a hidden view through the program's protocols and filters; the call returns when it is complete
  // (at most kWaitMs), or at once on a quit request, which is posted again for the thread's own loop.
  static int32_t filter(CString url);

  static constexpr uint32_t kWaitMs = 90000;  // above the converter's own bound

  volatile int32_t m_done = 0;
};
