// The driver of a fuzz target built with g++: replays files and folders of inputs, or mutates them for a bounded time.
//
//   fuzz_<target> PATH...                          every file once, in this process (what ctest runs)
//   fuzz_<target> --mutate SECONDS [--seed N] [--crashes DIR] PATH...
//                                                  random mutations of the inputs, each run in a child
//                                                  process; an input whose child dies by a signal, exits
//                                                  abnormally or runs past 10 s is kept in DIR
//
// Built with libFuzzer or AFL++ instead, the target's LLVMFuzzerTestOneInput is all that is used.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/TestHome.h"

namespace {

using Input = std::vector<uint8_t>;

Input readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> inputsOf(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> files;
  for (const std::string& p : paths) {
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p)) {
      files.emplace_back(p);
    } else {
      std::fprintf(stderr, "no such input: %s\n", p.c_str());
      std::exit(2);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One random change: bits flipped, bytes set to edge values, a 16- or 32-bit field set to
// an edge value, a stretch repeated or cut, or bytes of another input spliced in.
void mutate(Input& data, const std::vector<Input>& corpus, std::mt19937_64& random) {
  static const uint32_t kEdges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                                    0xFFFFFFFFu, 4096, 4095, 24, 2048};
  auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
  if (data.empty()) data.assign(1, 0);
  int changes = 1 + int(random() % 4);
  for (int c = 0; c < changes; ++c) {
    size_t at = pick(data.size());
    switch (random() % 6) {
      case 0:
        data[at] ^= uint8_t(1u << (random() % 8));
        break;
      case 1:
        data[at] = uint8_t(kEdges[pick(std::size(kEdges))]);
        break;
      case 2: {
        uint32_t v = kEdges[pick(std::size(kEdges))] + uint32_t(int(random() % 5) - 2);
        size_t width = random() % 2 ? 4 : 2;
        if (at + width <= data.size()) std::memcpy(&data[at], &v, width);
        break;
      }
      case 3: {
        size_t len = std::min(data.size() - at, size_t(1 + random() % 64));
        Input piece(data.begin() + long(at), data.begin() + long(at + len));
        data.insert(data.begin() + long(pick(data.size())), piece.begin(), piece.end());
        break;
      }
      case 4: {
        size_t len = std::min(data.size() - at, size_t(1 + random() % 64));
        if (data.size() > len) data.erase(data.begin() + long(at), data.begin() + long(at + len));
        break;
      }
      default: {
        const Input& other = corpus[pick(corpus.size())];
        if (other.empty()) break;
        size_t from = pick(other.size());
        size_t len = std::min(other.size() - from, size_t(1 + random() % 256));
        for (size_t k = 0; k < len && at + k < data.size(); ++k) data[at + k] = other[from + k];
        break;
      }
    }
  }
}

int replay(const std::vector<std::string>& paths) {
  size_t n = 0;
  for (const auto& file : inputsOf(paths)) {
    Input data = readFile(file);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    ++n;
  }
  std::printf("%zu inputs replayed\n", n);
  return n ? 0 : 1;
}

int campaign(const std::vector<std::string>& paths, int seconds, uint64_t seed, const std::string& crashes) {
  std::vector<Input> corpus;
  for (const auto& file : inputsOf(paths)) corpus.push_back(readFile(file));
  if (corpus.empty()) corpus.emplace_back();
  std::mt19937_64 random(seed);
  std::filesystem::create_directories(crashes);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  unsigned long runs = 0, found = 0;
  while (std::chrono::steady_clock::now() < end) {
    Input data = corpus[size_t(random() % corpus.size())];
    mutate(data, corpus, random);
    ++runs;
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      alarm(10);
      LLVMFuzzerTestOneInput(data.data(), data.size());
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    ++found;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%lu-%lu", WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "hang" : "crash",
                  static_cast<unsigned long>(seed), runs);
    std::ofstream(std::filesystem::path(crashes) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), long(data.size()));
    std::printf("finding %s (%s %d)\n", name, WIFSIGNALED(status) ? "signal" : "exit",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  std::printf("%lu runs, %lu findings kept in %s\n", runs, found, crashes.c_str());
  return found ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int seconds = -1;
  uint64_t seed = 1;
  std::string crashes = "fuzz-findings";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mutate" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--crashes" && i + 1 < argc)
      crashes = argv[++i];
    else if (a.rfind("--", 0) == 0)
      continue;  // a target's own option, read by its LLVMFuzzerInitialize
    else
      paths.push_back(a);
  }
  if (seconds >= 0) return campaign(paths, seconds, seed, crashes);
  return replay(paths);
}
