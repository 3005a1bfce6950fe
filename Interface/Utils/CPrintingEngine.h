// CPrintingEngine: the window that owns one print job of book pages and chapters (here the steps a job asks of it).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TPageModel;

// The pages themselves are not printed by this library yet: each step of a job is recorded and
// print answers what the installed answerer says (true without one), so that the commands that
// run jobs can be driven. Like every TWnd it deletes itself when its window is gone.
class TLGUI_API CPrintingEngine : public TWnd {
  DECLARE_DYNAMIC(CPrintingEngine)
  DECLARE_MESSAGE_MAP()
 public:
  CPrintingEngine();
  ~CPrintingEngine() override;

  // A tiny child of parent at (-10, -10, 0, 0), named "CPrintingEngine".
  virtual BOOL Create(CWnd* parent, UINT id);
  void setUpper(int upper);
  void step(int position);
  // Mode 2 shows the print dialog, 1 prints without it; false when the job is to stop.
  bool print(TPageModel* item, int mode);

  // One step as it was asked: "create", "upper", "step", "print" (item and mode), "destroy".
  struct Call {
    std::string what;
    TPageModel* item = nullptr;
    int value = 0;
  };
  using Answerer = std::function<bool(TPageModel* item, int mode)>;
  static void setAnswerer(Answerer answerer);
  static const std::vector<Call>& calls();
  static void clearCalls();

  void OnDestroy();

 protected:
  int m_nUpper = 0;
  int m_nMode = 1;
};
