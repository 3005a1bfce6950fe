// The gallery's branding piece.
#pragma once
#include <string>
#include <vector>

// branding-viewer [--banners]: the branding viewer, 300 x 150 in a window, with its defaults (the partner's
// logo) or three rotating banners; with dump the window tree, the picture shown with its height
// and "image <width> <height> at <left> <top>" as the page lays it out.
int brandingViewerPiece(const std::vector<std::string>& args, bool dump);
