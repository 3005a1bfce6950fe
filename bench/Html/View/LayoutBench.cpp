// Layout of a 100 KB article and a 2 MB page (parse, styles, boxes), a new layout at another width, and gumbo's bare parse.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "Platform/Gui/Gdi.h"
#include "Platform/Html/View/HtmlLayout.h"

namespace {

// An article as pages of books look: headings, paragraphs with inline markup and links, lists,
// now and then a table and a picture; grown to `bytes`.
std::string page(size_t bytes) {
  std::string s =
      "<html><head><title>Article</title><style>p { line-height: 1.4 } .note { color: #555; margin-left: 2em }"
      " td { border: 1px solid #ccc; padding: 3px }</style></head><body>";
  for (int section = 1; s.size() < bytes; ++section) {
    std::string n = std::to_string(section);
    s += "<h2 id='s" + n + "'>Section " + n + "</h2>";
    for (int p = 0; p < 6; ++p)
      s += "<p>The <b>quick</b> brown fox <a href='page" + n + ".html'>jumps over</a> the <i>lazy</i> dog, and the "
           "story goes on for a while so that lines wrap at the width of the view, with <span class='note'>a note"
           "</span> here and <code>some code</code> there.</p>";
    s += "<ul><li>first point</li><li>second point with <em>emphasis</em></li><li>third</li></ul>";
    if (section % 4 == 0) {
      s += "<table><tr><th>Name</th><th>Value</th><th>Comment</th></tr>";
      for (int r = 0; r < 8; ++r) s += "<tr><td>row " + std::to_string(r) + "</td><td>42</td><td>fine</td></tr>";
      s += "</table><img src='pic" + n + ".png' width='120' height='80'>";
    }
  }
  return s + "</body></html>";
}

const std::string& article() {
  static const std::string s = page(100 * 1024);
  return s;
}

const std::string& large() {
  static const std::string s = page(2 * 1024 * 1024);
  return s;
}

const std::string& textOf(int which) { return which == 0 ? article() : large(); }

void BM_GumboParse(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Markup to laid-out boxes: litehtml parses (with gumbo), applies styles and lays out.
void BM_Layout(benchmark::State& state) {
  tomelo::gdi::setDeterministicText(true);
  const std::string& text = textOf(int(state.range(0)));
  for (auto _ : state) {
    tomelo::html::HtmlLayout layout;
    layout.setViewport(1024, 768);
    layout.setMarkup(text, "http://bench.test/");
    benchmark::DoNotOptimize(layout.contentHeight());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The same document laid out again at another width (a window resized).
void BM_Relayout(benchmark::State& state) {
  tomelo::gdi::setDeterministicText(true);
  const std::string& text = textOf(int(state.range(0)));
  tomelo::html::HtmlLayout layout;
  layout.setViewport(1024, 768);
  layout.setMarkup(text, "http://bench.test/");
  layout.contentHeight();
  int width = 1024;
  for (auto _ : state) {
    width = width == 1024 ? 800 : 1024;
    layout.setViewport(width, 768);
    benchmark::DoNotOptimize(layout.contentHeight());
  }
}

}  // namespace

// Argument 0: the 100 KB article; 1: the 2 MB page.
BENCHMARK(BM_GumboParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
