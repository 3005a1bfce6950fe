// The shell "New" helper's tables, taking a default class over and giving it back, and the give-back at TLCommon's stop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TRegKey.h"
#include "tests/support/TestHome.h"

using Helper = TExtensionToShellNewHelper;

namespace {

const char kClasses[] = "SOFTWARE\\Classes\\";

void setText(const std::string& path, const char* name, const char* value) {
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (kClasses + path).c_str()), ERROR_SUCCESS);
  ASSERT_EQ(key.SetValue(value, name), ERROR_SUCCESS);
}

// The named value of an extension's key, "<none>" when it is missing.
std::string valueOf(const std::string& extension, const char* name = nullptr) {
  TRegKey key;
  CString text;
  if (key.Open(HKEY_LOCAL_MACHINE, (kClasses + extension).c_str(), KEY_READ) != ERROR_SUCCESS ||
      key.QueryValue(text, name) != ERROR_SUCCESS)
    return "<none>";
  return std::string(text);
}

std::vector<std::string> takenOver() {
  std::vector<std::string> out;
  for (POSITION p = Helper::s_pTakenOverExtensions->GetHeadPosition(); p;)
    out.push_back(std::string(Helper::s_pTakenOverExtensions->GetNext(p)));
  return out;
}

// The log of the test, in which the helper's warnings are written.
class ShellNew : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log_.c_str(), 1);
    TLCommonStart();
    setText(".txt", nullptr, "txtfile");
    setText(".log", nullptr, "logfile");
  }
  void TearDown() override { TLCommonStop(); }

  std::string logText() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string log_ = tomelo::test::makeTempDir("log") + "/Tomelo.log";
  Helper helper_;
};

// Counts its destructions, to show the items are deleted exactly once.
struct CountedItem : CShellNewItem {
  explicit CountedItem(int& deleted) : deleted_(deleted) {}
  ~CountedItem() override { ++deleted_; }
  int& deleted_;
};

}  // namespace

TEST_F(ShellNew, TakingOverAndGivingBack) {
  EXPECT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ".txt", nullptr));
  EXPECT_EQ(valueOf(".txt"), "TomeloPad.Document");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "txtfile");
  EXPECT_FALSE(helper_.SwapDefaultClass(Helper::kTakeOver, ".txt", nullptr));  // the program's already
  setText(".mine", nullptr, "tomelopad.DOCUMENT");
  EXPECT_FALSE(helper_.SwapDefaultClass(Helper::kTakeOver, ".mine", nullptr));  // compared without case
  EXPECT_EQ(valueOf(".mine", "Tomelo Swap"), "<none>");
  EXPECT_FALSE(helper_.SwapDefaultClass(Helper::kTakeOver, ".nokey", nullptr));
  EXPECT_FALSE(helper_.SwapDefaultClass(2, ".txt", nullptr));
  EXPECT_EQ(takenOver(), std::vector<std::string>{".txt"});

  EXPECT_TRUE(helper_.SwapDefaultClass(Helper::kGiveBack, ".txt", Helper::s_pTakenOverExtensions->GetTailPosition()));
  EXPECT_EQ(valueOf(".txt"), "txtfile");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "<none>");
  EXPECT_TRUE(takenOver().empty());
  EXPECT_NE(logText().find("Unable to open RegKey (.nokey)"), std::string::npos);
}

TEST_F(ShellNew, StopGivesBackTheLastTakenFirstAndToleratesAMissingSwapValue) {
  setText(".htm", nullptr, "htmlfile");
  for (const char* ext : {".txt", ".log", ".htm"}) ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ext, nullptr));
  // Someone else deletes two of the saved classes during the run.
  for (const char* ext : {".txt", ".log"}) {
    TRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, (std::string(kClasses) + ext).c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue("Tomelo Swap"), ERROR_SUCCESS);
  }
  TLCommonStop();
  EXPECT_EQ(valueOf(".htm"), "htmlfile");
  EXPECT_EQ(valueOf(".htm", "Tomelo Swap"), "<none>");
  EXPECT_EQ(valueOf(".txt"), "TomeloPad.Document");  // nothing to give back
  EXPECT_EQ(valueOf(".log"), "TomeloPad.Document");
  std::string log = logText();
  size_t logWarning = log.find("Unable to QueryValue (.log)/(Default)");
  size_t txtWarning = log.find("Unable to QueryValue (.txt)/(Default)");
  ASSERT_NE(logWarning, std::string::npos);
  ASSERT_NE(txtWarning, std::string::npos);
  EXPECT_LT(logWarning, txtWarning);  // taken over second, given back first
  EXPECT_EQ(Helper::s_pTakenOverExtensions, nullptr);
  TLCommonStart();
}

TEST_F(ShellNew, StopLeavesAloneWhatWasNotTakenOverOrAlreadyGivenBack) {
  ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ".txt", nullptr));
  ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kGiveBack, ".txt", Helper::s_pTakenOverExtensions->GetTailPosition()));
  setText(".txt", "Tomelo Swap", "left by someone");  // would be given back if the stop touched it
  setText(".old", nullptr, "TomeloPad.Document");
  setText(".old", "Tomelo Swap", "oldfile");  // left by an earlier run that did not stop
  TLCommonStop();
  EXPECT_EQ(valueOf(".txt"), "txtfile");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "left by someone");
  EXPECT_EQ(valueOf(".old"), "TomeloPad.Document");
  EXPECT_EQ(logText().find("Unable"), std::string::npos);
  TLCommonStart();
}

TEST_F(ShellNew, ItemsAreDeletedOnceAtStop) {
  int deleted = 0;
  Helper::s_pMapExtToShellNew->put(".a", new CountedItem(deleted));
  Helper::s_pMapExtToShellNew->put(".b", new CountedItem(deleted));
  Helper::s_pMapExtToShellNew->put(".c", nullptr);
  CShellNewItem* a = helper_.GetItem(".A");
  EXPECT_NE(a, nullptr);
  TLCommonStop();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Helper::s_pMapExtToShellNew, nullptr);
  EXPECT_EQ(helper_.GetItem(".a"), nullptr);
  TLCommonStart();
  EXPECT_EQ(deleted, 2);
}

TEST_F(ShellNew, ExaminingExtensions) {
  setText(".txt\\ShellNew", "NullFile", "");
  setText(".log", "Tomelo Swap", "logfile");  // left by an earlier run
  setText(".log", nullptr, "TomeloPad.Document");
  setText("docfile", nullptr, "A document");
  setText("docfile\\ShellNew", "FileName", "template.doc");
  setText(".doc", nullptr, "docfile");
  setText(".none", nullptr, "nonefile");
  CStringArray extensions;
  for (const char* ext : {".TXT", ".log", ".doc", ".none", ".txt"}) extensions.Add(ext);
  helper_.FillMapExtToShellNew(extensions);

  EXPECT_EQ(valueOf(".log"), "logfile");
  EXPECT_EQ(valueOf(".log", "Tomelo Swap"), "<none>");
  CShellNewItem* txt = helper_.GetItem(".txt");
  ASSERT_NE(txt, nullptr);
  EXPECT_STREQ(txt->m_szKind, "NullFile");
  CShellNewItem* doc = helper_.GetItem(".doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->m_szClass, "docfile");
  EXPECT_STREQ(doc->m_szDescription, "A document");
  EXPECT_STREQ(doc->m_szValue, "template.doc");
  EXPECT_EQ(helper_.GetItem(".none"), nullptr);
  EXPECT_EQ(helper_.GetItem(".log"), nullptr);
  EXPECT_EQ(Helper::s_pExaminedExtensions->GetCount(), 4);
  TPtrIterator* items = helper_.CreateItemIterator();
  int count = 0;
  while (items->hasMoreElements()) count += items->nextElement() != nullptr;
  delete items;
  EXPECT_EQ(count, 2);

  // Examined once: a template added later is not seen.
  setText(".none\\ShellNew", "Data", "x");
  helper_.FillMapExtToShellNew(extensions);
  EXPECT_EQ(helper_.GetItem(".none"), nullptr);
}

TEST_F(ShellNew, InitExaminesWhatTheBrowserShowsAndTheFilterConverts) {
  const char kHtml[] = "MIME\\DataBase\\Content Type\\text/html";
  setText(kHtml, "CLSID", "{25336920-03F9-11CF-8FD0-00AA00686F13}");
  setText(kHtml, "Extension", ".htm");
  setText("CLSID\\{25336920-03F9-11CF-8FD0-00AA00686F13}\\BrowseInPlace", nullptr, "");
  setText("MIME\\DataBase\\Content Type\\application/msword", "Extension", ".doc");
  TRegKey filter;
  ASSERT_EQ(filter.Create(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\NetLib\\Protocols\\Filter"), ERROR_SUCCESS);
  filter.SetValue("1", "application/msword");
  setText(".htm", nullptr, "TomeloPad.Document");
  setText(".htm", "Tomelo Swap", "htmlfile");  // left by an earlier run
  setText(".htm\\ShellNew", "NullFile", "");
  setText(".doc", nullptr, "docfile");
  setText("docfile\\ShellNew", "FileName", "template.doc");
  setText(".zzq\\ShellNew", "NullFile", "");  // neither shown nor converted

  helper_.init();
  EXPECT_EQ(valueOf(".htm"), "htmlfile");
  EXPECT_EQ(valueOf(".htm", "Tomelo Swap"), "<none>");
  EXPECT_NE(helper_.GetItem(".htm"), nullptr);
  EXPECT_NE(helper_.GetItem(".doc"), nullptr);
  EXPECT_EQ(helper_.GetItem(".zzq"), nullptr);
  CString seen;
  EXPECT_FALSE(Helper::s_pExaminedExtensions->Lookup(".zzq", seen));
}
