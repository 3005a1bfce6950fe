// DUNZIP32.DLL: the unzip engine over libzip, with every entry vetted before anything is written.
//
// An archive is outside input. Before an extraction, and on its own for the check call, the
// archive is refused when one entry is empty, absolute, climbs with "..", holds a NUL, is a
// link or is encrypted, or when the archive has more than kMaxEntries entries or declares more
// bytes than kMaxTotalBytes or than the destination's free space. Extraction walks the
// destination with descriptors opened with O_NOFOLLOW, so no link (one in the archive or one
// planted in the destination) leads outside it, and fails an entry whose data passes its
// declared size or whose CRC does not match (the file written for it is removed).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Zip/DynaZip.h"
#include "Platform/Zip/ZipNames.h"

#define DZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr zip_int64_t kMaxEntries = 100000;
constexpr uint64_t kMaxTotalBytes = uint64_t(16) << 30;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

struct Archive {
  zip_t* z = nullptr;
  ~Archive() {
    if (z) zip_discard(z);
  }
};

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

bool readAt(int fd, std::vector<unsigned char>& into, uint64_t offset, size_t size) {
  into.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, into.data() + done, size - done, off_t(offset + done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// libzip hands names out as C strings, cutting them at a NUL; the central directory is read
// here to see the stored names whole. False when a name holds a NUL or the directory cannot be read.
bool storedNamesHaveNoNul(const char* path) {
  Fd file(open(path, O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || st.st_size < 22) return false;
  const uint64_t size = uint64_t(st.st_size);
  const size_t tailSize = size_t(size < 65557 ? size : 65557);
  std::vector<unsigned char> tail;
  if (!readAt(file.fd, tail, size - tailSize, tailSize)) return false;
  size_t eocd = std::string::npos;
  for (size_t i = tailSize - 22 + 1; i-- > 0;)
    if (le32(&tail[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) return false;
  uint64_t count = le16(&tail[eocd + 10]), cdSize = le32(&tail[eocd + 12]), cdOffset = le32(&tail[eocd + 16]);
  if ((count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) && eocd >= 20 &&
      le32(&tail[eocd - 20]) == 0x07064b50) {
    std::vector<unsigned char> z64;
    if (!readAt(file.fd, z64, le64(&tail[eocd - 20 + 8]), 56) || le32(&z64[0]) != 0x06064b50) return false;
    count = le64(&z64[32]);
    cdSize = le64(&z64[40]);
    cdOffset = le64(&z64[48]);
  }
  if (cdOffset > size || cdSize > size - cdOffset) return false;
  std::vector<unsigned char> cd;
  if (!readAt(file.fd, cd, cdOffset, size_t(cdSize))) return false;
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (at + 46 > cd.size() || le32(&cd[at]) != 0x02014b50) return false;
    const size_t nameLength = le16(&cd[at + 28]);
    const size_t next = at + 46 + nameLength + le16(&cd[at + 30]) + le16(&cd[at + 32]);
    if (next > cd.size()) return false;
    if (std::memchr(&cd[at + 46], 0, nameLength)) return false;
    at = next;
  }
  return true;
}

bool isLink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// The archive's declared total, or an error code when it is refused.
int vet(zip_t* z, const char* path, const char* destination, uint64_t& total) {
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0 || count > kMaxEntries) return DZ_ERR_REFUSED;
  if (!storedNamesHaveNoNul(path)) return DZ_ERR_REFUSED;
  total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) return DZ_ERR_REFUSED;
    if (tomelo::zip::isUnsafeEntryName(st.name) || isLink(z, zip_uint64_t(i))) return DZ_ERR_REFUSED;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return DZ_ERR_REFUSED;
    if (st.valid & ZIP_STAT_SIZE) total += st.size;
    if (total > kMaxTotalBytes) return DZ_ERR_REFUSED;
  }
  if (destination) {
    struct statvfs fs;
    if (statvfs(destination, &fs) != 0) return DZ_ERR_WRITE;
    if (total > uint64_t(fs.f_bavail) * fs.f_frsize) return DZ_ERR_REFUSED;
  }
  return DZ_OK;
}

class Progress {
 public:
  Progress(const UNZIPCMDSTRUCT* command, uint64_t total) : command_(command), total_(total) {}
  void advance(uint64_t bytes) {
    done_ += bytes;
    report(total_ ? int(done_ * 100 / total_) : 0);
  }
  void finish() { report(100); }

 private:
  void report(int percent) {
    if (percent > 100) percent = 100;
    if (percent == last_ || !command_->percentCallback) return;
    last_ = percent;
    command_->percentCallback(0, percent, command_->percentData);
  }
  const UNZIPCMDSTRUCT* command_;
  uint64_t total_;
  uint64_t done_ = 0;
  int last_ = -1;
};

// The folder of an entry below the destination, made as needed, every step without following links.
int openFolders(int root, const std::vector<std::string>& parts, size_t count) {
  int current = dup(root);
  for (size_t i = 0; i < count && current >= 0; ++i) {
    if (parts[i] == ".") continue;
    if (mkdirat(current, parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      close(current);
      return -1;
    }
    int next = openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(current);
    current = next;
  }
  return current;
}

bool mayReplace(const UNZIPCMDSTRUCT* command, const std::string& name) {
  if (!command->messageCallback) return true;
  return command->messageCallback(DZ_MSG_REPLACE, 0, 0, 0, 0, name.c_str(), command->messageData) == 1;
}

int extractEntry(zip_t* z, zip_uint64_t index, const zip_stat_t& st, int root, const UNZIPCMDSTRUCT* command,
                 Progress& progress) {
  const std::string name(st.name);
  std::vector<std::string> parts = tomelo::zip::nameComponents(name);
  const bool folderOnly = name.back() == '/' || name.back() == '\\';
  Fd folder(openFolders(root, parts, folderOnly ? parts.size() : parts.size() - 1));
  if (folder.fd < 0) return DZ_ERR_WRITE;
  if (folderOnly) return DZ_OK;
  const std::string& leaf = parts.back();
  if (leaf == ".") return DZ_ERR_REFUSED;
  struct stat existing;
  if (fstatat(folder.fd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(existing.st_mode)) return DZ_ERR_WRITE;
    if (!mayReplace(command, name)) return DZ_OK;
  }
  Fd out(openat(folder.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return DZ_ERR_WRITE;
  zip_file_t* in = zip_fopen_index(z, index, 0);
  int result = in ? DZ_OK : DZ_ERR_DATA;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t written = 0;
  std::vector<char> buffer(1 << 16);
  while (result == DZ_OK) {
    zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
    if (n < 0) result = DZ_ERR_DATA;
    if (n <= 0) break;
    written += uint64_t(n);
    if ((st.valid & ZIP_STAT_SIZE) && written > st.size) {
      result = DZ_ERR_DATA;
      break;
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
    for (zip_int64_t off = 0; off < n && result == DZ_OK;) {
      ssize_t w = write(out.fd, buffer.data() + off, size_t(n - off));
      if (w <= 0) result = DZ_ERR_WRITE;
      else off += w;
    }
    progress.advance(uint64_t(n));
  }
  if (in) zip_fclose(in);
  if (result == DZ_OK && (st.valid & ZIP_STAT_SIZE) && written != st.size) result = DZ_ERR_DATA;
  if (result == DZ_OK && (st.valid & ZIP_STAT_CRC) && uint32_t(crc) != st.crc) result = DZ_ERR_DATA;
  if (result != DZ_OK) unlinkat(folder.fd, leaf.c_str(), 0);
  return result;
}

int extract(zip_t* z, const UNZIPCMDSTRUCT* command, uint64_t total) {
  Fd root(open(command->destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return DZ_ERR_WRITE;
  const std::vector<std::string> patterns = tomelo::zip::splitQuotedList(command->filePatterns);
  Progress progress(command, total);
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) return DZ_ERR_DATA;
    if (!tomelo::zip::matchesPatterns(st.name, patterns)) continue;
    int result = extractEntry(z, zip_uint64_t(i), st, root.fd, command, progress);
    if (result != DZ_OK) return result;
  }
  progress.finish();
  return DZ_OK;
}

}  // namespace

DZ_EXPORT int dunzip(UNZIPCMDSTRUCT* command) {
  if (!command || command->structSize != int32_t(sizeof(UNZIPCMDSTRUCT)) || !command->archivePath)
    return DZ_ERR_ARGUMENT;
  if (command->function != UNZIP_CHECK && command->function != UNZIP_EXTRACT) return DZ_ERR_ARGUMENT;
  if (command->function == UNZIP_EXTRACT && !command->destination) return DZ_ERR_ARGUMENT;
  int error = 0;
  Archive archive;
  archive.z = zip_open(command->archivePath, ZIP_RDONLY, &error);
  if (!archive.z) return DZ_ERR_OPEN;
  uint64_t total = 0;
  const char* destination = command->function == UNZIP_EXTRACT ? command->destination : nullptr;
  int result = vet(archive.z, command->archivePath, destination, total);
  if (result != DZ_OK || command->function == UNZIP_CHECK) return result;
  return extract(archive.z, command, total);
}
