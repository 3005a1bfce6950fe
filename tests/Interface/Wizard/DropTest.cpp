// Drops and shortcuts on a temporary tree: what the expanded drop keeps, and the URL a dropped path becomes.
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Interface/Wizard/TCreateBookWizard.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Gui/Controls.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Each test gets its own tree of plain files, symbolic links and shortcut files below the
// temporary folder, named after the process. Tests of one process share that name, so the
// destructor has to remove the tree: creating a link whose name exists already would throw in the
// next constructor. The COM initialisation is paired with the one in the destructor.
class Drop : public ::testing::Test {
 protected:
  Drop() {
    CoInitializeEx(nullptr, 0);
    std::filesystem::create_directories(root_ / "folder");
    for (const char* name : {"notes.txt", "book.plx", "Other.PLX"}) std::ofstream(root_ / name) << "x";
    link("notes.txt", "to-notes");
    link("folder", "to-folder");
    link("book.plx", "to-book");
    // A symbolic link may point at a name that does not exist, which gives the broken link and
    // lets the two loop links be made one after the other. Following loop-a leads to loop-b and
    // back without end.
    link("gone.txt", "broken");
    link("loop-b", "loop-a");
    link("loop-a", "loop-b");
    // Only the name is that of a shell shortcut; this is a symbolic link to the folder.
    link("folder", "named.lnk");
    // The shortcut files differ in line ends, CRLF here and LF in the next, and in the case of
    // their extension, and both must be read.
    std::ofstream(root_ / "site.url") << "[InternetShortcut]\r\nURL=http://site.example/start.html\r\n";
    std::ofstream(root_ / "SHOUT.URL") << "[InternetShortcut]\nURL=https://loud.example/\n";
    std::ofstream(root_ / "script.url") << "[InternetShortcut]\nURL=javascript:alert(1)\n";
    std::ofstream(root_ / "folder.desktop")
        << "[Desktop Entry]\nType=Link\nName=Folder\nURL=file://" << (root_ / "folder").string() << "\n";
    std::ofstream(root_ / "book.desktop")
        << "[Desktop Entry]\nType=Link\nName=Book\nURL=file://" << (root_ / "book.plx").string() << "\n";
    std::ofstream(root_ / "web.desktop") << "[Desktop Entry]\nType=Link\nName=Web\nURL=http://web.example/\n";
  }
  ~Drop() override {
    std::filesystem::remove_all(root_);
    CoUninitialize();
  }

  void link(const char* target, const char* name) { std::filesystem::create_symlink(root_ / target, root_ / name); }
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  std::filesystem::path root_ = std::filesystem::temp_directory_path() / ("wizard-drop-" + std::to_string(::getpid()));
};

// The block is a DROPFILES header, then at offset pFiles the names one after another, each ended
// by a zero, with an empty name closing the list. The names are read as narrow characters and
// copied out before the block is unlocked.
std::vector<std::string> namesOf(HGLOBAL block) {
  std::vector<std::string> names;
  const auto* header = static_cast<const DROPFILES*>(GlobalLock(block));
  for (const char* name = reinterpret_cast<const char*>(header) + header->pFiles; *name; name += strlen(name) + 1)
    names.emplace_back(name);
  GlobalUnlock(block);
  return names;
}

TEST_F(Drop, TheExpandedDropLeavesBookFilesOutAndPutsFoldersForLinksToThem) {
  const std::vector<std::string> dropped = {
      at("notes.txt"), at("book.plx"),  at("Other.PLX"), at("to-notes"), at("to-folder"),      at("to-book"),
      at("broken"),    at("loop-a"),    at("named.lnk"), at("site.url"), at("folder.desktop"), at("book.desktop"),
      at("web.desktop"), at("folder")};
  // Order and repeats are kept. Of the fourteen names, book.plx, Other.PLX, to-book and
  // book.desktop go, since they are or lead to book files. The two links and the desktop entry for
  // the folder turn into the folder's own path, so with the folder itself it stands here four
  // times. Links to a plain file, broken links and loops stay as dropped.
  const std::vector<std::string> kept = {at("notes.txt"), at("to-notes"),  at("folder"),      at("broken"),
                                         at("loop-a"),    at("folder"),    at("site.url"),    at("folder"),
                                         at("web.desktop"), at("folder")};
  HGLOBAL drop = tomelo::gui::makeDropFiles(dropped, POINT{12, 34});
  // Not a block of the test's: the call has to replace it with a new one.
  HGLOBAL expanded = reinterpret_cast<HGLOBAL>(1);
  ASSERT_TRUE(TCreateBookWizard::ExpandDroppedDirLink(static_cast<HDROP>(drop), &expanded));
  ASSERT_NE(expanded, nullptr);
  EXPECT_EQ(namesOf(expanded), kept);
  const auto* header = static_cast<const DROPFILES*>(GlobalLock(expanded));
  EXPECT_EQ(header->pFiles, sizeof(DROPFILES));
  EXPECT_EQ(header->pt.x, 12);
  EXPECT_EQ(header->pt.y, 34);
  EXPECT_FALSE(header->fWide);
  GlobalUnlock(expanded);
  // The header, one byte for the empty name at the end, then each name with its own zero: a name
  // of ten characters adds eleven bytes.
  size_t bytes = sizeof(DROPFILES) + 1;
  for (const auto& name : kept) bytes += name.size() + 1;
  EXPECT_EQ(GlobalSize(expanded), bytes) << "sized from the names, not from a fixed length a name";
  // The caller owns the new block, and the dropped one remains the caller's too; it is freed at
  // the end of the test.
  GlobalFree(expanded);

  // Nothing left: an empty list; names longer than a path of the shell are kept whole.
  const std::string longName = at(std::string(400, 'n') + ".txt");
  for (const auto& [files, names] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
           {{at("book.plx"), at("to-book")}, {}}, {{longName}, {longName}}}) {
    HGLOBAL again = tomelo::gui::makeDropFiles(files, POINT{0, 0});
    ASSERT_TRUE(TCreateBookWizard::ExpandDroppedDirLink(static_cast<HDROP>(again), &expanded));
    EXPECT_EQ(namesOf(expanded), names);
    GlobalFree(expanded);
    GlobalFree(again);
  }
  // At this point the variable still holds the block freed last, so the null found below was
  // written by the refused call.
  EXPECT_FALSE(TCreateBookWizard::ExpandDroppedDirLink(nullptr, &expanded));
  EXPECT_EQ(expanded, nullptr);
  GlobalFree(drop);
}

TEST_F(Drop, ADroppedPathBecomesTheUrlOfItsTargetOrItself) {
  // The temporary folder may itself be reached through a link. A followed link gives the real path
  // of its target, while a path that is not followed, or one read from a shortcut's text, keeps
  // the spelling it had.
  const std::string real = std::filesystem::canonical(root_).string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {at("notes.txt"), "file://" + at("notes.txt")},
      {at("to-notes"), "file://" + real + "/notes.txt"},
      {at("named.lnk"), "file://" + real + "/folder"},
      {at("broken"), "file://" + at("broken")},
      {at("loop-a"), "file://" + at("loop-a")},
      {at("site.url"), "http://site.example/start.html"},
      {at("SHOUT.URL"), "https://loud.example/"},
      {at("script.url"), "file://" + at("script.url")},
      {at("web.desktop"), "http://web.example/"},
      {at("folder.desktop"), "file://" + at("folder")},
  };
  for (const auto& [dropped, url] : cases) {
    SCOPED_TRACE(dropped);
    // ResolveLink works in place: the path goes in and the URL comes back in the same string.
    CString path = dropped.c_str();
    TCreateBookWizard::ResolveLink(path);
    EXPECT_EQ(std::string(path), url);
  }
  // On refusal both functions return false and leave the string as it was, so the caller can still
  // use the path.
  CString unread = at("script.url").c_str();
  EXPECT_FALSE(TCreateBookWizard::ResolveURL(unread)) << "a script address is no page";
  EXPECT_EQ(std::string(unread), at("script.url"));
  CString broken = at("broken").c_str();
  EXPECT_FALSE(TCreateBookWizard::ResolveLNK(broken));
  EXPECT_EQ(std::string(broken), at("broken"));
}

}  // namespace
