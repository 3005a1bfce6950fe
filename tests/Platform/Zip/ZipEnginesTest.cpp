// The zip engines: archives made by DZIP32.DLL read by unzip, hostile archives refused by DUNZIP32.DLL before anything is written.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Zip/DynaZip.h"
#include "tests/Platform/Zip/RawZip.h"
#include "tests/support/TestHome.h"

namespace {

namespace fs = std::filesystem;
using tomelo::test::RawEntry;

// These tests load the two zip libraries at run time and call each through its one exported
// function, with a command struct that carries paths, patterns and callbacks. Archives for the
// unzip side mostly come from rawZip, so that they can break the rules; archives from the zip side
// are checked with the system's unzip tool and then extracted again. The structs hold raw pointers
// into the caller's strings, which must therefore live until the call returns. The callbacks get
// their state through a data pointer set beside them. Here a library that does not load is
// reported as a failed check and gives a null function.
template <class Proc>
Proc entry(const char* library, const char* name) {
  void* module = dlopen((tomelo::test::binDir() + "/" + library).c_str(), RTLD_NOW);
  EXPECT_NE(module, nullptr) << dlerror();
  return module ? reinterpret_cast<Proc>(dlsym(module, name)) : nullptr;
}

DUNZIP_PROC dunzip() { return entry<DUNZIP_PROC>("DUNZIP32.DLL", "dunzip"); }
DZIP_PROC dzip() { return entry<DZIP_PROC>("DZIP32.DLL", "dzip"); }

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// as it should.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> treeOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& item : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(item.path(), folder));
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Serves both engines; data is the vector the test put beside the callback.
int percentCollector(LONG_PTR, int percent, void* data) {
  static_cast<std::vector<int>*>(data)->push_back(percent);
  return 0;
}

UNZIPCMDSTRUCT command(int function, const std::string& archive, const std::string* destination) {
  UNZIPCMDSTRUCT c{};
  c.structSize = sizeof c;
  c.function = function;
  // The struct field is a plain char pointer, so constness is cast away. The pointer is stored as
  // it is, so archive must outlive the returned struct.
  c.archivePath = const_cast<char*>(archive.c_str());
  // Static, because the returned struct keeps pointing at it.
  static char all[] = "\"*.*\"";
  c.filePatterns = all;
  if (destination) c.destination = const_cast<char*>(destination->c_str());
  return c;
}

// UNZIP_CHECK writes nothing, so it is run without a destination.
int run(int function, const std::string& archive, const std::string* destination = nullptr) {
  UNZIPCMDSTRUCT c = command(function, archive, destination);
  return dunzip()(&c);
}

struct Hostile {
  const char* what;
  std::vector<RawEntry> entries;
};

std::vector<Hostile> hostileArchives() {
  RawEntry link{"link", "/etc/passwd"};
  // The file type bits mark a symbolic link; the entry's data is then the link's target.
  link.unixMode = 0120777;
  RawEntry encrypted{"secret.txt", "xx"};
  encrypted.flags = 1;
  std::vector<RawEntry> many;
  // The loop includes its end, which gives 100 001 entries, one over the limit. That is also above
  // 65 535, so rawZip adds its ZIP64 records.
  for (int i = 0; i <= 100000; ++i) many.push_back(RawEntry{"f" + std::to_string(i), ""});
  std::vector<RawEntry> bomb;
  // Each entry declares 4 294 967 280 bytes. Four of them would stay 64 bytes under 16 GiB; the
  // fifth takes the sum to about 20 GiB, though the archive itself is tiny.
  for (int i = 0; i < 5; ++i) {
    RawEntry big{"big" + std::to_string(i), "x"};
    big.declaredSize = 0xFFFFFFF0u;
    bomb.push_back(big);
  }
  // The first archive opens with a harmless entry, so an engine that checked names one by one
  // while extracting would already have written ok.txt. The NUL name is given its length, 18,
  // because a plain C string would end after "ok".
  return {
      {"a ../ entry", {{"ok.txt", "fine"}, {"../evil.txt", "evil"}}},
      {"a .. deeper down", {{"a/../../evil.txt", "evil"}}},
      {"a .. between backslashes", {{"a\\..\\..\\evil.txt", "evil"}}},
      {"an absolute name", {{"/tmp/evil.txt", "evil"}}},
      {"a drive name", {{"C:evil.txt", "evil"}}},
      {"an empty name", {{"", "evil"}}},
      {"a NUL in a name", {{std::string("ok\0/../../evil.txt", 18), "evil"}}},
      {"a link", {link}},
      {"an encrypted entry", {encrypted}},
      {"more than 100 000 entries", many},
      {"more declared bytes than 16 GiB or the free space", bomb},
  };
}

TEST(UnzipEngine, RefusesHostileArchivesBeforeWritingAnything) {
  const fs::path root = tomelo::test::makeTempDir("hostile");
  for (const Hostile& hostile : hostileArchives()) {
    SCOPED_TRACE(hostile.what);
    const std::string archive = (root / "a.zip").string();
    tomelo::test::writeFile(archive, tomelo::test::rawZip(hostile.entries));
    // The destination lies one folder below out, so that an entry which climbs one level lands in
    // out, where the tree check sees it.
    const std::string destination = (root / "out" / "in").string();
    fs::create_directories(destination);
    EXPECT_EQ(run(UNZIP_CHECK, archive), DZ_ERR_REFUSED);
    EXPECT_EQ(run(UNZIP_EXTRACT, archive, &destination), DZ_ERR_REFUSED);
    EXPECT_TRUE(fs::is_empty(destination));
    EXPECT_EQ(treeOf(root / "out"), std::vector<std::string>{"in"});
    fs::remove_all(root / "out");
  }
  // A well-formed archive must pass the same two calls, which shows that the refusals above come
  // from the contents.
  const std::string archive = (root / "sane.zip").string();
  tomelo::test::writeFile(archive, tomelo::test::rawZip({{"dir/ok.txt", "fine"}}));
  const std::string destination = (root / "sane").string();
  fs::create_directories(destination);
  EXPECT_EQ(run(UNZIP_CHECK, archive), DZ_OK);
  EXPECT_EQ(run(UNZIP_EXTRACT, archive, &destination), DZ_OK);
  EXPECT_EQ(readAll(root / "sane" / "dir" / "ok.txt"), "fine");
}

TEST(UnzipEngine, DataPastItsDeclaredSizeOrWithAWrongCrcFailsAndLeavesNoFile) {
  const fs::path root = tomelo::test::makeTempDir("data");
  RawEntry longer{"long.txt", "twelve bytes"};
  // Twelve bytes are stored but four are declared, so the data runs on past the promised size.
  longer.declaredSize = 4;
  RawEntry wrongCrc{"crc.txt", "checked"};
  wrongCrc.crc = 0x12345678;
  for (const RawEntry& bad : {longer, wrongCrc}) {
    SCOPED_TRACE(bad.name);
    const std::string archive = (root / "a.zip").string();
    tomelo::test::writeFile(archive, tomelo::test::rawZip({bad}));
    const std::string destination = (root / bad.name).string() + ".d";
    fs::create_directories(destination);
    // The headers look acceptable, so the fault shows only while the data is read; the partly
    // written file must be gone afterwards.
    EXPECT_EQ(run(UNZIP_EXTRACT, archive, &destination), DZ_ERR_DATA);
    EXPECT_TRUE(fs::is_empty(destination));
  }
}

TEST(UnzipEngine, ALinkPlantedInTheDestinationIsNeverFollowed) {
  const fs::path root = tomelo::test::makeTempDir("planted");
  fs::create_directories(root / "outside");
  fs::create_directories(root / "dest");
  // One link stands in for a folder on the way to the file, the next for the file itself.
  fs::create_directory_symlink(root / "outside", root / "dest" / "nc");
  // The target does not exist yet: opening top.txt for writing through the link would create it in
  // outside, and the check below would find it.
  symlink((root / "outside" / "file.txt").c_str(), (root / "dest" / "top.txt").c_str());
  for (const char* name : {"nc/file.txt", "top.txt"}) {
    SCOPED_TRACE(name);
    const std::string archive = (root / "a.zip").string();
    tomelo::test::writeFile(archive, tomelo::test::rawZip({{name, "through the link"}}));
    const std::string destination = (root / "dest").string();
    EXPECT_EQ(run(UNZIP_EXTRACT, archive, &destination), DZ_ERR_WRITE);
    EXPECT_TRUE(fs::is_empty(root / "outside"));
  }
}

// Maps item names to the files that hold their contents, and notes the names in the order the
// engine asked for them.
struct EntryFiles {
  std::map<std::string, std::string> paths;
  std::vector<std::string> asked;
};

int entryFile(DZ_ENTRY_FILE* record, void* data) {
  auto* files = static_cast<EntryFiles*>(data);
  files->asked.push_back(record->itemName);
  // An unknown name leaves the path as the engine passed it, and still returns 0; the engine then
  // has to notice that there is no file.
  auto found = files->paths.find(record->itemName);
  if (found != files->paths.end()) std::strcpy(record->filePath, found->second.c_str());
  return 0;
}

TEST(ZipEngine, StoresEachItemUnderItsNameReadableByUnzipAndExtractedAgain) {
  const fs::path root = tomelo::test::makeTempDir("zip");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\r\n";
  tomelo::test::writeFile((root / "doc.pl").string(), "<PL_FILE/>");
  tomelo::test::writeFile((root / "body").string(), big);
  EntryFiles files;
  files.paths = {{"Trip.plx", (root / "doc.pl").string()}, {"nc/abc123/page.htm", (root / "body").string()}};
  std::string archive = (root / "made.plZ").string();
  // The list uses backslashes, but the callback is asked with forward slashes, so the keys of the
  // map above are written that way.
  std::string items = "\"Trip.plx\" \"nc\\abc123\\page.htm\"";
  std::vector<int> percents;
  ZIPCMDSTRUCT c{};
  c.structSize = sizeof c;
  c.function = ZIP_ADD;
  c.archivePath = archive.data();
  c.itemList = items.data();
  c.compression = 9;
  c.percentCallback = &percentCollector;
  c.percentData = &percents;
  c.entryFileCallback = &entryFile;
  c.entryFileData = &files;
  ASSERT_EQ(dzip()(&c), DZ_OK);
  EXPECT_EQ(files.asked, (std::vector<std::string>{"Trip.plx", "nc/abc123/page.htm"}));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // The numbered lines repeat heavily, so less than a quarter of their size must remain.
  EXPECT_LT(fs::file_size(archive), big.size() / 4) << "compressed";

  EXPECT_EQ(std::system(("unzip -tq '" + archive + "' >/dev/null").c_str()), 0);
  const std::string listing = (root / "listing").string();
  std::system(("unzip -Z1 '" + archive + "' > '" + listing + "'").c_str());
  // The tool lists names in archive order, which must be the order of the item list.
  EXPECT_EQ(readAll(listing), "Trip.plx\nnc/abc123/page.htm\n");

  const std::string destination = (root / "out").string();
  fs::create_directories(destination);
  // The second round meets the files of the first and must replace them without an error.
  for (int round = 0; round < 2; ++round) {
    percents.clear();
    UNZIPCMDSTRUCT u = command(UNZIP_EXTRACT, archive, &destination);
    u.percentCallback = &percentCollector;
    u.percentData = &percents;
    ASSERT_EQ(dunzip()(&u), DZ_OK) << "round " << round << ": existing files are overwritten";
    EXPECT_EQ(percents.back(), 100);
  }
  EXPECT_EQ(readAll(root / "out" / "nc" / "abc123" / "page.htm"), big);
  EXPECT_EQ(readAll(root / "out" / "Trip.plx"), "<PL_FILE/>");
  // Extracted files are readable and writable by their owner alone.
  EXPECT_EQ(fs::status(root / "out" / "Trip.plx").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ZipEngine, AnItemWithoutAReadableFileFailsTheArchive) {
  const fs::path root = tomelo::test::makeTempDir("zipfail");
  EntryFiles files;
  std::string archive = (root / "made.plZ").string();
  std::string items = "\"missing.txt\"";
  ZIPCMDSTRUCT c{};
  c.structSize = sizeof c;
  c.function = ZIP_ADD;
  c.archivePath = archive.data();
  c.itemList = items.data();
  c.entryFileCallback = &entryFile;
  c.entryFileData = &files;
  // The map is empty, so the item gets no file; the whole call fails and no archive may be left
  // behind.
  EXPECT_EQ(dzip()(&c), DZ_ERR_ENTRY_FILE);
  EXPECT_FALSE(fs::exists(archive));
}

// Renames every item whose file name starts with "keep" to nothing (the engine's name stays), the others to "named/<file>".
int renameItem(DZ_ENTRY_FILE* record, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(record->itemName);
  // The path is already filled in with the source file when this callback runs, so the new name
  // can be built from it.
  const std::string file = fs::path(record->filePath).filename().string();
  if (file.rfind("keep", 0) == 0) return 0;
  // Written with a backslash; the listing later shows it as named/page.
  std::snprintf(record->itemName, sizeof record->itemName, "named\\%s", file.c_str());
  return 0;
}

TEST(ZipEngine, AFolderTreeAndThenLocalFilesUnderTheNamesTheCallbackGives) {
  const fs::path root = tomelo::test::makeTempDir("zipfolder");
  // The empty folder checks that folders get entries of their own, even with nothing inside.
  fs::create_directories(root / "tree" / "sub" / "empty");
  tomelo::test::writeFile((root / "tree" / "top.txt").string(), "top");
  tomelo::test::writeFile((root / "tree" / "sub" / "deep.txt").string(), "deep");
  fs::create_symlink("/etc/passwd", root / "tree" / "link");
  const std::string archive = (root / "book.zip").string();
  // The pattern *.* also has to match names without a dot, such as sub.
  std::string items = "\"" + (root / "tree").string() + "/*.*\"";
  ZIPCMDSTRUCT c{};
  c.structSize = sizeof c;
  c.function = ZIP_FOLDER;
  c.archivePath = const_cast<char*>(archive.c_str());
  c.itemList = items.data();
  c.compression = 9;
  ASSERT_EQ(dzip()(&c), DZ_OK);
  const std::string listing = (root / "listing").string();
  std::system(("unzip -Z1 '" + archive + "' | sort > '" + listing + "'").c_str());
  EXPECT_EQ(readAll(listing), "sub/\nsub/deep.txt\nsub/empty/\ntop.txt\n") << "relative names, no link followed";

  tomelo::test::writeFile((root / "page").string(), "page");
  tomelo::test::writeFile((root / "keep.gif").string(), "gif");
  std::vector<std::string> asked;
  std::string files = "\"" + (root / "page").string() + "\" \"" + (root / "keep.gif").string() + "\"";
  // No entry file callback is set here, so the items in the list are themselves the paths to read.
  ZIPCMDSTRUCT add{};
  add.structSize = sizeof add;
  add.function = ZIP_ADD;
  add.archivePath = const_cast<char*>(archive.c_str());
  add.itemList = files.data();
  add.nameCallback = &renameItem;
  add.nameData = &asked;
  ASSERT_EQ(dzip()(&add), DZ_OK);
  // Drops the leading slash: /a/page would be stored as a/page.
  const std::string plain = (root / "page").string().substr(1), kept = (root / "keep.gif").string().substr(1);
  EXPECT_EQ(asked, (std::vector<std::string>{plain, kept})) << "the engine's own names: no leading separator";
  std::system(("unzip -Z1 '" + archive + "' | sort > '" + listing + "'").c_str());
  std::vector<std::string> expected{kept, "named/page", "sub/", "sub/deep.txt", "sub/empty/", "top.txt"}, got;
  std::stringstream lines(readAll(listing));
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Sorted again here because the shell's sort follows the locale and may order names differently.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << "added to the archive that was there";

  std::string missing = "\"" + (root / "gone").string() + "\"";
  // The struct is used again with just its list changed, so the archive and the callbacks stay as
  // they were.
  add.itemList = missing.data();
  EXPECT_EQ(dzip()(&add), DZ_ERR_ENTRY_FILE);
  std::string none = "\"" + (root / "nothing").string() + "/*.*\"";
  c.itemList = none.data();
  // A folder that does not exist gives the same error as a missing file.
  EXPECT_EQ(dzip()(&c), DZ_ERR_ENTRY_FILE);
}

}  // namespace
