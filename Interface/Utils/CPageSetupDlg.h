// CPageSetupDlg: the modal dialog of the printouts' header, footer and margins, with its code edits and code buttons.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"

class CHtmlHelpHook;

// A section of the header or footer; every change shows the section's sample in its sample control.
// The code buttons are enabled while a section edit has the focus.
class TLGUI_API CPageSetupCodeEdit : public CEdit {
  DECLARE_MESSAGE_MAP()
 public:
  CPageSetupCodeEdit();
  ~CPageSetupCodeEdit() override;

  void setSample(CWnd* sample) { m_pSample = sample; }
  // The section edit that had the focus last, null before any.
  static HWND lastFocused();
  static void addSectionEdit(HWND edit);
  // The text with the sample values of its codes (strings 635 and 636 for the book and the page).
  static CString expandSample(const CString& text);

  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  void OnChange();

 private:
  CWnd* m_pSample = nullptr;
};

// A button that types its code into the section edit the user was in.
class TLGUI_API CPageSetupCodeButton : public CButton {
  DECLARE_MESSAGE_MAP()
 public:
  CPageSetupCodeButton();
  ~CPageSetupCodeButton() override;

  void setCode(const CString& code) { m_strCode = code; }
  const CString& getCode() const { return m_strCode; }
  static void addCodeButton(HWND button);
  static void enableAll(BOOL enable);
  static bool isCodeButton(HWND window);

  void OnSetFocus(CWnd* old);
  void OnLButtonUp(UINT flags, CPoint point);

 private:
  CString m_strCode;
  HWND m_hTarget = nullptr;
};

class TLGUI_API CPageSetupDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 187,
    IDC_HEADER_LEFT = 1200,
    IDC_FOOTER_LEFT = 1203,
    IDC_MARGIN_LEFT = 1206,
    IDC_MARGIN_RIGHT = 1207,
    IDC_MARGIN_TOP = 1208,
    IDC_MARGIN_BOTTOM = 1209,
    IDC_HELP_BUTTON = 1210,
    IDC_SAMPLE_FIRST = 1211,
    IDC_CODE_FIRST = 1217,
    IDC_CODE_AMPERSAND = 1227,
    IDC_CODE_URL = 1228,
    IDC_MARGINS_CAPTION = 1229,
  };
  explicit CPageSetupDlg(CWnd* parent = nullptr);
  ~CPageSetupDlg() override;

  // The six values of the preference section; an absent value keeps its default.
  void loadSettings();
  void saveSettings();

  // The three sections of a header or footer text; a section missing from the text is left as it was.
  static void splitSections(const CString& text, CString sections[3], bool present[3]);
  static CString joinSections(const CString& left, const CString& centre, const CString& right);
  // Pairs (control id, help id) ended by (0, 0).
  static const DWORD* helpIds();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnHelpButton();
  void OnDestroy();

  CString m_strHeader, m_strFooter;
  CString m_strMarginRight, m_strMarginLeft, m_strMarginTop, m_strMarginBottom;
  BOOL m_bMetric = FALSE;
  float m_fMarginLeft = 0, m_fMarginRight = 0, m_fMarginTop = 0, m_fMarginBottom = 0;
  CString m_strMarginsCaption;

 private:
  CPageSetupCodeEdit m_edits[6];
  CPageSetupCodeButton m_buttons[12];
  CHtmlHelpHook* m_pHelpHook = nullptr;
};
