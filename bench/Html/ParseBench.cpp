// Parse and DOM build of a 100 KB article and a 2 MB page, beside gumbo's bare parse of the same text.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "Platform/Html/Dom.h"
#include "Platform/Html/TextStream.h"

using namespace tomelo::html;

namespace {

// An article: headings and paragraphs with inline markup, links and entities.
std::string article(size_t bytes) {
  std::string html = "<!DOCTYPE html><html><head><title>Article</title><style>p { margin: 0 } .n { color: red }</style>"
                     "</head><body>";
  for (int i = 0; html.size() < bytes; ++i) {
    if (i % 8 == 0) html += "<h2 id=s" + std::to_string(i) + ">Section " + std::to_string(i) + "</h2>";
    html += "<p class=n>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit &amp; sed do eiusmod tempor. "
            "<a href=\"page" + std::to_string(i) + ".html\">Incididunt</a> ut labore et <i>dolore</i> magna aliqua. "
            "Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris.</p>\n";
  }
  return html + "</body></html>";
}

// A heavy page: nested tables, lists, forms and images, many small elements.
std::string heavyPage(size_t bytes) {
  std::string html = "<html><head><title>Page</title></head><body><!-- start -->";
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<table border=1 cellpadding=2><tr>";
    for (int c = 0; c < 6; ++c)
      html += "<td bgcolor=#eeeeee><font size=2 face=Arial><a href=x" + std::to_string(c) + ">cell " +
              std::to_string(i) + "." + std::to_string(c) + "</a></font><img src=i.gif width=10 height=10></td>";
    html += "</tr></table><ul><li>one<li>two<li>three</ul><form action=/s><input name=q value=v></form>\n";
  }
  return html + "</body></html>";
}

const std::string& page(int which) {
  static const std::string small = article(100 * 1024);
  static const std::string large = heavyPage(2 * 1024 * 1024);
  return which == 0 ? small : large;
}

void BM_GumboParse(benchmark::State& state) {
  const std::string& html = page(int(state.range(0)));
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}

void BM_DomBuild(benchmark::State& state) {
  const std::string& html = page(int(state.range(0)));
  for (auto _ : state) {
    Ref<Document> doc = Document::parse(html);
    benchmark::DoNotOptimize(doc->allElements().size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}

// The text stream of the body, which every text range and innerText works from.
void BM_DomTextStream(benchmark::State& state) {
  Ref<Document> doc = Document::parse(page(int(state.range(0))));
  for (auto _ : state) {
    TextStream s(*doc->body());
    benchmark::DoNotOptimize(s.size());
  }
}

}  // namespace

// Argument 0: the 100 KB article; 1: the 2 MB page.
BENCHMARK(BM_GumboParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomTextStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
