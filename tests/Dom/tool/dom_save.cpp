// dom_save PAGE OUT: loads PAGE (a path or a URL) in the headless browser and saves its document into OUT with
// the DOM utilities' SaveAsHtml, without a visitor; prints the result and exits 0 only for S_OK.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// A path becomes a file URL (made absolute); a text with a scheme is taken as it is.
std::string pageUrl(const std::string& page) {
  if (page.find("://") != std::string::npos) return page;
  if (!page.empty() && page[0] == '/') return "file://" + page;
  char cwd[4096];
  return std::string("file://") + (getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + page;
}

// The folder of the program's modules: the build's bin beside the tests, unless the caller named one.
std::string moduleFolder() {
  if (const char* bin = std::getenv("TOMELO_BIN")) return bin;
  if (const char* dir = std::getenv("TOMELO_PROGRAM_DIR")) return dir;
  return tomelo::win32::ProgramFolder() + "/../bin";
}

HRESULT run(const std::string& page, const std::string& out) {
  const std::string folder = moduleFolder();
  setenv("TOMELO_PROGRAM_DIR", folder.c_str(), 1);
  HRESULT hr = tomelo::com::registerServerModule(folder + "/TLDom.so", true);
  if (FAILED(hr)) return hr;
  CComPtr<IWebBrowser2> browser;
  if (FAILED(hr = tomelo::html::CreateWebBrowser(nullptr, &browser))) return hr;
  CComBSTR url(tomelo::com::toUtf16(pageUrl(page)).c_str());
  if (FAILED(hr = browser->Navigate(url, nullptr, nullptr, nullptr, nullptr))) return hr;
  CComPtr<IDispatch> document;
  if (FAILED(hr = browser->get_Document(&document))) return hr;
  CComPtr<IDomUtils> utils;
  hr = CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils, reinterpret_cast<void**>(&utils));
  if (FAILED(hr)) return hr;
  CComBSTR path(tomelo::com::toUtf16(out).c_str());
  VARIANT none;
  VariantInit(&none);
  return utils->SaveAsHtml(document, path, nullptr, none);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dom_save PAGE OUT\n");
    return 2;
  }
  CoInitialize(nullptr);
  const HRESULT hr = run(argv[1], argv[2]);
  std::printf("0x%08X\n", static_cast<unsigned>(hr));
  CoUninitialize();
  return hr == S_OK ? 0 : 1;
}
