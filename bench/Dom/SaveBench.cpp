// SaveAsHtml of a 2 MB page (a HEAD of every kind the serializer rebuilds, a heavy body) beside reading the
// document element's outer HTML of the same page, in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Win32/ShellFolders.h"

using namespace tomelo::html;

namespace {

// Generates a page of 2 MB, parses it once and times two ways of turning the document back into
// HTML. One benchmark has the TLDom utility object write it to a file, the other asks the root
// element for its outer HTML in memory. Both share the document through a static Setup, which the
// first call of setup() builds ahead of the timed loop, so generating and parsing stay out of the
// results. The page grows by whole tables until the size is reached, so it ends slightly above it.
std::string page(size_t bytes) {
  std::string html =
      "<html><head><title>Page</title><meta name=author content=Ann><base href=\"http://h/dir/\">"
      "<link rel=stylesheet href=\"http://h/a%20b/style.css\"><script>var a = 1;</script>"
      "<style>p { color: red }</style><!-- note --></head><body class=page>";
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<table border=1 cellpadding=2><tr>";
    for (int c = 0; c < 6; ++c)
      html += "<td bgcolor=#eeeeee><font size=2 face=Arial><a href=x" + std::to_string(c) + ">cell " +
              std::to_string(i) + "." + std::to_string(c) + "</a></font><img src=i.gif width=10 height=10></td>";
    html += "</tr></table><p>Lorem ipsum dolor sit amet &amp; more.</p>\n";
  }
  return html + "</body></html>";
}

// A registry and a folder of the run's own: nothing of the user's is touched.
struct Setup {
  std::string dir;
  // Kept beside the COM object made from it, so that the tree lives as long as the Setup does.
  Ref<Document> tree;
  CComPtr<IHTMLDocument2> document;
  CComPtr<IDomUtils> utils;
  Setup() {
    char folder[] = "/tmp/dom_bench_XXXXXX";
    dir = mkdtemp(folder);
    setenv("TOMELO_HOME", dir.c_str(), 1);
    const std::string bin = tomelo::win32::ProgramFolder() + "/../bin";
    setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
    CoInitialize(nullptr);
    tomelo::com::registerServerModule(bin + "/TLDom.so", true);
    // If the object cannot be created, utils stays null, which BM_SaveAsHtml tests before its
    // loop.
    CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils, reinterpret_cast<void**>(&utils));
    tree = Document::parse(page(2 * 1024 * 1024), "http://h/page.htm");
    getDocumentObject(*tree, &document);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_SaveAsHtml(benchmark::State& state) {
  Setup& s = setup();
  if (!s.utils) return state.SkipWithError("TLDom not available");
  CComBSTR path((s.dir + "/saved.htm").c_str());
  VARIANT none;
  VariantInit(&none);
  for (auto _ : state) {
    HRESULT hr = s.utils->SaveAsHtml(s.document, path, nullptr, none);
    if (hr != S_OK) return state.SkipWithError("save failed");
  }
  // Counts the nominal page size, not the bytes written. The other benchmark uses the same figure,
  // so the two rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 1024 * 1024);
}

void BM_DocumentOuterHtml(benchmark::State& state) {
  Setup& s = setup();
  CComPtr<IHTMLDocument3> document3;
  s.document->QueryInterface(IID_IHTMLDocument3, reinterpret_cast<void**>(&document3));
  CComPtr<IHTMLElement> root;
  document3->get_documentElement(&root);
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts with an empty string; freeing the previous
    // one is part of the time.
    CComBSTR html;
    root->get_outerHTML(&html);
    benchmark::DoNotOptimize(html.m_str);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 1024 * 1024);
}

BENCHMARK(BM_SaveAsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentOuterHtml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
