// The wizards' frame in the gallery: a sheet of test pages ending on the progress page.
#pragma once
#include <string>
#include <vector>

// wizard-frame [kind]: welcome, two plain pages, completion and progress, whose worker reports every kind of the
// progress protocol; with dump each page's tree as it is shown, then every message the progress page received.
int wizardFramePiece(const std::vector<std::string>& args, bool dump);
