// Pages on disk in the headless browser, their frame tree reported top first, and a view window to show them.
#pragma once

#include <string>

#include "Platform/Gui/WinUser.h"
#include "tests/Dom/DomSession.h"

namespace tldom::test {

class PageSession : public DomSession {
 protected:
  PageSession();
  ~PageSession() override;

  void write(const std::string& name, const std::string& html);
  std::string url(const std::string& name) const { return "file://" + site_ + "/" + name; }
  // The browser goes to a page of the site.
  HRESULT go(const std::string& name);
  // A tree root made by its class through the registry.
  static CComPtr<IWebBrowserTreeRoot> newRoot();
  // Reports the documents of browser and its frames, each before its own frames, as the pagelet does.
  static void report(IWebBrowserTreeRoot* root, IWebBrowser2* browser);
  static CComPtr<IHTMLDocument2> documentOf(IWebBrowser2* browser);
  static CComPtr<IHTMLDocument2> documentOf(IWebBrowserTreeRoot* node);
  static std::string urlOf(IWebBrowserTreeRoot* node);  // its last path segment
  // The frame node at the indexes, level by level.
  static CComPtr<IWebBrowserTreeRoot> frameAt(IWebBrowserTreeRoot* root, std::initializer_list<long> path);
  // Shows the browser in a view window of width × height (its frames in child views).
  HWND show(int width = 400, int height = 300);
  static void pump();

  CComPtr<IWebBrowser2> browser;

 private:
  std::string site_;
  HWND top_ = nullptr;
};

}  // namespace tldom::test
