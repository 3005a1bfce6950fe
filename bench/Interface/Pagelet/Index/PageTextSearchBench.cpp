// The text search of one 5 KB page (its parse, then the query's words and phrase through the text ranges), beside
// the platform's bare parse and text stream of the same page.
#include <benchmark/benchmark.h>

#include <string>

#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/TextStream.h"

using namespace tomelo::html;

namespace {

// About 5 KB of paragraphs; the phrase stands near the end.
const std::string& page() {
  static const std::string html = [] {
    std::string text = "<html><head><title>A cached page</title></head><body>";
    while (text.size() < 5000) text += "<p>Some words of a paragraph about cars, scars and car-parks, read later.</p>";
    return text + "<p>my red car is fast</p></body></html>";
  }();
  return html;
}

void BM_PageTextSearch(benchmark::State& state) {
  CoInitialize(nullptr);
  bool found = false;
  for (auto _ : state) {
    Ref<Document> document = Document::parse(page());
    CComPtr<IHTMLDocument2> object;
    getDocumentObject(*document, &object);
    found = tlindex::matchDocument("fast \"red car\"", object, kIndexTitlesAndTexts);
    benchmark::DoNotOptimize(found);
  }
  if (!found) state.SkipWithError("the phrase was not found");
  CoUninitialize();
}
BENCHMARK(BM_PageTextSearch)->Unit(benchmark::kMicrosecond);

void BM_BareParseAndTextStream(benchmark::State& state) {
  for (auto _ : state) {
    Ref<Document> document = Document::parse(page());
    TextStream stream(*document->body());
    benchmark::DoNotOptimize(stream.size());
  }
}
BENCHMARK(BM_BareParseAndTextStream)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
