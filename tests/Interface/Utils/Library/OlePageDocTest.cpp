// The page document with a fake opener and a real folder watch: saves made new versions, closes, one file at a time, failures, and a new document's page.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Data/Models/TContentModel.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

namespace {

using namespace tlgui::test;

// Follows a page document while a shell script plays the external program that edits the file.
// opener() writes and installs that script, edit() links the file and then names the page that
// receives its versions, and the pumping helpers let time and messages pass so that saves are
// noticed. A new version shows as a changed content URL on the page. The scripts' sleeps and the
// pump times belong together, so changing one means checking the other. Failures are read from the
// recorded message boxes and from a log in the test's folder.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OlePageDoc : public UtilsSession {
 protected:
  OlePageDoc() : folder_(tomelo::test::makeTempDir("edit")) {
    log_ = folder_ + "/Tomelo.log";
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log_.c_str(), 1);
    TErr::setLogFilename("");
    document_ = new COlePageDoc;
    file_ = folder_ + "/notes.txt";
    // Written before the page gets its content, because that content's URL names this file.
    std::ofstream(file_) << "first";
    giveContent(p1_, ("file://" + file_).c_str());
  }
  ~OlePageDoc() override {
    // A test that closes the document itself sets the pointer to null, so it is not closed a
    // second time here.
    if (document_) document_->OnCloseDocument();
    tomelo::shell::SetOpener("");
    unsetenv("TomeloLog");
    TErr::setLogFilename("");
  }

  // The opener: a shell script doing `body` with the file as $1.
  void opener(const std::string& body) {
    // The script receives the path of the edited file as its first argument and needs the execute
    // bit set below.
    const std::string script = folder_ + "/opener.sh";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    chmod(script.c_str(), 0700);
    tomelo::shell::SetOpener(script);
  }
  // Pumps about every 20 milliseconds until the time is up or the condition holds. Without a
  // condition it runs the full time, which is what a test needs to show that nothing happens.
  static void pumpFor(int milliseconds, const std::function<bool()>& done = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      tomelo::test::pumpMessages();
      if (done && done()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static void giveContent(TPageModel* page, const char* url) {
    TModelPtr<TContentsBagModel> bag;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false));
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(TUrl(url).extendedUrlString(true)));
    page->setContent(content, false);
  }
  static std::string contentUrl(TPageModel* page) {
    TModelPtr<TContentModel> content;
    content.Attach(page->getContent());
    return content ? std::string(content->getUrl()) : std::string();
  }
  // The page's content URLs seen while pumping, each new one once.
  std::vector<std::string> versionsWhile(int milliseconds, size_t enough) {
    std::vector<std::string> seen{contentUrl(p1_)};
    pumpFor(milliseconds, [&] {
      if (contentUrl(p1_) != seen.back()) seen.push_back(contentUrl(p1_));
      return seen.size() > enough;
    });
    return seen;
  }
  // The link comes first; the page is attached only when the program was started.
  bool edit() {
    if (!document_->LinkFromFile(file_.c_str(), nullptr)) return false;
    document_->GetPage(p1_);
    return true;
  }

  std::string folder_, log_, file_;
  COlePageDoc* document_ = nullptr;
};

TEST_F(OlePageDoc, EachSaveInTheProgramGivesThePageANewVersionAndACloseAfterThemNone) {
  // Saves in the two common ways: appending in place after 0.3 seconds, and about 0.9 seconds
  // later writing a second file and renaming it over the first. The last sleep keeps the program
  // running after the second save, so both versions must come from watching the file, not from the
  // program's end.
  opener("sleep 0.3; echo one >> \"$1\"; sleep 0.9; echo two > \"$1.new\"; mv \"$1.new\" \"$1\"; sleep 1");
  ASSERT_TRUE(edit());
  const std::vector<std::string> versions = versionsWhile(4000, 2);
  ASSERT_EQ(versions.size(), 3u) << readAll(log_);
  EXPECT_NE(versions[1], versions[2]);
  for (const std::string& url : versions) EXPECT_NE(url.find(file_), std::string::npos) << url;
  document_->item()->Close();
  // Both saves were already taken over, so closing must not add a third version.
  EXPECT_EQ(contentUrl(p1_), versions[2]);
  EXPECT_TRUE(document_->isClosed());
  EXPECT_NE(readAll(log_).find("Document saved: " + versions[2]), std::string::npos);
}

TEST_F(OlePageDoc, AClosedLinkWithoutASaveStillGivesOneNewVersionAndLaterEditsAreNotSeen) {
  // The script writes 1.5 seconds after it starts, well after the document is closed below.
  opener("sleep 1.5; echo late >> \"$1\"");
  const std::string before = contentUrl(p1_);
  ASSERT_TRUE(edit());
  document_->OnCloseDocument();
  document_ = nullptr;
  const std::string closed = contentUrl(p1_);
  // No save was seen, yet closing gives a version, because the link may have ended before a change
  // was noticed.
  EXPECT_NE(closed, before);
  // Two seconds cover the late write at 1.5 seconds, so an unchanged URL afterwards means that
  // write was ignored.
  pumpFor(2000);
  EXPECT_EQ(contentUrl(p1_), closed);
}

TEST_F(OlePageDoc, OneFileAtATimeWhileItsProgramRuns) {
  opener("sleep 1");
  ASSERT_TRUE(edit());
  tomelo::headless::ClearRecorded();
  // The script sleeps for a second, so its program still runs and the same document refuses
  // another link with a single message.
  EXPECT_FALSE(document_->LinkFromFile(file_.c_str(), nullptr));
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);
  EXPECT_NE(tomelo::headless::Recorded()[0].text.find("Only one document"), std::string::npos)
      << tomelo::headless::Recorded()[0].text;
  // Waits for the program's end, at most three seconds, and leaves as soon as it is seen.
  pumpFor(3000, [this] { return !document_->item()->IsRunning(); });
  tomelo::headless::ClearRecorded();
  EXPECT_TRUE(document_->LinkFromFile(file_.c_str(), nullptr));  // the ended program's item closed first
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(OlePageDoc, APageWithoutContentIsEditedAsAboutPelinor) {
  opener("sleep 0.2");
  ASSERT_TRUE(document_->LinkFromFile(file_.c_str(), nullptr));
  document_->GetPage(p2_);
  EXPECT_EQ(std::string(document_->item()->m_strUrl), "about:pelinor");
}

// No script is installed in this test, so even the existing file cannot be opened. Both rows must
// leave one message, a code in the log and no item, which also lets the second row start afresh on
// the same document.
TEST_F(OlePageDoc, WithoutAnOpenerOrAFileTheLinkFailsAndSaysWhy) {
  struct Case {
    const char* what;
    std::string path;
    const char* code;
  } cases[] = {
      {"nothing starts without a display", file_, "8000401d"},
      {"a missing file", folder_ + "/missing.txt", "8000401c"},
  };
  for (const Case& c : cases) {
    tomelo::headless::ClearRecorded();
    EXPECT_FALSE(document_->LinkFromFile(c.path.c_str(), nullptr)) << c.what;
    ASSERT_EQ(tomelo::headless::Recorded().size(), 1u) << c.what;
    EXPECT_NE(readAll(log_).find(std::string("document creation fail: ") + c.code), std::string::npos) << c.what;
    EXPECT_EQ(document_->item(), nullptr) << c.what;
  }
}

// The results are handed out one for each attempt to add the page. The first attempt uses position
// -1; if it fails, a second uses -2; if that fails too, no page is added and a sound is asked for
// instead. Only a page that was added is followed by the execute call.
TEST_F(OlePageDoc, ANewDocumentsPageGoesAfterTheSelectionElseAtTheEndMarkedAndShown) {
  Recording recording;
  recording.chapter = c1_;
  const DWORD cookie = registerRecordingControler(&recording);
  opener("sleep 0.2");
  struct Case {
    std::vector<HRESULT> results;
    std::vector<std::string> calls;
    bool added;
  } cases[] = {
      {{S_OK}, {"add -1", "execute 15 1 added"}, true},
      {{E_FAIL, S_OK}, {"add -1", "add -2", "execute 15 1 added"}, true},
      {{E_FAIL, E_FAIL}, {"add -1", "add -2"}, false},
  };
  const std::string url = std::string(COlePageDoc::findTemporaryPageUrl());
  for (const Case& c : cases) {
    recording.results = c.results;
    // The result is dropped on purpose: sounds from earlier steps must not count for this case.
    soundsAsked();
    pumpFor(600);  // the last program ends
    ASSERT_TRUE(document_->LinkFromFile(file_.c_str(), "Letter"));
    document_->InsertPage();
    std::vector<std::string> calls;
    // Each call is copied, as the page's URL and the space after it are cut out. The table can
    // then stay free of an address that depends on the language pack.
    for (std::string call : recording.calls) {
      const size_t at = call.find(url + " ");
      calls.push_back(at == std::string::npos ? call : call.erase(at, url.size() + 1));
    }
    // Cleared for the next row, which compares the whole list.
    recording.calls.clear();
    EXPECT_EQ(calls, c.calls);
    if (c.added) {
      EXPECT_EQ(std::string(recording.added->getTitle()), "Letter");
      EXPECT_EQ(getPageBehaviour(recording.added) & PAGE_USER_TITLE, PAGE_USER_TITLE);
      EXPECT_EQ(document_->page(), static_cast<TPageModel*>(recording.added));
    } else {
      std::vector<int> sounds = soundsAsked();
      EXPECT_NE(std::find(sounds.begin(), sounds.end(), 121), sounds.end());
    }
    document_->item()->Close();
  }
  revokeRecordingControler(cookie);
}

// Without a language pack (a start that found none) the page is blank; with the English pack, the
// pack's page 10000 under the help file's topic.
TEST_F(OlePageDoc, TheNewDocumentsPageIsTheLanguagePacksPageElseBlank) {
  // Has to be checked before the preferences below name a pack.
  EXPECT_EQ(std::string(COlePageDoc::findTemporaryPageUrl()), "about:blank");
  TPreferences languages("Interface\\Language");
  // The packs the build made, named from the program's folder.
  const std::string relative =
      std::filesystem::relative(tomelo::test::binDir() + "/Languages", std::string(TAppInfo().GetPath())).string();
  languages.SetString("RelativePath", relative.c_str());
  languages.SetInt("LangId", 0x0409);
  // Preferences and language data are held in memory, so a changed setting shows only after these
  // are dropped. It runs once after the pack is named and again after the settings are removed, so
  // that later tests start without the pack.
  auto forget = [] {
    TPreferences::Purge();
    TLanguagesInfo().Clear();
    TLanguage::Forget();
  };
  forget();
  CString languagePath;
  EXPECT_TRUE(TLanguage::GetCurrentLanguageDllPath(languagePath));
  EXPECT_EQ(std::string(COlePageDoc::findTemporaryPageUrl()),
            "res://" + std::string(languagePath) + "/10000#its:" + std::string(TAppInfo().GetPath()) + "/TomeloHelp.chm::/index.htm");
  languages.Remove("RelativePath");
  languages.Remove("LangId");
  forget();
}

}  // namespace
