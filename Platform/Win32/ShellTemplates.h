// The desktop's document templates published as the shell "New" keys of the registry, for the program's own registry only.
#pragma once
#include <string>

namespace tomelo::shell {

// Writes the "Templates" value of the user's Shell Folders key and, for each file of that folder with an
// extension: the extension's ProgID where it has none (the desktop's default application for the file's type,
// by its desktop-file name without ".desktop", else "<ext>file"), HKCR\<ext>\<ProgID>\ShellNew "FileName" =
// the file's path, HKCR\<ProgID> = the application's name (else the file's name without extension) and its
// DefaultIcon = the application's PNG or ICO theme icon, else `genericIcon`. A key another writer made is left
// as it is; the desktop's own settings are only read.
void PublishTemplates(const std::string& genericIcon);

}  // namespace tomelo::shell
