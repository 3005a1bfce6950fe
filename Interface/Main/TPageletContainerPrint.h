// TPageletContainerPrint and TPrintContainerManager: a page's pagelet loaded in a hidden container and printed once it has loaded.
#pragma once
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"

class CPrintingEngine;
class TBrowserPageSetup;

class TLGUI_API TPageletContainerPrint : public TPageletContainerView {
  DECLARE_DYNAMIC(TPageletContainerPrint)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kGiveBackTimer = 5 };
  explicit TPageletContainerPrint(TPageletContainerManager* manager);
  ~TPageletContainerPrint() override;

  // Loads the pagelet and prints its page when it reports that it has loaded; done is set when the
  // container has finished, failed when the print failed.
  HRESULT loadAndPrint(bool* done, bool* failed, CPrintingEngine* engine, int mode);
  // Prints the loaded pagelet's page between the program's page setup; E_FAIL without a pagelet.
  HRESULT printPage(CPrintingEngine* engine, int mode);

  void setArmed(bool armed) { m_bArmed = armed; }
  bool isArmed() const { return m_bArmed; }

  LONG OnReportResult(HRESULT result) override;
  LRESULT OnPrintLoaded(WPARAM, LPARAM);
  void OnTimer(UINT_PTR id);

 private:
  bool m_bArmed = false;
  TBrowserPageSetup* m_pPageSetup;
  bool m_bProgressShown = false;
  bool* m_pDone = nullptr;
  bool* m_pFailed = nullptr;
  int m_nPrintMode = 1;
  CPrintingEngine* m_pEngine = nullptr;
};

// The printing engine's pool: its containers are print containers, never mixed with those shown on screen.
class TLGUI_API TPrintContainerManager : public TPageletContainerManager {
 public:
  TPageletContainerView* createContainer() override;
};
