// Silent AVI clips of 8-bit frames (uncompressed or run-length encoded), decoded for the animation control.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tomelo::gui {

// Every frame decoded in full: width x height palette indices, top row first.
struct AviClip {
  int width = 0;
  int height = 0;
  uint32_t microsecondsPerFrame = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, 256 entries (those the file leaves out are black)
  std::vector<std::vector<uint8_t>> frames;
};

// Reads a RIFF "AVI " file whose first video stream holds 8-bit frames, BI_RGB or BI_RLE8 (each RLE
// frame drawn over the one before it). Every size and offset is checked against its container, frame
// sizes are bounded and runs are clipped to the frame. False, with the reason, for anything else.
bool parseAviClip(const uint8_t* data, size_t size, AviClip* clip, std::string* why);

}  // namespace tomelo::gui
