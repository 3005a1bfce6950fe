// The gallery's printing pieces: the page setup dialog, and one print job of files.
#pragma once
#include <string>
#include <vector>

// page-setup: the dialog on the home's library; with dump its tree, then cancelled.
int pageSetupPiece(bool dump);
// print FILE...: one job printing a chapter of the home's library with a page per file, titled by its name without
// extension, through the test pagelet's browser; the PDFs written are listed. The exit code is 0 when it printed.
int printPiece(const std::vector<std::string>& args, bool dump);
