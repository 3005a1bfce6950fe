// The MIME filters against their bare converters in the same run: the RTF fixture through the document filter
// (the first conversion of the process, then later ones) beside the office suite's own command, and a 2 MB bitmap
// through the picture filter beside GraphicsMagick's command.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Net/Fetch/UrlReader.h"
#include "Net/Protocol/NetLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Net/ThreadHop.h"

namespace fs = std::filesystem;

namespace {

std::string gRoot, gRtf, gBmp;

// One binding of the file through the session, its data read to the end; false unless the filter's type came.
bool bindFile(const std::string& path, const char* expected) {
  tomelo::fetch::UrlRead read = tomelo::fetch::readUrl("file://" + path, 120000);
  return read.result == S_OK && read.mime == expected && !read.body.empty();
}

void BM_RtfThroughTheDocumentFilter(benchmark::State& state) {
  for (auto _ : state)
    if (!bindFile(gRtf, "text/html")) state.SkipWithError("the document filter did not convert");
}
// The first conversion of the process starts the kit and makes the converter's profile.
BENCHMARK(BM_RtfThroughTheDocumentFilter)->Name("RtfThroughTheDocumentFilter/first")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfThroughTheDocumentFilter)->Name("RtfThroughTheDocumentFilter/later")->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BareOfficeConverter(benchmark::State& state) {
  std::string out = gRoot + "/bare";
  std::string command = "soffice --headless --norestore -env:UserInstallation=file://" + gRoot +
                        "/bare-profile --convert-to html --outdir '" + out + "' '" + gRtf + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("soffice failed");
}
BENCHMARK(BM_BareOfficeConverter)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BmpThroughThePictureFilter(benchmark::State& state) {
  for (auto _ : state)
    if (!bindFile(gBmp, "image/gif")) state.SkipWithError("the picture filter did not convert");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(gBmp)));
}
BENCHMARK(BM_BmpThroughThePictureFilter)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BareGraphicsMagick(benchmark::State& state) {
  std::string command = "gm convert 'BMP:" + gBmp + "' 'GIF:" + gRoot + "/bare.gif'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("gm failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(gBmp)));
}
BENCHMARK(BM_BareGraphicsMagick)->Iterations(5)->Unit(benchmark::kMillisecond);

// Everything goes below a fresh temporary folder, never the user's own.
void isolate() {
  char pattern[] = "/tmp/tomelo-bench-XXXXXX";
  gRoot = mkdtemp(pattern);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TOMELO_HOME"}) {
    std::string dir = gRoot + "/" + name;
    fs::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  setenv("TOMELO_HEADLESS", "1", 1);
  std::string bin = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
}

// A 2 MB bitmap of 1024 x 683 pixels, 24 bits, with a pattern that does not pack to nothing.
void makeBitmap(const std::string& path) {
  const int w = 1024, h = 683, row = w * 3;
  std::string data(size_t(row) * h, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char* p = &data[size_t(y) * row + size_t(x) * 3];
      p[0] = char(x * 7 + y);
      p[1] = char(y * 3);
      p[2] = char((x ^ y) & 0xFF);
    }
  std::string header(54, '\0');
  auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) header[at + i] = char(v >> (8 * i)); };
  header[0] = 'B';
  header[1] = 'M';
  put(2, uint32_t(54 + data.size()));
  put(10, 54);
  put(14, 40);
  put(18, w);
  put(22, h);
  header[26] = 1;
  header[28] = 24;
  put(34, uint32_t(data.size()));
  std::ofstream(path, std::ios::binary) << header << data;
}

}  // namespace

int main(int argc, char** argv) {
  isolate();
  fs::path source = fs::path(TOMELO_SOURCE_DIR) / "tests/Net/MimeFilter/fixtures/two.rtf";
  gRtf = gRoot + "/two.rtf";
  fs::copy_file(source, gRtf);
  gBmp = gRoot + "/big.bmp";
  makeBitmap(gBmp);
  CoInitialize(nullptr);
  std::string bin = std::getenv("TOMELO_PROGRAM_DIR");
  for (const char* server : {"TLCache.so", "TLNet.so", "TLPFilter.so"})
    tomelo::com::registerServerModule(bin + "/" + server, true);
  CComPtr<INetworkInit> network;
  network.CoCreateInstance(CLSID_TNetworkInit);
  if (network) network->Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (network) network->Uninit();
  network.Release();
  CoUninitialize();
  fs::remove_all(gRoot);
  return 0;
}
