// The gallery's pagelet container piece.
#pragma once
#include <string>
#include <vector>

// pagelet-container [ProgID]: a container on a page of a temporary library, hosting the test pagelet or the
// pagelet of that ProgID; with dump the window tree and the boxes shown. A ProgID that is not registered
// leaves the container without pagelet; the run still ends with 0.
int pageletContainerPiece(const std::vector<std::string>& args, bool dump);
