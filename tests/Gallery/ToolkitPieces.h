// The toolkit's pieces of the gallery: the splash screen, a sticky note, the folder picker and the shell "New" items.
#pragma once
#include <string>
#include <vector>

int splashPiece(bool dump);
// "postit close", "postit resize" or both: the note's capabilities.
int postitPiece(const std::vector<std::string>& args, bool dump);
int folderPiece(bool dump);
// One line per item: extension, ProgID, display name, full template path, tab-separated.
int shellNewPiece();
