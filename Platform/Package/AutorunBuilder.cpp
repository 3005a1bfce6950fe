// The package builder's own calls: the project kept as a file of records, the program written from it.
#include "Platform/Package/AutorunBuilder.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Package/PackageFormat.h"

namespace tomelo::package {
namespace {

// The project file: records "<kind> <id> <length>\n<bytes>\n"; kind T a text property,
// N a number property, P a template and its data file joined by a NUL.
struct Project {
  // Keyed by property id, so when a property was set several times the last record read wins.
  std::map<long, std::string> texts;
  std::map<long, long> numbers;
  // Kept in the order they were added, which decides which stub findStub takes.
  std::vector<std::pair<std::string, std::string>> templates;
};

// Setting property 101 to "/tmp/a" appends "T 101 6", a newline, the six bytes and a newline. The
// length lets the bytes hold newlines or a NUL.
bool appendRecord(const char* project, char kind, long id, const std::string& bytes) {
  std::ofstream out(project, std::ios::binary | std::ios::app);
  if (!out) return false;
  out << kind << ' ' << id << ' ' << bytes.size() << '\n';
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out << '\n';
  return bool(out.flush());
}

bool readProject(const char* path, Project& project) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char kind;
  long id;
  size_t size;
  while (in >> kind >> id >> size) {
    // Exactly one newline is taken, so bytes that begin with white space survive. The limit of 1
    // MiB is checked before the buffer is allocated.
    if (in.get() != '\n' || size > (size_t(1) << 20)) return false;
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), std::streamsize(size)) || in.get() != '\n') return false;
    if (kind == 'T') {
      project.texts[id] = bytes;
    } else if (kind == 'N') {
      project.numbers[id] = std::stol(bytes);
    } else if (kind == 'P') {
      const size_t split = bytes.find('\0');
      if (split == std::string::npos) return false;
      project.templates.emplace_back(bytes.substr(0, split), bytes.substr(split + 1));
    } else {
      return false;
    }
  }
  // The loop stops when a field cannot be read; a malformed field with more text after it leaves
  // eof unset, and the project is refused.
  return in.eof();
}


bool isFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}


// Writes byte by byte, so the layout does not depend on the host's byte order. Id 101 becomes 65
// 00 00 00 in hex, followed by eight size bytes: a header of 12 bytes.
void putRecord(std::string& out, uint32_t id, const std::string& bytes) {
  for (int i = 0; i < 4; ++i) out += char((id >> (8 * i)) & 0xFF);
  const uint64_t size = bytes.size();
  for (int i = 0; i < 8; ++i) out += char((size >> (8 * i)) & 0xFF);
  out += bytes;
}

int ownCreateProject(const char* project) {
  if (!project || !*project) return kProjectNotWritten;
  std::ofstream out(project, std::ios::binary | std::ios::trunc);
  return out ? 0 : kProjectNotWritten;
}

int ownAddTemplate(const char* templ, const char* project, const char* data) {
  if (!templ || !data || !isFile(templ) || !isFile(data)) return kTemplateMissing;
  if (!project || !isFile(project)) return kProjectNotRead;
  // The NUL is added as a single char; as a string literal it would end at once and add nothing,
  // and readProject could not split the pair.
  return appendRecord(project, 'P', 0, std::string(templ) + '\0' + data) ? 0 : kProjectNotWritten;
}

int ownSetText(const char* project, long id, const char* text) {
  if (!project || !isFile(project)) return kProjectNotRead;
  return appendRecord(project, 'T', id, text ? text : "") ? 0 : kProjectNotWritten;
}

int ownSetNumber(const char* project, long id, long number) {
  if (!project || !isFile(project)) return kProjectNotRead;
  return appendRecord(project, 'N', id, std::to_string(number)) ? 0 : kProjectNotWritten;
}

// The stub is the template whose data file's first line reads "stub".
bool findStub(const Project& project, std::string& stub) {
  for (const auto& [templ, data] : project.templates) {
    std::string role;
    if (!readWholeFile(data, role)) continue;
    // Cuts at the first CR or LF, so "stub" followed by a Windows line end still matches.
    role = role.substr(0, role.find_first_of("\r\n"));
    if (role == "stub") return readWholeFile(templ, stub);
  }
  return false;
}

int ownBuild(const char* path, long) {
  Project project;
  if (!path || !readProject(path, project)) return kProjectNotRead;
  std::string out;
  if (!findStub(project, out)) return kNoStub;
  const auto target = project.texts.find(kTarget);
  if (target == project.texts.end() || target->second.empty()) return kNoTarget;
  // The stub's length is the offset of the first record; it goes into the trailer.
  const uint64_t start = out.size();
  for (const auto& [id, text] : project.texts) putRecord(out, uint32_t(id), text);
  // The files the archive and program properties name travel inside the package.
  for (const uint32_t id : {kArchive, kProgram1, kParameters1, kProgram2, kParameters2}) {
    const auto named = project.texts.find(id);
    if (named == project.texts.end()) continue;
    std::string bytes;
    // The archive property is a plain path, while the others carry a count, as in "1;/tmp/reader".
    // A property that is not set is skipped, but a named file that cannot be read ends the build.
    if (!readWholeFile(id == kArchive ? named->second : afterCount(named->second), bytes)) return kFileNotRead;
    // Property 8000 (hex 1F40) stores its file under hex 40001F40, beside the text record of 8000.
    putRecord(out, id + kFileContent, bytes);
  }
  // The trailer is this eight-byte offset and the eight-byte magic, together kTrailerSize.
  for (int i = 0; i < 8; ++i) out += char((start >> (8 * i)) & 0xFF);
  out.append(kMagic, sizeof kMagic);
  const std::string written = target->second;
  {
    // The target is opened only once the whole package stands in memory, so earlier failures leave
    // an existing file as it was. The block closes the file before its mode is changed.
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(out.data(), std::streamsize(out.size())) || !file.flush()) return kTargetNotWritten;
  }
  return chmod(written.c_str(), 0755) == 0 ? 0 : kTargetNotWritten;
}

const TAutorunBuilderCalls kOwnCalls = {&ownCreateProject, &ownAddTemplate, &ownSetText, &ownSetNumber, &ownBuild};
// Never null, since setAutorunBuilder turns null into kOwnCalls. Only the pointer is kept, so a
// table put in must outlive its use.
const TAutorunBuilderCalls* current = &kOwnCalls;

}  // namespace

const TAutorunBuilderCalls& autorunBuilder() { return *current; }

void setAutorunBuilder(const TAutorunBuilderCalls* calls) { current = calls ? calls : &kOwnCalls; }

}  // namespace tomelo::package
