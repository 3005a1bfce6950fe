// Real Web pages for the benchmarks: the HTML documentation that Debian packages install, cycled to any count.
#pragma once
#include <string>
#include <vector>

namespace tomelo::test {

// The pages of the packages named in DESIGN.md's table (tools/deps.sh installs them), in a fixed
// order; empty when none is installed.
const std::vector<std::string>& docPages();
// A one-line description of the corpus for a benchmark's log: pages, packages, mean size.
std::string docCorpusSummary();
// The text of the i-th of a corpus of distinct pages: the files in turn, each round after the first
// marked by a comment that makes the page its own.
std::string docPageText(size_t i);
// The i-th page's path in a site of the corpus: its round, its package and its path in the package's folder
// ("c0/valgrind/html/manual.html"), so that relative links stay within the round.
std::string docPagePath(size_t i);
// Writes the first count pages under folder as docPagePath names them; false on a write error.
bool writeDocPages(const std::string& folder, size_t count);
// The folder below work that holds the first count pages, written on the first call; empty on a write error.
std::string docPagesFolder(const std::string& work, size_t count);

}  // namespace tomelo::test
