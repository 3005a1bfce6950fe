// What the wizard tests share: the library of the view tests (three cases, the shipped look), test pages that
// record what the sheet asks of them, and a sheet run headless through the dialog driver.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Platform/Gui/Dialog.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Wizard/WizardTestIds.h"

namespace wizard::test {

// A plain page: it may refuse activation or validation, and writes down every call of the page protocol.
class TestPage : public CPropPageIndirect {
 public:
  TestPage(UINT id, CPropSheetTavu* sheet, std::vector<std::string>* calls, const char* name)
      : CPropPageIndirect(id, sheet), calls_(calls), name_(name) {
    m_pszHelpTopic = "help_proppage_test.htm";
  }
  void ApplyDefaults() override { calls_->push_back(name_ + ".ApplyDefaults"); }
  BOOL ValidateData() override {
    calls_->push_back(name_ + ".ValidateData");
    return valid;
  }
  void StoreData() override { calls_->push_back(name_ + ".StoreData"); }
  BOOL CanActivate() override {
    CPropPageIndirect::CanActivate();
    return activatable;
  }
  bool AppendStepLine(int& number, CString& list) override {
    if (!step) return false;
    CString line;
    line.Format("%d. %s", number++, static_cast<LPCSTR>(name_.c_str()));
    list += line;
    return true;
  }
  void AppendSummary(CString& summary) override {
    if (summaryText) summary += CString(summaryText) + "\r\n\r\n";
  }

  bool valid = true;
  bool activatable = true;
  bool step = true;
  const char* summaryText = nullptr;

 private:
  std::vector<std::string>* calls_;
  std::string name_;
};

class WizardSession : public modes::test::LibrarySession {
 protected:
  ~WizardSession() override { tomelo::gui::SetDialogDriver(nullptr); }

  // Runs the sheet modally with the driver, which sees it live; the result of DoModal.
  static INT_PTR run(CPropSheetTavu& sheet, const std::function<void(HWND)>& driver) {
    tomelo::gui::SetDialogDriver(driver);
    const INT_PTR result = sheet.DoModal();
    tomelo::gui::SetDialogDriver(nullptr);
    return result;
  }
  static void press(HWND sheet, int button) { ::SendMessage(sheet, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }
  static UINT activeId(CPropSheetTavu& sheet) {
    CPropertyPage* page = sheet.GetActivePage();
    return page ? page->GetTemplateId() : 0;
  }
  // "B" (Back), "N" (Next), "F" (Finish), each in upper case when enabled, lower case when not.
  static std::string buttons(HWND sheet) {
    std::string out;
    for (auto [id, name] : {std::pair{ID_WIZBACK, 'B'}, std::pair{ID_WIZNEXT, 'N'}, std::pair{ID_WIZFINISH, 'F'}}) {
      HWND button = ::GetDlgItem(sheet, id);
      out += button && ::IsWindowEnabled(button) ? name : char(name + 32);
    }
    return out;
  }
  // The posted focus changes applied, as the modal loop would.
  static void pump() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  // Every book standing on a shelf of the library, each held while the list lives.
  std::vector<TModelPtr<TBookModel>> booksOnShelves() {
    std::vector<TModelPtr<TBookModel>> out;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 5; ++j) {
        TModelPtr<TMediaShelfModel> shelf = shelfAt(i, j);
        for (int k = 0; k < shelf->getMediumCount(); ++k) {
          TModelPtr<TMediumModel> medium;
          medium.Attach(shelf->getMediumAt(k));
          out.emplace_back();
          out.back() = static_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
        }
      }
    return out;
  }
  static HWND activePage(HWND sheet) {
    auto* wnd = dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(sheet));
    CPropertyPage* page = wnd ? wnd->GetActivePage() : nullptr;
    return page ? page->m_hWnd : nullptr;
  }
  static std::string text(HWND window, int id) {
    char buffer[2048] = "";
    ::GetDlgItemText(window, id, buffer, sizeof buffer);
    return buffer;
  }
};

}  // namespace wizard::test
