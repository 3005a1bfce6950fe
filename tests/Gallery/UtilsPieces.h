// The gallery's pieces of the main window's small dialogs and of the folder import.
#pragma once
#include <string>
#include <vector>

// remove-choice, page-url, password <style>, new-document: the dialog on the library of the home; with
// dump its window tree, then cancelled.
int removeChoicePiece(bool dump);
int pageUrlPiece(bool dump);
int passwordPiece(const std::vector<std::string>& args, bool dump);
int newDocumentPiece(bool dump);
// browse-dir <path> [depth]: the path imported into a new book of the home's library, and the book's
// tree printed one entry a line (two spaces per depth, chapter or page, the title quoted, a page's
// address). Exit code 0 unless the import failed.
int browseDirPiece(const std::vector<std::string>& args);
