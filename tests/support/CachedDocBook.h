// A book of captured pages for the benchmarks: the corpus's first pages, each page's body a version in the
// network cache under an address of a site of the benchmark's own.
#pragma once
#include <string>

class TBookModel;

namespace tomelo::test {

// A new book (one reference, the caller's) named name whose summary holds count pages, the i-th showing
// site + docPagePath(i), whose body the cache holds; null when the cache or a model could not be had.
TBookModel* cachedDocBook(const std::string& name, const std::string& site, int count);

}  // namespace tomelo::test
