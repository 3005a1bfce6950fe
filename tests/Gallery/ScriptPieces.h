// The gallery's script pieces: a script file run on a library of the home, and the console on it.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

// A window and its children, one line each (two spaces a depth, class, id, visible or hidden, text).
void dumpTree(HWND hwnd, int depth);
// The folder of the gallery's program, where the modules it hosts are built.
std::string galleryFolder();

// The library of the home (made when there is none, with a bookcase of one shelf), its context, and the
// servers scripts create: open while it lives.
class GalleryLibrary {
 public:
  GalleryLibrary();
  ~GalleryLibrary();
  GalleryLibrary(const GalleryLibrary&) = delete;
  GalleryLibrary& operator=(const GalleryLibrary&) = delete;
  bool ok() const { return ok_; }

 private:
  static void ensureShelf();
  bool ok_ = false;
};

// script FILE: the text through a new engine made by ProgID; with dump every box and the result are printed.
// The exit code is 0 only for S_OK.
int scriptPiece(const std::vector<std::string>& args, bool dump);
// console: the console on the library of the home; with dump its window tree.
int consolePiece(bool dump);
