// The entry points every fuzz target defines, in the form libFuzzer and AFL++'s drivers call.
#pragma once
#include <cstddef>
#include <cstdint>

// Runs one input; refusals are the target's to catch. Anything that escapes, or a signal, is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Once before the first input; a target without set-up leaves it out.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
