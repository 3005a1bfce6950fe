// The showcase book as a reader gets it, unzipped and installed by its program, opened in a headless browser
// with its default security: the contents, a followed entry, what the page shows where, and what it asked for.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/Data/Exchange/DHtml/DevToolsPipe.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::DevToolsPipe;
using Json = DevToolsPipe::Json;

struct Box {
  int x, y, width, height;
};

// The share of the box's pixels within 2 of the colour 0xRRGGBB in each channel.
double shareOfColour(Magick::Image& shot, const Box& box, unsigned colour) {
  const int wanted[3] = {int(colour >> 16) & 0xFF, int(colour >> 8) & 0xFF, int(colour) & 0xFF};
  int hits = 0, all = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (x < 0 || y < 0 || x >= int(shot.columns()) || y >= int(shot.rows())) continue;
      const Magick::ColorRGB pixel = shot.pixelColor(x, y);
      const int seen[3] = {int(pixel.red() * 255 + 0.5), int(pixel.green() * 255 + 0.5), int(pixel.blue() * 255 + 0.5)};
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(seen[c] - wanted[c]) <= 2;
      hits += same;
      ++all;
    }
  return all ? double(hits) / all : 0.0;
}

Box boxOf(const Json& rect, int dx, int dy) {
  if (!rect.is_object()) return {0, 0, 0, 0};
  return {int(rect.value("x", 0.0)) + dx, int(rect.value("y", 0.0)) + dy, int(rect.value("width", 0.0)),
          int(rect.value("height", 0.0))};
}

// One page of the browser, attached to over the pipe.
class BrowserPage {
 public:
  BrowserPage(const std::string& program, const std::string& profile) { started_ = pipe_.start(program, profile); }

  bool open(const std::string& url) {
    if (!started_) return false;
    const Json target = pipe_.call("Target.createTarget", {{"url", "about:blank"}});
    if (!target.contains("targetId")) return false;
    session_ = pipe_.call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}).value("sessionId", "");
    if (session_.empty()) return false;
    for (const char* domain : {"Page.enable", "Network.enable", "Runtime.enable"}) pipe_.call(domain, Json::object(), session_);
    pipe_.call("Emulation.setDeviceMetricsOverride",
               {{"width", 1000}, {"height", 700}, {"deviceScaleFactor", 1}, {"mobile", false}}, session_);
    pipe_.call("Page.navigate", {{"url", url}}, session_);
    return !pipe_.waitFor("Page.loadEventFired").is_null();
  }

  // The value of the expression in the page, or in another context (a frame's world).
  Json evaluate(const std::string& expression, int context = 0) {
    Json params = {{"expression", expression}, {"returnByValue", true}};
    if (context) params["contextId"] = context;
    const Json reply = pipe_.call("Runtime.evaluate", params, session_);
    return reply.contains("result") && !reply.contains("exceptionDetails") ? reply["result"].value("value", Json()) : reply;
  }

  // The id of the frame inside the page that navigates to an address under the folder, once it has loaded;
  // empty when none did.
  std::string loadedInnerFrame(const std::string& folder) {
    const Json navigated = pipe_.waitFor("Page.frameNavigated", [&](const Json& p) {
      return p["frame"].contains("parentId") && p["frame"].value("url", "").rfind("file://" + folder + "/", 0) == 0;
    });
    if (navigated.is_null()) return {};
    const std::string frame = navigated["frame"].value("id", "");
    pipe_.waitFor("Page.frameStoppedLoading", [&](const Json& p) { return p.value("frameId", "") == frame; });
    return frame;
  }

  // The frame's text once it holds the wanted words, as its scripts fill it in; what it holds after two
  // seconds otherwise.
  std::string frameText(int world, const std::string& wanted) {
    std::string text;
    for (int tries = 0; tries < 50 && text.find(wanted) == std::string::npos; ++tries) {
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const Json shown = evaluate("document.body ? document.body.innerText : ''", world);
      text = shown.is_string() ? shown.get<std::string>() : shown.dump();
    }
    return text;
  }

  int worldOf(const std::string& frame) {
    return pipe_.call("Page.createIsolatedWorld", {{"frameId", frame}}, session_).value("executionContextId", 0);
  }

  bool screenshot(Magick::Image& shot) {
    const Json reply = pipe_.call("Page.captureScreenshot", {{"format", "png"}}, session_);
    if (!reply.contains("data")) return false;
    Magick::Blob png;
    png.base64(reply["data"].get<std::string>());
    shot.read(png);
    return shot.columns() > 0;
  }

  std::vector<std::string> requested() const {
    std::vector<std::string> urls;
    for (const Json& event : pipe_.events())
      if (event.value("method", "") == "Network.requestWillBeSent") urls.push_back(event["params"]["request"].value("url", ""));
    return urls;
  }

 private:
  DevToolsPipe pipe_;
  bool started_ = false;
  std::string session_;
};

// The start page lists the book; "One" followed opens in the page frame with its sticker, highlight and
// picture where the book put them; nothing was asked from outside the book's folder.
void readInBrowser(const std::string& program, const std::string& folder, const std::string& profile) {
  BrowserPage page(program, profile);
  ASSERT_TRUE(page.open("file://" + folder + "/index.htm")) << "the start page did not load";
  EXPECT_EQ(page.evaluate("Array.from(document.querySelectorAll('.toc'), e => e.textContent).join('|')"),
            "Author|Summary|One|Chapter A|Two|Gone|Index|Index");

  page.evaluate("Array.from(document.querySelectorAll('a.toc')).find(a => a.textContent == 'One').click()");
  const std::string frame = page.loadedInnerFrame(folder + "/webbook");
  ASSERT_FALSE(frame.empty()) << "following One opened nothing";
  const int world = page.worldOf(frame);
  // The sticker is drawn by the page's load handler.
  const std::string text = page.frameText(world, "Note");
  EXPECT_NE(text.find("Read these green words first."), std::string::npos) << text;
  EXPECT_NE(text.find("Note"), std::string::npos) << text;

  const Json inner = page.evaluate("(r => ({x: r.x, y: r.y, width: r.width, height: r.height}))"
                                   "(document.querySelector('iframe').getBoundingClientRect())");
  const Box frameBox = boxOf(inner, 0, 0);
  const Json words = page.evaluate("(r => ({x: r.x, y: r.y, width: r.width, height: r.height}))"
                                   "(document.querySelector('font').getBoundingClientRect())",
                                   world);
  Magick::Image shot;
  ASSERT_TRUE(page.screenshot(shot));
  const int fx = frameBox.x, fy = frameBox.y;
  EXPECT_GE(shareOfColour(shot, {fx + 40, fy + 60, 160, 90}, 0xFEABFE), 0.8) << "the sticker fills its box";
  EXPECT_EQ(shareOfColour(shot, {fx + 202, fy + 60, 40, 90}, 0xFEABFE), 0.0) << "and ends at its width";
  EXPECT_EQ(shareOfColour(shot, {fx + 40, fy + 152, 160, 30}, 0xFEABFE), 0.0) << "and at its height";
  EXPECT_GE(shareOfColour(shot, boxOf(words, fx, fy), 0xABFEAB), 0.4) << words.dump();
  EXPECT_GE(shareOfColour(shot, {fx + 260, fy + 200, 80, 60}, 0xFF0000), 0.95) << "the picture at its place";

  // The author's entry opens the author's page of the common payload, filled from the book script.
  page.evaluate("Array.from(document.querySelectorAll('a.toc')).find(a => a.textContent == 'Author').click()");
  const std::string author = page.loadedInnerFrame(folder + "/webbook");
  ASSERT_FALSE(author.empty()) << "following Author opened nothing";
  const std::string authorText = page.frameText(page.worldOf(author), "Name");
  EXPECT_NE(authorText.find("Author"), std::string::npos) << authorText;
  EXPECT_NE(authorText.find("Name"), std::string::npos) << authorText;

  const std::vector<std::string> urls = page.requested();
  EXPECT_GE(urls.size(), 5u) << "the start page, its scripts, One, its style sheet and picture";
  for (const std::string& url : urls) EXPECT_EQ(url.rfind("file://" + folder + "/", 0), 0u) << url;
}

TEST(ShowcaseInBrowser, TheUnzippedAndTheInstalledBookReadTheSame) {
  namespace fs = std::filesystem;
  using tlshare::test::exportTool;
  const std::string home = tomelo::test::makeTempDir("showcase");
  const auto zipped = exportTool(home, "--showcase zip '" + home + "/Showcase.zip'");
  ASSERT_EQ(zipped.status, 0) << zipped.output;
  const auto built = exportTool(home, "--showcase program '" + home + "/Showcase.bin'");
  ASSERT_EQ(built.status, 0) << "the book made before is exported again: " << built.output;
  EXPECT_EQ(exportTool(home, "--showcase zip").status, 1) << "a target is needed";

  const std::string unzipped = home + "/unzipped", installed = home + "/installed";
  ASSERT_EQ(std::system(("unzip -q '" + home + "/Showcase.zip' -d '" + unzipped + "'").c_str()), 0);
  const std::string install = "env -u DISPLAY TOMELO_HOME='" + home + "/reader' XDG_DESKTOP_DIR='" + home +
                              "/Desktop' '" + home + "/Showcase.bin' --install-dir '" + installed + "' > /dev/null 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(install.c_str())), 0);
  const std::string reader = tlshare::test::readAll(installed + "/webbook/reader.js");
  EXPECT_NE(reader.find("var ReaderUser = \"{00000000-0000-0000-0000-000000000001}\";"), std::string::npos) << reader;
  EXPECT_NE(tlshare::test::readAll(unzipped + "/webbook/reader.js").find("var ReaderUser = \"{00000000-0000-0000-0000-000000000000}\";"),
            std::string::npos);

  const std::string program = DevToolsPipe::browserProgram();
  if (program.empty()) GTEST_SKIP() << "no chromium program on this machine (Debian package chromium): the books were "
                                       "exported and installed but not opened";
  static const bool magick = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)magick;
  int run = 0;
  for (const std::string& folder : {unzipped, installed}) {
    SCOPED_TRACE(folder);
    readInBrowser(program, folder, home + "/profile" + std::to_string(run++));
  }
}

}  // namespace
