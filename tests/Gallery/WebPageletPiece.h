// The gallery's web-browser pagelet piece.
#pragma once
#include <string>
#include <vector>

// web-pagelet [--offline] URL: the library of the home with the program's servers, a book "Showcase" whose page
// shows URL (found or added) and its web-browser pagelet; --offline switches the system offline first. With dump
// it waits at most 30 s for the pagelet's result and prints the window tree, "result <n>" and the page's text;
// the exit code is 0 only for result 0.
int webPageletPiece(const std::vector<std::string>& args, bool dump);
