// The frame of the benchmarks that load real pages: a fresh home, the engines, the cache, network and DOM servers,
// the packs and the library, and the medians of their runs.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tomelo::test {

// Runs body inside the frame and ends it; body's result, 1 when the frame could not be made. work is the
// frame's folder (the home is below it), removed at the end.
int runPageBench(const char* name, const std::function<int(const std::string& work)>& body);

double medianOf(std::vector<double> values);
double secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace tomelo::test
