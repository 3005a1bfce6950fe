// DZIP32.DLL: the zip engine over libzip, storing each item of the list with the bytes of the file its caller names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Zip/DynaZip.h"
#include "Platform/Zip/ZipNames.h"

// Adds files to a zip archive through libzip as one command record directs. dzip checks the
// record, splits its item list and opens the archive; addItems then queues either a folder tree
// through addTree or the listed files through entryFile and addFile. Queuing only gives libzip a
// source for each file: the bytes are read and compressed inside zip_close, so the files must
// still exist then, and progress is reported only from that point. The first item that fails ends
// the run and the queued changes are discarded.
#define DZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The last percentage handed out is kept so that repeats can be dropped; -1 is no real percentage,
// so even a first 0 gets through.
struct PercentState {
  const ZIPCMDSTRUCT* command;
  int last = -1;
};

void reportPercent(PercentState& state, int percent) {
  if (percent == state.last || !state.command->percentCallback) return;
  state.last = percent;
  state.command->percentCallback(0, percent, state.command->percentData);
}

// libzip passes a fraction from 0.0 to 1.0 and the cast cuts it down: 0.421 and 0.428 both become
// 42 and make one call, and 100 needs the full 1.0.
void onProgress(zip_t*, double done, void* data) {
  reportPercent(*static_cast<PercentState*>(data), int(done * 100.0));
}

std::string archiveName(const std::string& item) {
  std::string name(item);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// stat follows links, so a link to a regular file passes, while folders, devices and an empty path
// are refused.
bool readableFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The disk file of an item and the name it is stored under: the item names the file through
// the entry-file callback, or the item is the file and the name callback may rename it.
bool entryFile(const ZIPCMDSTRUCT* command, const std::string& item, std::string& path, std::string& name) {
  name = archiveName(item);
  if (command->nameCallback) {
    path = item;
    // Leading slashes go because addFile refuses absolute names: "/home/a.txt" is offered to the
    // callback as "home/a.txt".
    std::string fallback = name;
    while (!fallback.empty() && fallback[0] == '/') fallback.erase(0, 1);
    auto record = std::make_unique<DZ_ENTRY_FILE>();
    // Zeroing first and copying at most size minus one bytes leaves both texts terminated even
    // when they are cut.
    std::memset(record.get(), 0, sizeof(DZ_ENTRY_FILE));
    std::strncpy(record->filePath, item.c_str(), sizeof record->filePath - 1);
    std::strncpy(record->itemName, fallback.c_str(), sizeof record->itemName - 1);
    command->nameCallback(record.get(), command->nameData);
    // The callback may have filled the whole buffer, so the end is set again before it is read as
    // a string.
    record->itemName[sizeof record->itemName - 1] = 0;
    // An emptied name means the fallback. A name from the callback keeps any leading slash and is
    // then refused by addFile.
    name = record->itemName[0] ? archiveName(record->itemName) : fallback;
  } else if (!command->entryFileCallback) {
    path = item;
  } else {
    static_assert(sizeof(DZ_ENTRY_FILE::itemName) == PATH_MAX);
    auto record = std::make_unique<DZ_ENTRY_FILE>();
    std::memset(record.get(), 0, sizeof(DZ_ENTRY_FILE));
    std::strncpy(record->itemName, name.c_str(), sizeof record->itemName - 1);
    command->entryFileCallback(record.get(), command->entryFileData);
    record->filePath[sizeof record->filePath - 1] = 0;
    // A callback that leaves the path empty makes readableFile fail, which ends the run in
    // addItems.
    path = record->filePath;
  }
  return readableFile(path);
}

// Clamped to 0..9: -3 becomes 0 and 12 becomes 9.
int compressionLevel(const ZIPCMDSTRUCT* command) {
  return command->compression < 0 ? 0 : command->compression > 9 ? 9 : command->compression;
}

int addFile(zip_t* z, int level, const std::string& name, const std::string& path) {
  if (tomelo::zip::isUnsafeEntryName(name)) return DZ_ERR_ARGUMENT;
  // Start 0 and length -1 take the whole file.
  zip_source_t* source = zip_source_file(z, path.c_str(), 0, -1);
  if (!source) return DZ_ERR_ENTRY_FILE;
  // An entry that already has this name is replaced. Success passes the source to the archive;
  // after a failure it is still ours to free.
  zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return DZ_ERR_WRITE;
  }
  // Level 0 must switch the method to store, since libzip reads level 0 with deflate as its
  // default level.
  const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  if (zip_set_file_compression(z, zip_uint64_t(index), method, zip_uint32_t(level)) != 0) return DZ_ERR_WRITE;
  return DZ_OK;
}

// Every file and folder below folder, named from relative; links are not followed.
int addTree(zip_t* z, int level, const std::string& folder, const std::string& relative) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return DZ_ERR_ENTRY_FILE;
  std::vector<std::string> children;
  while (dirent* child = readdir(dir)) {
    const std::string name = child->d_name;
    if (name != "." && name != "..") children.push_back(name);
  }
  closedir(dir);
  // Sorting makes the entry order independent of the order in which readdir delivers the names.
  std::sort(children.begin(), children.end());
  for (const std::string& child : children) {
    const std::string path = folder + "/" + child, name = relative + child;
    struct stat st;
    // lstat sees a link as a link, neither folder nor regular file, so it is skipped and a link to
    // a parent cannot cause endless recursion.
    if (lstat(path.c_str(), &st) != 0) return DZ_ERR_ENTRY_FILE;
    int result = DZ_OK;
    if (S_ISDIR(st.st_mode)) {
      // Each folder gets an entry of its own, which keeps empty folders in the archive.
      if (zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) return DZ_ERR_WRITE;
      result = addTree(z, level, path, name + "/");
    } else if (S_ISREG(st.st_mode)) {
      if (!readableFile(path)) return DZ_ERR_ENTRY_FILE;
      result = addFile(z, level, name, path);
    }
    if (result != DZ_OK) return result;
  }
  return DZ_OK;
}

// The folder of a ZIP_FOLDER item: the item without its final "*.*" (or "*") and separators.
std::string folderOfItem(std::string item) {
  for (const char* pattern : {"*.*", "*"}) {
    const size_t length = std::strlen(pattern);
    if (item.size() >= length && item.compare(item.size() - length, length, pattern) == 0) {
      item.erase(item.size() - length);
      break;
    }
  }
  while (item.size() > 1 && (item.back() == '/' || item.back() == '\\')) item.pop_back();
  return item;
}

int addItems(zip_t* z, const ZIPCMDSTRUCT* command, const std::vector<std::string>& items) {
  const int level = compressionLevel(command);
  if (command->function == ZIP_FOLDER) {
    if (items.size() != 1) return DZ_ERR_ARGUMENT;
    struct stat st;
    const std::string folder = folderOfItem(items[0]);
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DZ_ERR_ENTRY_FILE;
    // The empty prefix leaves the folder itself out of the names: "/data/a/b.txt" is stored as
    // "a/b.txt".
    return addTree(z, level, folder, std::string());
  }
  for (const std::string& item : items) {
    std::string path, name;
    if (!entryFile(command, item, path, name)) return DZ_ERR_ENTRY_FILE;
    const int result = addFile(z, level, name, path);
    if (result != DZ_OK) return result;
  }
  return DZ_OK;
}

}  // namespace


DZ_EXPORT int dzip(ZIPCMDSTRUCT* command) {
  // The size must match exactly, so a caller built with another record layout is turned away
  // before its other fields are read.
  if (!command || command->structSize != int32_t(sizeof(ZIPCMDSTRUCT)) || !command->archivePath ||
      (command->function != ZIP_ADD && command->function != ZIP_FOLDER))
    return DZ_ERR_ARGUMENT;
  const std::vector<std::string> items = tomelo::zip::splitQuotedList(command->itemList);
  if (items.empty()) return DZ_ERR_ARGUMENT;
  int error = 0;
  // A folder makes a new archive; items are added to an archive that exists.
  const int mode = command->function == ZIP_FOLDER ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE;
  zip_t* z = zip_open(command->archivePath, mode, &error);
  if (!z) return DZ_ERR_OPEN;
  PercentState state{command};
  int result = addItems(z, command, items);
  if (result != DZ_OK) {
    zip_discard(z);
    return result;
  }
  // The step of 0.01 asks for a call about once per percent. The state lives on this stack frame,
  // which outlasts the calls made by zip_close.
  zip_register_progress_callback_with_state(z, 0.01, onProgress, nullptr, &state);
  if (zip_close(z) != 0) {
    zip_discard(z);
    unlink(command->archivePath);
    return DZ_ERR_WRITE;
  }
  chmod(command->archivePath, 0600);
  // Sends the closing 100 unless the progress callback has already delivered it.
  reportPercent(state, 100);
  return DZ_OK;
}
