// The benchmarks' real-page corpus, read from the packages' documentation folders.
#include "tests/support/DocCorpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tomelo::test {

namespace {

namespace fs = std::filesystem;

// Manuals and API references of six packages, 20 to 270 KB a page.
constexpr const char* kPackages[] = {"graphicsmagick", "valgrind", "libxslt1-dev", "libgsf-1-dev", "nodejs",
                                     "libgraphicsmagick1-dev"};
// Both bounds are inclusive: 4,096 to 524,288 bytes.
constexpr uintmax_t kSmallest = 4 * 1024, kLargest = 512 * 1024;

// A file that cannot be opened reads as an empty string, without an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The folders are scanned on the first call only. The other functions index this one list, so a
// number means the same page in each of them.
const std::vector<std::string>& docPages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> found;
    for (const char* package : kPackages) {
      const fs::path folder = fs::path("/usr/share/doc") / package;
      std::error_code error;
      if (!fs::is_directory(folder, error)) continue;
      // A failed step ends the walk of this package but keeps the pages already found.
      for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".html") continue;
        // On failure the size comes back as the largest uintmax_t, which the upper bound below
        // turns away.
        const uintmax_t size = it->file_size(error);
        if (size >= kSmallest && size <= kLargest) found.push_back(it->path().string());
      }
    }
    // Directory order is unspecified; sorting keeps page i the same from run to run over the same
    // installed files.
    std::sort(found.begin(), found.end());
    return found;
  }();
  return pages;
}

std::string docCorpusSummary() {
  const auto& pages = docPages();
  uintmax_t bytes = 0;
  for (const std::string& page : pages) bytes += fs::file_size(page);
  std::ostringstream text;
  // Whole-number division: 3 pages of 300,000 bytes together give 97 KB. The empty case is split
  // off to avoid dividing by zero.
  text << pages.size() << " pages of package documentation, " << (pages.empty() ? 0 : bytes / pages.size() / 1024)
       << " KB a page on average";
  return text.str();
}

// With 100 files, page 250 is file 50 with "copy 2" appended; pages 0 to 99 are unmarked.
std::string docPageText(size_t i) {
  const auto& pages = docPages();
  if (pages.empty()) return {};
  std::string text = readFile(pages[i % pages.size()]);
  if (i >= pages.size()) text += "\n<!-- copy " + std::to_string(i / pages.size()) + " -->\n";
  return text;
}

// Uses the same remainder and quotient as docPageText, so path and text agree: with 100 files,
// page 250 lies under "c2/".
std::string docPagePath(size_t i) {
  const auto& pages = docPages();
  if (pages.empty()) return {};
  const std::string& path = pages[i % pages.size()];
  return "c" + std::to_string(i / pages.size()) + "/" + fs::path(path).lexically_relative("/usr/share/doc").string();
}

bool writeDocPages(const std::string& folder, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const fs::path path = fs::path(folder) / docPagePath(i);
    std::error_code error;
    // The error is not looked at here: a missing folder makes the open below fail, and that
    // returns false.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out << docPageText(i);
    if (!out) return false;
  }
  return true;
}

// The count is part of the folder's name, so sets of different sizes stay apart, and a folder that
// exists is used without writing again.
std::string docPagesFolder(const std::string& work, size_t count) {
  const std::string folder = work + "/pages-" + std::to_string(count);
  if (!fs::exists(folder) && !writeDocPages(folder, count)) return {};
  return folder;
}

}  // namespace tomelo::test
