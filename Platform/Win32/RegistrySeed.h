// What a new registry database starts with: the system's MIME database, protocol handlers and browser settings.
#pragma once
#include <string_view>

#include "Platform/Win32/RegistryStore.h"

namespace tomelo::win32 {

// Receives the seed inside the transaction that creates the database.
class SeedSink {
 public:
  virtual ~SeedSink() = default;
  virtual void ensureKey(RegistryStore::Root root, std::string_view path) = 0;
  // Writes a text value unless the key already has a value of that name.
  virtual void textIfAbsent(RegistryStore::Root root, std::string_view path, std::string_view name,
                            std::string_view text) = 0;
};

// The fixed table first, then the system's mime.types file (mimeTypesPath) where it adds to it.
void seedRegistry(SeedSink& sink, const char* mimeTypesPath);

}  // namespace tomelo::win32
