// The program's document type made known to the desktop: its desktop entry as the default application of the type.
#pragma once
#include <string>

namespace tomelo::shell {

// The book archives' type in the desktop's MIME database, and the program's desktop entry, as installed.
inline constexpr const char* kBookMimeType = "application/x-tomelo-book";
inline constexpr const char* kDesktopEntry = "tomelo.desktop";

// Makes the desktop entry (found in the data folders: XDG_DATA_HOME, then XDG_DATA_DIRS) the user's default
// application for the type, in the user's mimeapps.list. False when the entry is not installed or the
// list cannot be written.
bool SetDesktopDefault(const std::string& mimeType, const std::string& desktopEntry);
// Takes the user's associations of the type back when the entry is its default now; another default the
// user chose stays. True when the entry is not (or no longer) the default.
bool ClearDesktopDefault(const std::string& mimeType, const std::string& desktopEntry);

}  // namespace tomelo::shell
