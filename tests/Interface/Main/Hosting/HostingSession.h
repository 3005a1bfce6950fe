// What the hosting tests share: a real library with the two-chapter book, the test pagelet and the browser control by ProgID, the manager of the main process and a pool.
#pragma once
#include <string>
#include <vector>

#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "tests/Control/ControlSession.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestPagelet.h"

namespace tomelo::test::hosting {

using tlcontrol::test::ControlSession;
using tomelo::test::kTestPageletProgId;
using tomelo::test::MessageLog;
using tomelo::test::TestPagelet;

inline constexpr char kDisplay[] = "Interface\\Display";
inline constexpr char kBrowserProgId[] = "Tomelo.Test.Browser";

// The manager of the main process, telling which kind of site each control got.
class RecordingOccManager : public TOccManager {
 public:
  COleControlSite* CreateSite(COleControlContainer* container) override {
    COleControlSite* site = TOccManager::CreateSite(container);
    IPageletSink* sink = nullptr;
    sites.push_back(site && SUCCEEDED(site->QueryInterface(IID_IPageletSink, reinterpret_cast<void**>(&sink))) ? "pagelet"
                                                                                                            : "standard");
    if (sink) sink->Release();
    return site;
  }
  std::vector<std::string> sites;
};

// A container that tells what its pagelet reported.
class ReportingContainer : public TPageletContainerView {
 public:
  using TPageletContainerView::TPageletContainerView;
  LONG OnReportResult(HRESULT result) override {
    results.push_back(result);
    return TPageletContainerView::OnReportResult(result);
  }
  std::vector<HRESULT> results;
};

class ReportingManager : public TPageletContainerManager {
 public:
  TPageletContainerView* createContainer() override { return new ReportingContainer(this); }
};

class PageletHosting : public ControlSession {
 protected:
  PageletHosting();
  ~PageletHosting() override;

  // The page's container from the pool, shown in the parent as the page editor shows it: a new one is
  // created at `place` in `parent` (the fixture's by default) and loaded, one from the pool shown again.
  TPageletContainerView* show(TPageModel* page, const CRect& place = CRect(0, 0, 400, 300), CWnd* parent = nullptr);
  static TestPagelet* pageletOf(TPageletContainerView* container);
  // The site the manager makes in advance for a pagelet container's window, as its first control gets it.
  COleControlSite* pageletSite(TPageletContainerView* view);
  template <class I>
  static CComPtr<I> part(COleControlSite* site) {
    CComPtr<I> out;
    EXPECT_EQ(site->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&out)), S_OK);
    return out;
  }
  // How many times the parent heard that this container went.
  int destroyedCount(const void* container) const;

  MessageLog log_;
  RecordingOccManager occ_;
  CWnd parent_;
  ReportingManager* manager_ = nullptr;
};

}  // namespace tomelo::test::hosting
