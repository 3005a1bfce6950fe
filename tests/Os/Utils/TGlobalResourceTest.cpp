// The resource chain: search order, long and empty strings, removal, and the class library's view of the packs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"
#include "Resources/ResourceIds.h"
#include "tests/Os/Utils/PackTestSupport.h"
#include "tests/Os/Utils/packs/UtilsPackIds.h"

namespace {

using tomelo::test::utilsPack;

// Loads a pack for its resources alone: as a data file, none of its code runs. A failed load is
// reported but still returned as null, so the test continues. The handle is the caller's to free,
// since taking a pack out of the chain only hands it back.
HINSTANCE loadPack(const char* stem) {
  HINSTANCE pack = LoadLibraryEx(utilsPack(stem).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(pack, nullptr) << stem;
  return pack;
}

// Besides returning the text, each call checks that the result is nonzero exactly when the text is
// not empty. The callers therefore test the return value without doing so themselves.
std::string chainString(UINT id) {
  CString text;
  int found = TLLoadString(id, text);
  EXPECT_EQ(found != 0, !text.IsEmpty()) << id;
  return std::string(text);
}

// Asks the class library's CString instead of the chain, so that tests can compare the two search
// orders. The result of LoadString is ignored: a string that is not found comes back as "".
std::string libraryString(UINT id) {
  CString text;
  text.LoadString(id);
  return std::string(text);
}

// The chain as the program builds it: the neutral language pack, then the preferred one.
class ChainTest : public testing::Test {
 protected:
  // The order of these two calls fixes the indexes that the tests use: 0 is the neutral pack, 1
  // the English one.
  void SetUp() override {
    neutral = chain.AddLibrary(loadPack("UtilsNeu"));
    english = chain.AddLibrary(loadPack("UtilsEnu"));
  }
  // The chain is the program's: the next test starts from an empty one.
  void TearDown() override {
    while (chain.GetLibraryCount() > 0) chain.RemoveLibrary(0);
  }
  TGlobalResource chain;
  HINSTANCE neutral = nullptr;
  HINSTANCE english = nullptr;
};

// Appends whole groups of ten digits until there are enough, then cuts the surplus: a length of 25
// grows to 30 and is cut back to 25.
std::string repeatDigits(size_t length) {
  std::string text;
  while (text.size() < length) text += "0123456789";
  return text.substr(0, length);
}

}  // namespace

TEST(ResourceChain, EmptyChainFindsNothingButTheApplicationHandle) {
  TGlobalResource chain;
  EXPECT_EQ(chain.GetLibraryCount(), 0);
  // Text and buffer start filled, so the checks show that a failed load empties them and does not
  // merely leave them alone.
  CString text("left over");
  EXPECT_EQ(TLLoadString(IDS_APP_TITLE, text), 0) << "the program's own strings are not in the chain";
  EXPECT_TRUE(text.IsEmpty());
  char buffer[16] = "left over";
  EXPECT_EQ(TLLoadString(IDS_APP_TITLE, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // The two lookups fail differently: a resource handle falls back to the application's, an icon
  // comes back as null.
  EXPECT_EQ(TLFindResourceHandle(MAKEINTRESOURCE(IDH_PLAIN), RT_HTML), AfxGetResourceHandle());
  EXPECT_EQ(TLLoadIcon(IDI_CHAIN), nullptr);
}

TEST_F(ChainTest, StringsComeFromTheFirstPackThatHasThemWhole) {
  // 250 digits and 5 letters make 255 characters, 590 and 10 make 600. The letters occur nowhere
  // else in the text, so a string cut short at its end cannot pass for the whole one.
  const std::string long255 = repeatDigits(250) + "ABCDE";
  const std::string long600 = repeatDigits(590) + "ABCDEFGHIJ";
  struct Case {
    UINT id;
    std::string text;
  } cases[] = {
      {IDS_IN_BOTH, "neutral"},
      {IDS_MISSING_IN_NEUTRAL, "english only"},  // its block is in the neutral pack, the string is not
      {IDS_EMPTY_HERE, "english, not empty"},    // an empty string counts as missing
      {IDS_EMPTY_EVERYWHERE, ""},
      {IDS_NOWHERE, ""},
      {IDS_LONG_255, long255},
      {IDS_LONG_600, long600},
  };
  for (const Case& c : cases) EXPECT_EQ(chainString(c.id), c.text) << c.id;
}

TEST_F(ChainTest, BufferFormCutsToItsCapacity) {
  // Four bytes hold three characters and the terminating zero, so "neutral" becomes "neu" and the
  // result is 3, the number of characters copied.
  char buffer[4] = "xyz";
  EXPECT_EQ(TLLoadString(IDS_IN_BOTH, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "neu");
  EXPECT_EQ(TLLoadString(IDS_IN_BOTH, buffer, 0), 0) << "no room, nothing written";
  EXPECT_STREQ(buffer, "neu");
}

TEST_F(ChainTest, ClassLibrarySearchesTheProgramThenTheLastPackAdded) {
  EXPECT_EQ(libraryString(IDS_APP_TITLE), "Tomelo");
  // The chain gives "neutral" for this same identifier. The class library goes through the packs
  // from the other end, so the last one added wins.
  EXPECT_EQ(libraryString(IDS_IN_BOTH), "english");
  // Found in the neutral pack, which shows that the search goes on past the last pack added.
  EXPECT_EQ(libraryString(IDS_BLOCK_NEIGHBOUR), "neutral neighbour");
}

TEST_F(ChainTest, RemovingALibraryMovesTheLaterOnesUp) {
  ASSERT_EQ(chain.GetLibraryCount(), 2);
  EXPECT_EQ(chain.GetLibraryModule(0), neutral);
  EXPECT_EQ(chain.GetLibraryResource(1), english);
  // Removal returns the handle without freeing the pack. From here on the English pack has index
  // 0, and a loop that removes by index must allow for that.
  EXPECT_EQ(chain.RemoveLibrary(0), neutral);
  ASSERT_EQ(chain.GetLibraryCount(), 1);
  EXPECT_EQ(chain.GetLibraryModule(0), english);
  EXPECT_EQ(chainString(IDS_IN_BOTH), "english");
  EXPECT_EQ(libraryString(IDS_BLOCK_NEIGHBOUR), "") << "the class library forgets the removed pack";
  // The pack leaves the chain before it is freed, so no lookup can reach an unloaded module. The
  // chain is now empty and TearDown has nothing left to remove.
  FreeLibrary(chain.RemoveLibrary(0));
  FreeLibrary(neutral);
  EXPECT_EQ(libraryString(IDS_IN_BOTH), "");
}

TEST_F(ChainTest, ALibraryAddedTwiceStaysKnownUntilItsLastRemoval) {
  // The chain is now neutral, english, neutral. Taking out index 2 before index 1 keeps the lower
  // indexes valid and leaves the first neutral entry alone.
  chain.AddLibrary(neutral);
  chain.RemoveLibrary(2);
  chain.RemoveLibrary(1);
  // One of the two neutral entries is gone. Had its removal made the class library forget the
  // pack, this string would be empty.
  EXPECT_EQ(libraryString(IDS_BLOCK_NEIGHBOUR), "neutral neighbour");
  EXPECT_EQ(chain.GetLibraryModule(0), neutral);
}

TEST_F(ChainTest, ResourcesAndIconsAreFoundAlongTheChain) {
  EXPECT_EQ(TLFindResourceHandle(MAKEINTRESOURCE(IDH_PLAIN), RT_HTML), neutral);
  // The type is part of the key: the same identifier exists as RT_HTML but not as RT_ICON, so the
  // application's handle comes back.
  EXPECT_EQ(TLFindResourceHandle(MAKEINTRESOURCE(IDH_PLAIN), RT_ICON), AfxGetResourceHandle());
  HICON icon = TLLoadIcon(IDI_CHAIN);
  ASSERT_NE(icon, nullptr);
  const auto* picture = tomelo::win32::ResourcePictureOf(icon);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, tomelo::win32::ResourcePicture::Kind::Icon);
}

// The error facility reads its texts with the class library's loading, so a pack in the chain
// gives them; a message whose description alone exists logs that one detail line.
TEST(ResourceChainReports, DescriptionAloneGivesOneDetailLine) {
  std::string log = tomelo::test::makeTempDir("log") + "/Tomelo.log";
  // The child keeps the added pack and the changed log name out of this process, where other tests
  // expect an empty chain.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log.c_str(), 1);
    TErr::setLogFilename("");  // as in a new process: the next record reads the environment
    // The temporary object is gone after this line, yet the report must still find the pack: the
    // chain outlives the objects through which it is reached.
    TGlobalResource().AddLibrary(LoadLibraryEx(utilsPack("UtilsNeu").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    TErr::trace(TErr::D_LOG, TErr::G_WAR, IDM_DESCRIPTION_ONLY, "pack.cpp", 7, "the chain");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(log, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // "the chain" from the trace call has taken the place of the insert in the pack's description.
  EXPECT_NE(text.find("\n\tDES:Only the description, about the chain\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("TIT:"), std::string::npos);
  EXPECT_EQ(text.find("COR:"), std::string::npos);
  // The first and last occurrence are the same, so there is exactly one description line; the
  // check above has shown that there is at least one.
  EXPECT_EQ(text.find("DES:"), text.rfind("DES:"));
}
