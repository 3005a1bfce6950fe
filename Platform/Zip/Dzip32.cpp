// DZIP32.DLL: the zip engine over libzip, storing each item of the list with the bytes of the file its caller names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Zip/DynaZip.h"
#include "Platform/Zip/ZipNames.h"

#define DZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct PercentState {
  const ZIPCMDSTRUCT* command;
  int last = -1;
};

void reportPercent(PercentState& state, int percent) {
  if (percent == state.last || !state.command->percentCallback) return;
  state.last = percent;
  state.command->percentCallback(0, percent, state.command->percentData);
}

void onProgress(zip_t*, double done, void* data) {
  reportPercent(*static_cast<PercentState*>(data), int(done * 100.0));
}

std::string archiveName(const std::string& item) {
  std::string name(item);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// The disk file of an item: the one the entry-file callback names, or the item itself without one.
bool entryFile(const ZIPCMDSTRUCT* command, const std::string& name, std::string& path) {
  if (!command->entryFileCallback) {
    path = name;
  } else {
    static_assert(sizeof(DZ_ENTRY_FILE::itemName) == PATH_MAX);
    auto record = std::make_unique<DZ_ENTRY_FILE>();
    std::memset(record.get(), 0, sizeof(DZ_ENTRY_FILE));
    std::strncpy(record->itemName, name.c_str(), sizeof record->itemName - 1);
    command->entryFileCallback(record.get(), command->entryFileData);
    record->filePath[sizeof record->filePath - 1] = 0;
    path = record->filePath;
  }
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

int addItems(zip_t* z, const ZIPCMDSTRUCT* command, const std::vector<std::string>& items) {
  const int level = command->compression < 0 ? 0 : command->compression > 9 ? 9 : command->compression;
  for (const std::string& item : items) {
    const std::string name = archiveName(item);
    if (tomelo::zip::isUnsafeEntryName(name)) return DZ_ERR_ARGUMENT;
    std::string path;
    if (!entryFile(command, name, path)) return DZ_ERR_ENTRY_FILE;
    zip_source_t* source = zip_source_file(z, path.c_str(), 0, -1);
    if (!source) return DZ_ERR_ENTRY_FILE;
    zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return DZ_ERR_WRITE;
    }
    const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(z, zip_uint64_t(index), method, zip_uint32_t(level)) != 0) return DZ_ERR_WRITE;
  }
  return DZ_OK;
}

}  // namespace


DZ_EXPORT int dzip(ZIPCMDSTRUCT* command) {
  if (!command || command->structSize != int32_t(sizeof(ZIPCMDSTRUCT)) || !command->archivePath ||
      command->function != ZIP_ADD)
    return DZ_ERR_ARGUMENT;
  const std::vector<std::string> items = tomelo::zip::splitQuotedList(command->itemList);
  if (items.empty()) return DZ_ERR_ARGUMENT;
  int error = 0;
  zip_t* z = zip_open(command->archivePath, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return DZ_ERR_OPEN;
  PercentState state{command};
  int result = addItems(z, command, items);
  if (result != DZ_OK) {
    zip_discard(z);
    return result;
  }
  zip_register_progress_callback_with_state(z, 0.01, onProgress, nullptr, &state);
  if (zip_close(z) != 0) {
    zip_discard(z);
    unlink(command->archivePath);
    return DZ_ERR_WRITE;
  }
  chmod(command->archivePath, 0600);
  reportPercent(state, 100);
  return DZ_OK;
}
