// The page DOM tests' fixture.
#include "tests/Dom/DomSession.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "tests/support/TestHome.h"

namespace tldom::test {

// The length is taken from the BSTR itself, so a zero character inside the text doesn't cut it
// short. A null BSTR gives an empty string.
std::string text(BSTR value) {
  return value ? tomelo::com::toUtf8(std::u16string_view(value, SysStringLen(value))) : std::string();
}

// The program folder is set before the module is registered, and COM is started before anything is
// created. A failure here is only recorded, as a constructor can't use the fatal assertions.
DomSession::DomSession() : dir_(tomelo::test::makeTempDir("dom")) {
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  CoInitialize(nullptr);
  EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLDom.so", true), S_OK);
}

// Runs after a derived fixture's destructor and members, so interface pointers held there are
// released before COM shuts down.
DomSession::~DomSession() {
  CoUninitialize();
  tomelo::test::removeTree(dir_);
}

CComPtr<IHTMLDocument2> DomSession::parse(const std::string& html, const std::string& url) {
  auto tree = tomelo::html::Document::parse(html, url);
  CComPtr<IHTMLDocument2> document;
  EXPECT_EQ(tomelo::html::getDocumentObject(*tree, &document), S_OK);
  return document;
}

// Works in two lookups: all elements narrowed to the tag, then the item at the index. A failed
// step, or an item that isn't an element, ends in null, so callers test the result before use.
CComPtr<IHTMLElement> DomSession::element(IHTMLDocument2* document, const char* tag, long index) {
  CComPtr<IHTMLElementCollection> all;
  document->get_all(&all);
  CComVariant name(tomelo::com::toUtf16(tag).c_str());
  CComPtr<IDispatch> tagged;
  if (!all || FAILED(all->tags(name, &tagged))) return nullptr;
  CComQIPtr<IHTMLElementCollection> collection(tagged.p);
  CComVariant at(static_cast<int>(index)), none;
  CComPtr<IDispatch> item;
  if (!collection || FAILED(collection->item(at, none, &item))) return nullptr;
  CComQIPtr<IHTMLElement> found(item.p);
  return CComPtr<IHTMLElement>(found.p);
}

CComPtr<IDomUtils> DomSession::utils() {
  CComPtr<IDomUtils> object;
  EXPECT_EQ(CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

// Read in binary so that line ends can be compared byte for byte. A file that can't be opened
// gives an empty string, the same as an empty file.
std::string DomSession::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string DomSession::golden(const std::string& name) {
  return readFile(tomelo::test::sourceDir() + "/tests/Dom/golden/" + name);
}

// True for a folder as well as for a file.
bool DomSession::exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace tldom::test
