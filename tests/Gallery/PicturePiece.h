// The gallery's picture piece.
#pragma once
#include <string>
#include <vector>

// picture FILE: the picture window 100 x 50 with a red border, the picture scaled to fit and centred; with dump
// the window tree and "viewer <width> <height> control <left> <top> <width> <height>".
int picturePiece(const std::vector<std::string>& args, bool dump);
