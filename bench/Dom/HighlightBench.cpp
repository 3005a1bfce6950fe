// Restoring 200 highlights in positional form on a 100 KB article, beside 200 findText searches of the same
// texts on the same page, in the same run; the time per highlight is the counter "per_highlight".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Dom/THighlightProperties.h"
#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/ShellFolders.h"

// Generates one article in a temporary folder, loads it in a browser object and times two ways of
// reaching the same 200 words. A shared Setup first restores each highlight from its text and
// keeps the property sets, from which the first benchmark copies the numeric position fields. That
// benchmark reloads the page before each iteration, so highlights go onto a fresh document; the
// second loads it once and only searches. Both get their page through Setup::load, and both report
// an error instead of a time when a page fails to load or a word is not restored or found.
CComModule _Module;

namespace {

// The article needs at least this many paragraphs, as each word has its own. At about 350 bytes a
// paragraph, 100 KB gives nearly 300.
constexpr int kHighlights = 200;

// The closing x keeps one word from being the start of another: without it mark1 would also be
// found inside mark10.
std::string word(int i) { return "mark" + std::to_string(i) + "x"; }

// Paragraphs of sentences, one marked word in every few sentences, about 100 KB in all.
std::string article() {
  std::string html = "<html><body><h1>An article</h1>";
  for (int p = 0; html.size() < 100 * 1024; ++p) {
    html += "<p>";
    for (int s = 0; s < 6; ++s) {
      html += "The sentence " + std::to_string(s) + " of paragraph " + std::to_string(p) + " has <b>some</b> words";
      // Only the third sentence of the first 200 paragraphs gets a word, so each word occurs once
      // in the page.
      if (s == 2 && p < kHighlights) html += " and " + word(p);
      html += ". ";
    }
    html += "</p>\n";
  }
  return html + "</body></html>";
}

struct Setup {
  std::string dir, url;
  CComPtr<IWebBrowser2> browser;
  // Holds only the sets whose restore returned S_OK, so a size below kHighlights tells the
  // benchmark that the setup failed.
  std::vector<CComPtr<IAnnotationProperties>> measured;
  Setup() {
    char folder[] = "/tmp/dom_highlight_bench_XXXXXX";
    dir = mkdtemp(folder);
    setenv("TOMELO_HOME", dir.c_str(), 1);
    const std::string bin = tomelo::win32::ProgramFolder() + "/../bin";
    setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
    CoInitialize(nullptr);
    tomelo::com::registerServerModule(bin + "/TLDom.so", true);
    // The temporary stream closes the file at the end of this statement, before the browser reads
    // it.
    std::ofstream(dir + "/article.html") << article();
    url = "file://" + dir + "/article.html";
    tomelo::html::CreateWebBrowser(nullptr, &browser);
    // The positions, measured once from the occurrences.
    CComPtr<IWebBrowserTreeRoot> root;
    CComPtr<IHighlighterManager> manager;
    if (!load(root, manager)) return;
    for (int i = 0; i < kHighlights; ++i) {
      CComPtr<IAnnotationProperties> props;
      THighlightProperties::Create(&props);
      props->SetString(CComBSTR(u"url"), rootUrl(root));
      // Here the highlight is described by its text and index. Its position fields are read from
      // the same set later, though nothing here sets them.
      props->SetString(CComBSTR(tomelo::com::toUtf16("text").c_str()), CComBSTR(tomelo::com::toUtf16(word(i)).c_str()));
      props->SetLong(CComBSTR(u"index"), 1);
      props->SetLong(CComBSTR(u"color"), 1 + i % 4);
      props->SetLong(CComBSTR(u"id"), i + 1);
      if (manager->RestoreHighlight(props, TRUE) == S_OK) measured.push_back(props);
    }
  }
  static CComBSTR rootUrl(IWebBrowserTreeRoot* root) {
    CComBSTR u;
    root->GetUrl(&u);
    return u;
  }
  // Navigates again and builds a new root and manager, dropping the old ones first. The root must
  // be told of the finished page before a manager is asked for. Returns false when navigation
  // fails or either object is missing.
  bool load(CComPtr<IWebBrowserTreeRoot>& root, CComPtr<IHighlighterManager>& manager) {
    root.Release();
    manager.Release();
    if (FAILED(browser->Navigate(CComBSTR(tomelo::com::toUtf16(url).c_str()), nullptr, nullptr, nullptr, nullptr)))
      return false;
    CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserTreeRoot,
                     reinterpret_cast<void**>(&root));
    if (!root) return false;
    CComBSTR location;
    browser->get_LocationURL(&location);
    root->DocumentComplete(browser, location);
    CComPtr<IAnnotationManager> any;
    root->CreateManagerForType(CComBSTR(u"Highlighter"), &any);
    if (any) any->QueryInterface(IID_IHighlighterManager, reinterpret_cast<void**>(&manager));
    return manager != nullptr;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_RestorePositionalHighlights(benchmark::State& state) {
  Setup& s = setup();
  if (int(s.measured.size()) != kHighlights) return state.SkipWithError("the highlights could not be measured");
  for (auto _ : state) {
    state.PauseTiming();
    CComPtr<IWebBrowserTreeRoot> root;
    CComPtr<IHighlighterManager> manager;
    if (!s.load(root, manager)) return state.SkipWithError("page not loaded");
    std::vector<CComPtr<IAnnotationProperties>> positional;
    // A new set without text or index leaves the restore only the position to go by.
    for (auto& m : s.measured) {
      CComPtr<IAnnotationProperties> p;
      THighlightProperties::Create(&p);
      for (const char16_t* name : {u"sentence", u"word", u"character", u"count", u"color", u"id"}) {
        long v = 0;
        m->GetLong(CComBSTR(name), &v);
        p->SetLong(CComBSTR(name), v);
      }
      p->SetString(CComBSTR(u"url"), Setup::rootUrl(root));
      positional.push_back(p);
    }
    state.ResumeTiming();
    for (auto& p : positional)
      if (manager->RestoreHighlight(p, TRUE) != S_OK) return state.SkipWithError("restore failed");
  }
  // An inverted rate is seconds per highlight: 10 iterations in 2 s are 2000 highlights, shown as
  // 1 ms.
  state.counters["per_highlight"] =
      benchmark::Counter(double(state.iterations()) * kHighlights, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FindTextOfTheSameTexts(benchmark::State& state) {
  Setup& s = setup();
  CComPtr<IWebBrowserTreeRoot> root;
  CComPtr<IHighlighterManager> manager;
  if (!s.load(root, manager)) return state.SkipWithError("page not loaded");
  CComPtr<IHTMLDocument2> document;
  root->GetDocument(&document);
  CComPtr<IHTMLElement> body;
  document->get_body(&body);
  CComQIPtr<IHTMLBodyElement> element(body.p);
  std::vector<CComBSTR> texts;
  for (int i = 0; i < kHighlights; ++i) texts.emplace_back(tomelo::com::toUtf16(word(i)).c_str());
  for (auto _ : state) {
    for (auto& t : texts) {
      // A successful findText moves the range onto the match, so each search needs a new range
      // over the whole body.
      CComPtr<IHTMLTxtRange> range;
      element->createTextRange(&range);
      VARIANT_BOOL found = VARIANT_FALSE;
      range->findText(t, 0, 0, &found);
      if (!found) return state.SkipWithError("text not found");
    }
  }
  state.counters["per_search"] =
      benchmark::Counter(double(state.iterations()) * kHighlights, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RestorePositionalHighlights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextOfTheSameTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
