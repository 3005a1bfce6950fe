// The engine over loaded fixture pages: BASE, frame, link and source rewriting, the sticker lines and what is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComApi.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

using tlshare::test::readAll;

// Stands in for restoreHighlights when a test wants the page saved without its highlights being
// applied.
void noAnnotations(IWebBrowserTreeRoot*, void*) {}

// A highlighter seen without persistent identity, over the object of a made one.
class UnstoredHighlighter : public THighlighterModel {
 public:
  using THighlighterModel::THighlighterModel;
  TDBObject* getDBObject() override { return nullptr; }
};

// A page whose only annotation is the one given, over the object of a made page.
class OneAnnotationPage : public TPageModel {
 public:
  // The annotation is held without a reference of its own, so it must outlive the page.
  OneAnnotationPage(TPage* page, TObjectModel* annotation) : TPageModel(page), annotation_(annotation) {}
  TModelIterator* getAnnotations() override { return new One(annotation_); }

 private:
  // Gives its model once: nextElement clears the pointer, after which hasMoreElements is false and
  // a further nextElement returns null.
  struct One : TModelIterator {
    explicit One(TObjectModel* m) : TModelIterator(nullptr, true), model(m) {}
    bool hasMoreElements() override { return model != nullptr; }
    TObjectModel* nextElement() override {
      TObjectModel* next = model;
      model = nullptr;
      // The caller gets a reference of its own to release, so the one held by the test is not used
      // up and getAnnotations can be asked again.
      if (next) next->addRef();
      return next;
    }
    TObjectModel* model;
  };
  TObjectModel* annotation_;
};

// The saved documents of one page, by the leaf of the source they came from.
class Engine : public tlshare::test::WebBookSession {
 protected:
  Engine() : dir(tomelo::test::makeTempDir("engine")) {
    CoInitialize(nullptr);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLDom.so", true), S_OK);
  }
  ~Engine() override { CoUninitialize(); }

  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the address is returned and loaded.
  std::string page(const char* name, const std::string& html) {
    std::ofstream(dir + "/" + name) << html;
    return "file://" + dir + "/" + name;
  }

  // Loads the page and runs the engine on it; the saved HTML of each registered document by its file's leaf.
  std::map<std::string, std::string> exportPage(const std::string& url, TDHTMLPageContext& context,
                                                bool highlights = false) {
    // The context is what process hands to both callbacks, so its address and manager must be set
    // before the engine runs.
    context.contentUrl = url.c_str();
    context.manager = &manager;
    manager.getWorkFolder();
    THTMLProcessingEngine engine;
    engine.setUrl(url.c_str());
    EXPECT_EQ(engine.process(&TDHTMLExportManager::processFrameDocument,
                             highlights ? &TDHTMLExportManager::restoreHighlights : &noAnnotations, &context),
              0);
    std::map<std::string, std::string> saved;
    TDHTMLResourceTable* table = manager.getFileTable();
    // Goes from fixture to saved file in three steps: the fixture's canonical address gives a name
    // in frameMap, the name an entry in the resource table, the entry the file to read. A fixture
    // that was not registered gets no key in the result.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string leaf = entry.path().filename();
      const CString name = context.frameMap.get(TUrl::canonicalizedUrlString(("file://" + dir + "/" + leaf).c_str(), true));
      // The test for an empty name skips fixtures without a frameMap entry, such as pictures; they
      // could otherwise match a table entry that has no name.
      for (int i = 0; !name.IsEmpty() && i < table->getCount(); ++i) {
        CString file, named;
        if (table->getEntry(i, file, named) && named == name) saved[leaf] = readAll(std::string(file));
      }
    }
    return saved;
  }

  std::string dir;
  TDHTMLExportManager manager;
};

// The engine handles frames before the page that holds them, so the BASE found in inner.htm counts
// for top.htm too. Both frames name the same source, which is looked up under one address and has
// one saved document.
TEST_F(Engine, ABaseInAFrameEmptiesTheBaseOfEveryLaterDocumentAndFramesPointToTheirSavedFiles) {
  page("inner.htm", "<html><head><base href='http://elsewhere.test/'></head><body>inner</body></html>");
  const std::string top = page("top.htm",
                               "<html><head><base href='file://" + dir + "/'></head>"
                               "<frameset cols='50%,*'><frame src='inner.htm'><frame src='inner.htm'></frameset></html>");
  TDHTMLPageContext context;
  auto saved = exportPage(top, context);
  // Checked before the map is indexed: operator[] would add an empty text for a missing page, and
  // the searches for npos below would then pass on nothing.
  ASSERT_EQ(saved.count("inner.htm"), 1u);
  ASSERT_EQ(saved.count("top.htm"), 1u);
  EXPECT_TRUE(context.baseFound);
  // Searched with either quote after the folder, since the saved attribute may be written with one
  // or the other. The closing quote matters: the bare folder may well begin other addresses in the
  // page.
  EXPECT_EQ(saved["top.htm"].find("file://" + dir + "/'"), std::string::npos) << saved["top.htm"];
  EXPECT_EQ(saved["top.htm"].find("file://" + dir + "/\""), std::string::npos) << saved["top.htm"];
  EXPECT_EQ(saved["inner.htm"].find("http://elsewhere.test/"), std::string::npos) << saved["inner.htm"];
  const CString innerName = context.frameMap.get(TUrl::canonicalizedUrlString(("file://" + dir + "/inner.htm").c_str(), true));
  ASSERT_FALSE(innerName.IsEmpty());
  // Only the leaf is compared, so the test does not depend on how the folder part is written in
  // the src. A name without a slash is kept whole.
  const std::string leaf = std::string(innerName).substr(std::string(innerName).rfind('/') + 1);
  EXPECT_NE(saved["top.htm"].find(leaf), std::string::npos) << "the frame's src names its saved document";
}

// Here the frame has no BASE and is saved before the top's is met. Its absolute link must come
// through unchanged while the top's BASE loses its address.
TEST_F(Engine, ABaseInTheTopOnlyIsEmptiedThereWhileTheFrameSavedBeforeKeepsItsOwnText) {
  page("plain.htm", "<html><body><a href='http://frame.test/keep'>k</a></body></html>");
  const std::string top = page("top.htm",
                               "<html><head><base href='file://" + dir + "/'></head>"
                               "<frameset cols='50%,*'><frame src='plain.htm'></frameset></html>");
  TDHTMLPageContext context;
  auto saved = exportPage(top, context);
  EXPECT_EQ(saved["top.htm"].find("file://" + dir + "/\""), std::string::npos) << saved["top.htm"];
  EXPECT_NE(saved["plain.htm"].find("http://frame.test/keep"), std::string::npos);
}

TEST_F(Engine, LinksAndSourcesAreRewrittenByTheirKind) {
  std::ofstream(dir + "/pic.gif") << "GIF89a";
  // One element for each kind: addresses that are no files, an absolute and a relative link, a
  // style sheet, a picture beside the page, and the "embed:" prefix on a local and a remote
  // source. The .invalid domain is reserved and does not resolve, so the style sheet cannot be
  // fetched on any machine.
  const std::string top = page("links.htm",
                               "<html><head><link rel=stylesheet href='http://nowhere.invalid/missing.css'></head><body>"
                               "<a id=m href='mailto:a@b.test'>m</a><a id=j href='javascript:void(0)'>j</a>"
                               "<a id=r href='http://site.test/dir/page.htm'>r</a><a id=l href='sub/other.htm'>l</a>"
                               "<img src='pic.gif'><img src='embed:file:///nonexistent/gone.gif'>"
                               "<img src='embed:http://pictures.test/p.gif'></body></html>");
  TDHTMLPageContext context;
  auto saved = exportPage(top, context);
  const std::string html = saved["links.htm"];
  ASSERT_FALSE(html.empty());
  EXPECT_NE(html.find("mailto:a@b.test"), std::string::npos) << html;
  EXPECT_NE(html.find("javascript:void(0)"), std::string::npos);
  EXPECT_NE(html.find("http://site.test/dir/page.htm"), std::string::npos);
  // The page is dir/links.htm, so sub/other.htm resolves to dir/sub/other.htm.
  EXPECT_NE(html.find("\"file://" + dir + "/sub/other.htm\""), std::string::npos) << "a relative link made absolute";
  EXPECT_NE(html.find("http://nowhere.invalid/missing.css"), std::string::npos) << "an uncached style sheet keeps its href";
  // The prefix goes in both cases: the remote picture keeps its http address, the missing local
  // one ends with nothing.
  EXPECT_EQ(html.find("embed:"), std::string::npos) << html;
  EXPECT_NE(html.find("http://pictures.test/p.gif"), std::string::npos);
  EXPECT_EQ(html.find("gone.gif"), std::string::npos) << "a missing local file leaves an empty src";
  EXPECT_EQ(html.find("src=\"pic.gif\""), std::string::npos) << "the picture of the page's folder is taken in";
}

// Unlike gone.gif in the test above, this file does exist. Its absence from the table therefore
// comes from where it lies, not from a failed read.
TEST_F(Engine, AnEmbeddedFileOutsideThePagesFolderIsNotCopied) {
  const std::string other = tomelo::test::makeTempDir("private");
  std::ofstream(other + "/secret.gif") << "GIF89a-secret";
  const std::string top = page("embed.htm", "<html><body><img src='embed:file://" + other + "/secret.gif'></body></html>");
  TDHTMLPageContext context;
  exportPage(top, context);
  TDHTMLResourceTable* table = manager.getFileTable();
  // The saved HTML is not looked at; what counts is that no registered file has the picture's leaf
  // in its path.
  for (int i = 0; i < table->getCount(); ++i) {
    CString file, name;
    table->getEntry(i, file, name);
    EXPECT_EQ(std::string(file).find("secret.gif"), std::string::npos);
  }
}

// Three stickers on one page: one without text, one with line breaks and quotes, one that belongs
// to another document. The first two must become script lines and the third must leave no trace.
TEST_F(Engine, StickersBecomeScriptLinesBetweenHeadAndBody) {
  const std::string top = page("notes.htm", "<html><head><title>t</title></head><body>text</body></html>");
  auto book = made<TPageModel>(T_PAGE_MODEL_NAME);
  struct Note {
    const char* text;
    DWORD colour;
    int x, y, w, h;
    const char* url;  // nullptr: the page's own document
  } notes[] = {
      {"", 3, 10, 20, 100, 80, nullptr},
      {"one\r\ntwo\r\n\r\nthree \"q\"", 2, 1, 2, 3, 4, nullptr},
      {"other frame", 4, 0, 0, 1, 1, "http://other.test/frame.htm"},
  };
  // Holds each sticker until the export is over, whatever the page itself keeps.
  std::vector<TModelPtr<TStickerModel>> kept;
  for (const Note& n : notes) {
    auto sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
    sticker->setPosition(n.x, n.y);
    sticker->setSize(n.w, n.h);
    sticker->setTextContent(n.text);
    sticker->setColor(n.colour);
    book->addAnnotation(sticker);
    sticker->setContentUrl(n.url ? n.url : top.c_str());
    kept.push_back(sticker);
  }
  TDHTMLPageContext context;
  context.page = book;
  auto saved = exportPage(top, context);
  std::string html = saved["notes.htm"];
  // With the carriage returns gone, the expected texts can be written with plain line feeds.
  std::erase(html, '\r');
  // Pins the place as well as the text: the SCRIPT follows the closing HEAD directly, with the
  // Sticker lines at its start, and the next check puts it before BODY.
  const size_t script = html.find("</HEAD>\n<SCRIPT>\nSticker(");
  ASSERT_NE(script, std::string::npos) << html;
  EXPECT_LT(script, html.find("<BODY")) << html;
  // The note had x 10, y 20, width 100, height 80, so the line ends in 20,10,100,80. Colour 3
  // gives #ABDFFE, and "Note" takes the place of the empty text.
  EXPECT_NE(html.find("\",\"Note\",\"#ABDFFE\",20,10,100,80);\n"), std::string::npos) << "empty text, y before x: " << html;
  // Each line break turns into one space, so the blank line before "three" leaves two; the quotes
  // are escaped for the script. Colour 2 gives #ABFEAB, and x 1, y 2 appear as 2,1.
  EXPECT_NE(html.find("\",\"one two  three \\\"q\\\"\",\"#ABFEAB\",2,1,3,4);\n"), std::string::npos) << html;
  EXPECT_EQ(html.find("other frame"), std::string::npos) << "another document's sticker";
  EXPECT_NE(html.find("sticker.js"), std::string::npos) << "the header loads the script that draws them";

  // A page without stickers gets no SCRIPT element at all.
  const std::string bare = page("bare.htm", "<html><head></head><body>b</body></html>");
  auto empty = made<TPageModel>(T_PAGE_MODEL_NAME);
  TDHTMLPageContext plain;
  plain.page = empty;
  EXPECT_EQ(exportPage(bare, plain)["bare.htm"].find("<SCRIPT>\n"), std::string::npos);
}

// The same page is saved twice, once with restoreHighlights and once with noAnnotations. The pages
// are otherwise set up alike, so the styling can only come from the restore.
TEST_F(Engine, HighlightsAreRestoredIntoTheSavedPage) {
  const std::string top = page("marked.htm", "<html><body><p>one two three</p></body></html>");
  for (const bool exported : {true, false}) {
    auto marked = made<TPageModel>(T_PAGE_MODEL_NAME);
    auto highlight = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
    highlight->setTextContent("two");
    highlight->setColor(0x00FF00);
    highlight->setIndexBegin(1);
    marked->addAnnotation(highlight);
    highlight->setContentUrl(top.c_str());
    TDHTMLPageContext context;
    context.page = marked;
    std::string html = exportPage(top, context, exported)["marked.htm"];
    ASSERT_FALSE(html.empty());
    // Lowered so that the searches do not depend on the case in which tags and styles are saved.
    std::transform(html.begin(), html.end(), html.begin(), ::tolower);
    const size_t two = html.find("two");
    ASSERT_NE(two, std::string::npos) << html;
    // Looks back from the word: "background" must occur before it, and the nearest "<" must come
    // after the nearest "<p". In "<p>one two" both searches stop at the same "<", so the word is
    // not styled; with an element opened between "one" and "two" the nearest "<" is that
    // element's.
    const bool styled = html.rfind("background", two) != std::string::npos && html.rfind("<p", two) < html.rfind("<", two - 1) &&
                        html.rfind("<", two - 1) != html.rfind("<p", two);
    EXPECT_EQ(styled, exported) << html;
  }
}

// The restore measures a highlight kept by its text and occurrence; only a highlight without identity gets
// the measures written back.
TEST_F(Engine, AHighlightRestoredWithoutIdentityIsWrittenBack) {
  // Runs the restore twice on the same text and reads the measures back through the first model.
  // Only the model that the page hands out differs: the highlight itself, or a second one over the
  // same object that reports no database object.
  const std::string top = page("measured.htm", "<html><body><p>one two three</p></body></html>");
  for (const bool identified : {true, false}) {
    SCOPED_TRACE(identified ? "with its identity" : "without identity");
    auto highlight = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
    highlight->setTextContent("two");
    highlight->setColor(2);
    highlight->setIndexBegin(1);
    highlight->setContentUrl(top.c_str());
    auto shown = made<TPageModel>(T_PAGE_MODEL_NAME);
    // Second models over made objects: kept for the process, since one that goes would take the first one's
    // place in the registry of models with it.
    TObjectModel* seen = highlight;
    // Only getDBObject differs in the second model. It stands over the same highlighter, so what
    // the restore writes through it can be read from highlight.
    if (!identified) {
      seen = new UnstoredHighlighter(highlight->getDBHighlighter());
      seen->addRef();
    }
    // The page's iterator returns exactly this model, so the restore meets the overriding class
    // and not one looked up for the object.
    auto* marked = new OneAnnotationPage(shown->getDBPage(), seen);
    marked->addRef();
    TDHTMLPageContext context;
    context.page = marked;
    ASSERT_FALSE(exportPage(top, context, true)["measured.htm"].empty());
    TModelPtr<TPropertyObjectModel> fields;
    fields.Attach(highlight->getDefaultProperty(true));
    ASSERT_TRUE(fields);
    LONG sentence = -1, word = -1, character = -1, count = -1;
    // The measures count as written only when all four fields are there. The chain stops at the
    // first missing one, which leaves the later variables at -1.
    const bool written = fields->getLong("sentence", sentence) && fields->getLong("word", word) &&
                         fields->getLong("character", character) && fields->getLong("count", count);
    EXPECT_EQ(written, !identified);
    if (written) {
      EXPECT_EQ(count, 3) << "the three letters of the word";
      // In "one two three" the word "two" lies one word after the start. The sum accepts that step
      // in either field, word 1 with character 0 or the reverse, and refuses it in both.
      EXPECT_EQ(word + character, 1) << "one word on from the start: " << sentence << " " << word << " " << character;
    }
  }
}

// The sticker carries this page's address, so it would be written if the option did not forbid it.
TEST_F(Engine, TheRequestsOptionsLeaveStickersOutAndEachElementReportsTwice) {
  const std::string top = page("quiet.htm", "<html><head></head><body><p>a</p><p>b</p></body></html>");
  auto noted = made<TPageModel>(T_PAGE_MODEL_NAME);
  auto sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
  noted->addAnnotation(sticker);
  sticker->setContentUrl(top.c_str());
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  TPtrArray models;
  models.add(book);
  std::vector<tlshare::test::Report> reports;
  TExportData request = webRequest(&models, 2, &tlshare::test::recordReport, &reports);
  request.includeStickers = false;
  // The manager learns of the request here: exportPage is given none, so the option and the report
  // callback reach the engine's run only through this call.
  ASSERT_TRUE(manager.checkRequest(&request, "/tmp/unused.zip"));
  TDHTMLPageContext context;
  context.page = noted;
  const std::string html = exportPage(top, context)["quiet.htm"];
  ASSERT_FALSE(html.empty());
  EXPECT_EQ(html.find("Sticker("), std::string::npos) << html;
  int kindZero = 0;
  for (const auto& r : reports) kindZero += r.kind == 0;
  // HTML, HEAD, BODY and the two paragraphs (the parser may add a TITLE): two reports each.
  EXPECT_GE(kindZero, 10);
  // An element that reported only once would make the count odd, whatever elements the parser
  // adds.
  EXPECT_EQ(kindZero % 2, 0);
}

// Only 2, 3 and 4 are tried as colours with a text of their own; 0 and 9, on either side of them,
// both give #FEFEAB.
TEST_F(Engine, StickerColoursAndUrls) {
  struct Case {
    DWORD colour;
    const char* text;
  } cases[] = {{2, "#ABFEAB"}, {3, "#ABDFFE"}, {4, "#FEABFE"}, {0, "#FEFEAB"}, {9, "#FEFEAB"}};
  for (const Case& c : cases) EXPECT_EQ(std::string(TDHTMLExportManager::annotationColorText(c.colour)), c.text);
  CString url = "../b/c.htm";
  // The relative address is replaced in place. Against /a/x.htm the leaf x.htm is dropped, ".."
  // leaves /a/, and b/c.htm is added to the root.
  TDHTMLExportManager::combineWithDocumentUrl("http://site.test/a/x.htm", url);
  EXPECT_EQ(std::string(url), "http://site.test/b/c.htm");
}

}  // namespace
