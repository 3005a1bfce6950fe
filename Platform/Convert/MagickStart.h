// Starting the picture library once per process, without the signal handlers it would install.
#pragma once
#include <magick/api.h>

#include <mutex>

namespace tomelo::convert {

// The library's own handlers end the process on SIGTERM or SIGINT ("quitting due to signal"), before the
// program's own end (the library's backup, the engine's close) could run: the program handles those itself.
inline void startPictureLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    ExceptionInfo error;
    GetExceptionInfo(&error);
    InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &error);
    DestroyExceptionInfo(&error);
  });
}

}  // namespace tomelo::convert
