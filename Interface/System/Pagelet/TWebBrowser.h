// TWebBrowser: the browser window of the web-browser pagelets, which tells its control site where each navigation goes.
#pragma once
#include "Interface/System/Pagelet/THtmlView.h"

class TWebBrowser : public THtmlView {
  DECLARE_DYNAMIC(TWebBrowser)
 public:
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnNavigating(BSTR url) override;
};
