// The benchmarks' run: five repetitions in random order unless the command line says otherwise, so that a program
// and its peer share the machine's load alike.
#pragma once
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tomelo::test {

inline void runRepeatedBenchmarks(int argc, char** argv) {
  std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args{argv[0], repetitions.data(), interleaving.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

}  // namespace tomelo::test
