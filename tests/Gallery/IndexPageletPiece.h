// The gallery's index pagelet piece.
#pragma once
#include <string>
#include <vector>

// index-pagelet [--query TEXT] [--whole-word]: the library of the home with the program's servers, the book
// "Search Showcase" (made once: "Red car", "Scar car", "Plain" with the annotation "a red car here", "Cars" at
// uncached addresses, "Text page" and "Other" with cached texts) and the index pagelet of its index chapter; with
// --query the query is typed, the whole-word box set as asked and the search started. With dump, after the search,
// it prints the window tree, "found <title>" for each page of the index and "unsearchable <n>".
int indexPageletPiece(const std::vector<std::string>& args, bool dump);
