// The self-extracting program: unpacks the Web book it carries, then runs the two reader programs in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Package/PackageFormat.h"

namespace fs = std::filesystem;
using namespace tomelo::package;

namespace {

// The result serves as main's exit code; functions that return bool write "fail(...), false" to
// print the message and drop the number.
int fail(const std::string& message) {
  std::fprintf(stderr, "tomelo-autorun: %s\n", message.c_str());
  return 2;
}

// Reads from the highest byte down: the bytes 10 27 (hex) with width 2 give hex 2710, or 10000.
// The cast to uint8_t stops bytes from 0x80 up from being sign-extended. There is no range check
// here, so callers make sure that at + width lies inside the string.
uint64_t little(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
  return value;
}


bool writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_CLOEXEC
  // keeps the descriptor out of the programs started later. The mode counts only for a newly made
  // file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  return close(fd) == 0;
}

// The records the builder appended after this program's own bytes.
bool readRecords(const std::string& self, std::map<uint32_t, std::string>& records) {
  // The size is tested first; otherwise the magic and the trailer could be looked for before the
  // start of the bytes.
  if (self.size() < kTrailerSize || std::memcmp(self.data() + self.size() - 8, kMagic, 8) != 0) return false;
  const uint64_t end = self.size() - kTrailerSize;
  uint64_t at = little(self, end, 8);
  while (at < end) {
    if (end - at < 12) return false;
    const uint32_t id = uint32_t(little(self, at, 4));
    const uint64_t size = little(self, at + 4, 8);
    at += 12;
    // Compared by subtraction because at never passes end here, while at + size could overflow
    // with a huge size.
    if (size > end - at) return false;
    records[id] = self.substr(at, size);
    at += size;
  }
  // The records must end exactly at the trailer. An offset beyond it skips the loop and fails
  // here.
  return at == end;
}

// A name that stays inside the install folder: relative, no "..", no empty or "." part but a trailing "/".
bool safeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  size_t begin = 0;
  while (begin < name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(begin, end - begin);
    // "a/b/" passes, because the loop ends after its last slash. "a//b" is refused: its second
    // part is empty and ends at 2, not at the name's length of 4.
    if (part == ".." || part == "." || (part.empty() && end != name.size())) return false;
    begin = end + 1;
  }
  return true;
}

bool inflateRaw(const std::string& in, size_t at, uint64_t packed, uint64_t size, std::string& out) {
  out.assign(size, '\0');
  z_stream stream{};
  // Negative window bits tell zlib to expect raw deflate data without a zlib header, the form zip
  // entries use.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + at));
  // Both sizes come from four-byte zip fields, so they fit zlib's 32-bit counters.
  stream.avail_in = uInt(packed);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(size);
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  // Data that ends early, or that unpacks to another length than the directory states, counts as
  // failure.
  return result == Z_STREAM_END && stream.total_out == size;
}

// Every entry of the zip into the folder; absolute, ".." and link entries are refused.
std::string unzip(const std::string& zip, const fs::path& folder) {
  if (zip.size() < 22) return "the book's archive is damaged";
  size_t eocd = std::string::npos;
  // Searches backwards for the end record, which is 22 bytes plus a comment of up to 65535. The
  // test lowers at before the body runs: for 100 bytes it starts at 79, and the first position
  // tried is 78.
  for (size_t at = zip.size() - 22 + 1; at-- > 0 && zip.size() - at <= 22 + 65535;)
    if (little(zip, at, 4) == 0x06054b50) {
      eocd = at;
      break;
    }
  if (eocd == std::string::npos) return "the book's archive is damaged";
  const uint64_t count = little(zip, eocd + 10, 2);
  uint64_t at = little(zip, eocd + 16, 4);
  for (uint64_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || little(zip, at, 4) != 0x02014b50) return "the book's archive is damaged";
    const unsigned method = unsigned(little(zip, at + 10, 2));
    // Sizes are taken from the central directory because a local header may hold zeros when they
    // follow the data instead.
    const uint64_t packed = little(zip, at + 20, 4), size = little(zip, at + 24, 4);
    const size_t nameLength = size_t(little(zip, at + 28, 2));
    const size_t extra = size_t(little(zip, at + 30, 2)), comment = size_t(little(zip, at + 32, 2));
    const uint32_t external = uint32_t(little(zip, at + 38, 4));
    const uint64_t local = little(zip, at + 42, 4);
    if (at + 46 + nameLength > zip.size()) return "the book's archive is damaged";
    const std::string name = zip.substr(at + 46, nameLength);
    // Moves to the next directory entry now, so the continue for folders needs no step of its own.
    at += 46 + nameLength + extra + comment;
    if (!safeName(name)) return "the book's archive holds an entry outside its folder: " + name;
    // The upper 16 bits hold the Unix mode, and octal 0120000 is the type of a symbolic link.
    // writeFile would turn such an entry into a plain file holding the link's destination, so the
    // archive is refused.
    if (((external >> 16) & 0170000) == 0120000) return "the book's archive holds a link: " + name;
    const fs::path path = folder / name;
    std::error_code error;
    if (name.back() == '/') {
      fs::create_directories(path, error);
      if (error) return "cannot make the folder " + path.string();
      continue;
    }
    if (local + 30 > zip.size() || little(zip, local, 4) != 0x04034b50) return "the book's archive is damaged";
    // The local header's own name and extra lengths are used, since its extra field may differ in
    // length from the one in the directory.
    const size_t data = size_t(local + 30 + little(zip, local + 26, 2) + little(zip, local + 28, 2));
    if (data > zip.size() || packed > zip.size() - data) return "the book's archive is damaged";
    std::string bytes;
    // Method 0 is stored and 8 is deflate. A stored entry whose two sizes differ falls through to
    // the error, as does any other method.
    if (method == 0 && packed == size)
      bytes = zip.substr(data, packed);
    else if (method != 8 || !inflateRaw(zip, data, packed, size, bytes))
      return "cannot unpack " + name;
    // An archive need not list its folders, so each file's parents are made here.
    fs::create_directories(path.parent_path(), error);
    if (error || !writeFile(path.string(), bytes, 0644)) return "cannot write " + path.string();
  }
  return {};
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // Goes on after the inserted text, so a replacement that contains the searched word is not
  // replaced again and the loop ends.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The "ExitCode" of section "ADRTP" of the exit-code file, or empty when it has none.
std::string exitCodeOf(const std::string& path) {
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    // Without this a file with Windows line ends would give "0" plus a CR, which runProgram would
    // not take for success.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // For "[ADRTP]" the bracket is at 6, so five characters from position 1 are taken. Without a
      // closing bracket the rest of the line is the name.
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos || strcasecmp(section.c_str(), "ADRTP") != 0) continue;
    // Letter case is ignored but spaces are not trimmed, so the key must stand directly before the
    // equals sign.
    if (strcasecmp(line.substr(0, equals).c_str(), "ExitCode") == 0) return line.substr(equals + 1);
  }
  return {};
}


// One reader program from a new private folder; true when it reported exit code 0.
bool runProgram(std::map<uint32_t, std::string>& records, uint32_t program, uint32_t parameters, uint32_t command,
                const std::string& installFolder) {
  const auto code = records.find(program + kFileContent);
  if (code == records.end()) return fail("the package carries no program " + std::to_string(program)), false;
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/tomelo-autorun-XXXXXX";
  // mkdtemp replaces the X letters in place, so the string must be writable. The folder it makes
  // is open to its owner only.
  if (!mkdtemp(pattern.data())) return fail("cannot make a private folder"), false;
  const fs::path folder = pattern;
  const std::string exe = (folder / "program").string(), ini = (folder / "parameters.ini").string();
  const std::string exitFile = (folder / "exitcode.ini").string();
  // operator[] gives an empty string for a record the package lacks, so missing parameters become
  // an empty file.
  if (!writeFile(exe, code->second, 0700) || !writeFile(ini, records[parameters + kFileContent], 0600))
    return fail("cannot write into " + folder.string()), false;
  std::string line = afterCount(records[command]);
  replaceAll(line, "<ADRTP>", exitFile);
  replaceAll(line, "<Custom>", installFolder);
  replaceAll(line, "<Parameters>", ini);
  bool ok = false;
  const pid_t child = fork();
  if (child == 0) {
    // The whole command line goes to the program as one argument, with no shell and no splitting
    // at spaces.
    char* argv[] = {const_cast<char*>(exe.c_str()), line.data(), nullptr};
    execv(exe.c_str(), argv);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // shares in copy with the parent.
    _exit(127);
  }
  int status = 0;
  // Success is read from the exit-code file, not from the process status. A program that could not
  // be started leaves no such file, which gives an empty string and so false.
  if (child > 0 && waitpid(child, &status, 0) == child) ok = exitCodeOf(exitFile) == "0";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok;
}

// Property 203: "<exe>" is this program's folder; the quotes around the book's name are the
// value's own and go.
std::string installFolderOf(const std::string& value, const fs::path& self) {
  std::string folder = value;
  // With the program in /media/cd, the value <exe>/"My Book" becomes /media/cd/"My Book", and then
  // /media/cd/My Book once the quotes go.
  if (folder.rfind("<exe>", 0) == 0) folder = self.parent_path().string() + folder.substr(5);
  const size_t open = folder.find('"');
  // A single quote mark without a partner stays in the text, and main then refuses the folder.
  const size_t close = open == std::string::npos ? open : folder.find('"', open + 1);
  if (close != std::string::npos) folder = folder.substr(0, open) + folder.substr(open + 1, close - open - 1) + folder.substr(close + 1);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  // Asks the system for the running file, since argv[0] may be a bare name found through PATH.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  std::string bytes;
  std::map<uint32_t, std::string> records;
  if (error || !readWholeFile(self.string(), bytes) || !readRecords(bytes, records)) return fail("the package is damaged");
  bytes.clear();
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    // When the option is last and has no value, it falls through to the unknown argument message.
    if (std::strcmp(argv[i], "--install-dir") == 0 && i + 1 < argc) folder = argv[++i];
    else return fail(std::string("unknown argument: ") + argv[i] + " (only --install-dir DIR)");
  }
  // A folder from the command line goes before the one in the package.
  if (folder.empty()) folder = installFolderOf(records[kInstallFolder], self);
  if (folder.empty()) return fail("the package names no install folder");
  // The folder replaces <Custom> in the programs' command lines, where a quote of its own could
  // end a quoted argument early.
  if (folder.find('"') != std::string::npos) return fail("an install folder holding a double quote is refused");
  folder = fs::absolute(folder, error).lexically_normal().string();
  if (error) return fail("the install folder is not valid");
  // lexically_normal keeps a trailing slash, so "/opt/book/" loses it here; the length test spares
  // the root.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  fs::create_directories(folder, error);
  if (error) return fail("cannot make the install folder " + folder);
  const auto archive = records.find(kArchive + kFileContent);
  if (archive == records.end()) return fail("the package carries no book");
  const std::string problem = unzip(archive->second, folder);
  if (!problem.empty()) return fail(problem);
  // The book is in place before either program runs, and the second starts only after the first
  // reported 0.
  if (!runProgram(records, kProgram1, kParameters1, kCommand1, folder)) return fail("the first program did not complete");
  if (!runProgram(records, kProgram2, kParameters2, kCommand2, folder)) return fail("the second program did not complete");
  return 0;
}
