// The C-string copies that the zip engines' command records point to, freed after the call.
#pragma once
#include <cstring>
#include <memory>

#include "Platform/Mfc/CString.h"

namespace tlshare {

struct EngineText {
  explicit EngineText(const CString& text) : bytes(new char[size_t(text.GetLength()) + 1]) {
    std::memcpy(bytes.get(), (LPCSTR)text, size_t(text.GetLength()) + 1);
  }
  char* get() const { return bytes.get(); }
  std::unique_ptr<char[]> bytes;
};

}  // namespace tlshare
