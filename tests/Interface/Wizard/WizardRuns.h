// The wizards a test's commands open, seen through the dialog driver: each sheet written down by its kind, its book
// name, its books and its archive, then cancelled, or finished when the test says so.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/MfcWin/AfxWin.h"

namespace wizard::test {

class WizardRuns {
 public:
  // One sheet as it opened: "create", "import", "export", "properties", "send" or "publish", then the preset book
  // name in quotes, the given books joined by "|" and the archive, where they are set.
  using Finish = std::function<bool(const std::string& run)>;

  WizardRuns() { install(); }
  ~WizardRuns() { tomelo::gui::SetDialogDriver(nullptr); }
  WizardRuns(const WizardRuns&) = delete;
  WizardRuns& operator=(const WizardRuns&) = delete;

  // Null, the default: every wizard is cancelled.
  void finishWhen(Finish finish) { finish_ = std::move(finish); }
  std::vector<std::string> take() { return std::exchange(runs_, {}); }
  const std::vector<std::string>& runs() const { return runs_; }

  static std::string describe(CPropSheetTavu* sheet) {
    static const char* kinds[] = {"create", "import", "export", "properties", "send", "publish"};
    std::string out = sheet->m_nWizardKind >= 0 && sheet->m_nWizardKind < 6 ? kinds[sheet->m_nWizardKind] : "?";
    if (!sheet->m_strBookName.IsEmpty()) out += " \"" + std::string(static_cast<LPCSTR>(sheet->m_strBookName)) + "\"";
    if (sheet->m_pBooks) {
      std::string names;
      for (int i = 0; i < sheet->m_pBooks->getSize(); ++i) {
        auto* book = static_cast<TBookModel*>(sheet->m_pBooks->getAt(i));
        names += std::string(i ? "|" : "") + (book ? static_cast<LPCSTR>(book->getName()) : "null");
      }
      out += " " + names;
    }
    if (!sheet->m_strImportPath.IsEmpty()) out += " " + std::string(static_cast<LPCSTR>(sheet->m_strImportPath));
    return out;
  }

 private:
  void install() {
    tomelo::gui::SetDialogDriver([this](HWND dialog) {
      auto* sheet = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(dialog));
      if (!sheet) return;  // any other dialog is answered as without a driver
      const std::string run = describe(sheet);
      runs_.push_back(run);
      const bool finish = finish_ && finish_(run);
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(finish ? ID_WIZFINISH : IDCANCEL, BN_CLICKED), 0);
    });
  }

  Finish finish_;
  std::vector<std::string> runs_;
};

}  // namespace wizard::test
