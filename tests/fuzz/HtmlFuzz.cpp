// Fuzz target: a page parsed into the browser component's document, its fragments parsed in context, its tree walked.
#include <string_view>

#include "Platform/Html/Dom.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

size_t walk(const tomelo::html::Node& node, int depth) {
  size_t n = 1;
  if (depth > 2000) return n;
  for (const auto& child : node.childNodes()) n += walk(*child, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  auto document = tomelo::html::Document::parse(html, "http://example.test/page.html");
  walk(*document, 0);
  document->parseFragment(html.substr(0, html.size() / 2), document->body());
  return 0;
}
