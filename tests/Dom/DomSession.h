// The fixture of the page DOM tests: the module registered, documents parsed by the browser core, files read back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"

namespace tldom::test {

class DomSession : public ::testing::Test {
 protected:
  DomSession();
  ~DomSession() override;

  // A document of the browser core parsed from html.
  static CComPtr<IHTMLDocument2> parse(const std::string& html, const std::string& url = "http://h/page.htm");
  // The index-th element (0-based) of that tag in document order, or null.
  static CComPtr<IHTMLElement> element(IHTMLDocument2* document, const char* tag, long index = 0);
  // The utilities object, created by its class through the registry.
  CComPtr<IDomUtils> utils();
  // A path in this test's own folder.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string readFile(const std::string& path);
  static std::string golden(const std::string& name);
  static bool exists(const std::string& path);

 private:
  std::string dir_;
};

// A text in UTF-8.
std::string text(BSTR value);

}  // namespace tldom::test
