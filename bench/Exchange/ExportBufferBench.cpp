// A 20 MB book document appended line by line: TExportBuffer against std::string appends of the same lines.
#include <benchmark/benchmark.h>

#include <string>

#include "Data/Exchange/Export/TExportBuffer.h"

namespace {

constexpr size_t kDocumentBytes = size_t(20) << 20;
// Both loops append this same value, so they differ only in how the text is gathered.
const CString kValue("[STRING;[QXV0aG9yIFByb3BlcnRpZXMAQXV0aG9yIFByb3BlcnRpZXMAQXV0aG9yIFBy=]]");

void BM_ExportBuffer(benchmark::State& state) {
  for (auto _ : state) {
    TExportBuffer buffer;
    size_t written = 0;
    while (written < kDocumentBytes) {
      buffer.appendLine(kValue, 2);
      // The 10 stands for the 8 spaces and the two-byte line end that BM_StdString appends, so
      // both loops stop after the same number of lines.
      written += size_t(kValue.GetLength()) + 10;
    }
    benchmark::DoNotOptimize(buffer.getCapacity());
  }
  // The last line may run past kDocumentBytes by less than its own length, which the rate leaves
  // out.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDocumentBytes));
}

void BM_StdString(benchmark::State& state) {
  const std::string value(kValue);
  for (auto _ : state) {
    // Made anew in each iteration and without reserve(), so the cost of growing is timed too.
    std::string text;
    size_t written = 0;
    while (written < kDocumentBytes) {
      text.append(8, ' ');
      text += value;
      text += "\r\n";
      written += value.size() + 10;
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDocumentBytes));
}

BENCHMARK(BM_ExportBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
