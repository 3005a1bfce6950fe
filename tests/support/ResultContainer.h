// A page container that keeps what its pagelet reported, and a page loaded in one over a window as the book views
// load it.
#pragma once
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"

namespace tomelo::test {

class ResultContainer : public TPageletContainerView {
 public:
  explicit ResultContainer(TPageletContainerManager* manager) : TPageletContainerView(manager) {}
  LONG OnReportResult(HRESULT result) override {
    reported = true;
    this->result = result;
    return TPageletContainerView::OnReportResult(result);
  }
  bool reported = false;
  HRESULT result = E_PENDING;
};

// The page's container over the window's client area, in the given mode, its pagelet made and told to load (the
// report comes later, from the message loop); null when no pagelet could be made for the page.
inline ResultContainer* loadInContainer(TPageletContainerManager* manager, TPageModel* page, CWnd& window,
                                        int mode = 4) {
  CRect client;
  window.GetClientRect(&client);
  auto* container = new ResultContainer(manager);
  container->setPageModel(page);
  container->setMode(mode);
  container->setLogicalSpace(client.Width(), client.Height());
  container->setLogicalPoint(CPoint(0, 0));
  container->setLogicalSize(client.Size());
  if (!container->Create(nullptr, "Page Container", WS_CHILD | WS_VISIBLE, client, &window, 0)) return nullptr;
  container->loadPagelet(0);
  return container;
}

}  // namespace tomelo::test
