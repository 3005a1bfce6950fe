// Find in page on a body of 1 000 matches: the pagelet's last match (mode 4) then the one before it (mode 2, which
// counts again from the top), beside one bare pass of the text range's search over the same body.
#include <benchmark/benchmark.h>

#include <string>

#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/MsHtml.h"

using namespace tomelo::html;

namespace {

constexpr int kMatches = 1000;

const std::string& body() {
  static const std::string html = [] {
    std::string text = "<html><body><p>";
    for (int i = 0; i < kMatches; ++i) text += "some words around a needle and more words ";
    return text + "</p></body></html>";
  }();
  return html;
}

struct Page {
  Page() {
    document = Document::parse(body());
    getDocumentObject(*document, &object);
  }
  Ref<Document> document;
  CComPtr<IHTMLDocument2> object;
};

void BM_PageletLastThenPrevious(benchmark::State& state) {
  CoInitialize(nullptr);
  Page page;
  auto* pagelet = new TWebBrowserPageletCtrl;
  CComBSTR needle(u"needle");
  for (auto _ : state) {
    LONG found = 0;
    pagelet->m_xPageletSearch.FindLast(page.object, needle, &found);
    pagelet->m_xPageletSearch.FindPrevious(page.object, needle, &found);
    benchmark::DoNotOptimize(found);
  }
  if (pagelet->m_xPageletSearch.m_matchCount != kMatches - 1) state.SkipWithError("the previous match is not the 999th");
  pagelet->m_xPageletSearch.m_range.Release();
  delete pagelet;
  CoUninitialize();
}

// One walk of the range's search through every match, as mode 4 alone would need at the least.
void BM_BareFindTextPass(benchmark::State& state) {
  CoInitialize(nullptr);
  Page page;
  CComBSTR needle(u"needle");
  for (auto _ : state) {
    CComPtr<IHTMLElement> element;
    page.object->get_body(&element);
    CComQIPtr<IHTMLBodyElement> bodyElement(element);
    CComPtr<IHTMLTxtRange> range;
    bodyElement->createTextRange(&range);
    int matches = 0;
    VARIANT_BOOL hit = VARIANT_FALSE;
    long moved = 0;
    while (SUCCEEDED(range->findText(needle, 0, 0, &hit)) && hit) {
      ++matches;
      range->collapse(VARIANT_FALSE);
      range->moveEnd(CComBSTR(u"Textedit"), 1, &moved);
    }
    benchmark::DoNotOptimize(matches);
  }
  CoUninitialize();
}

}  // namespace

BENCHMARK(BM_PageletLastThenPrevious)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFindTextPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
