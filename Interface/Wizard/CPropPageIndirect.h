// CPropPageIndirect: the base of every wizard page: the Back, Next and Finish rules, the two pictures, the context
// help and the palette, and the page's own operations that the sheet and the welcome and completion pages call.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CDib.h"
#include "Platform/MfcWin/AfxDlgs.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class CPropSheetTavu;

class TLGUI_API CPropPageIndirect : public CPropertyPage {
  DECLARE_DYNAMIC(CPropPageIndirect)
  DECLARE_MESSAGE_MAP()
 public:
  // The pictures: every page's, then the kind's (none for the create wizard).
  enum { IDB_PAGE_PICTURE = 21375, IDC_PICTURE = 1066, IDC_PICTURE2 = 1099 };
  enum : DWORD { HELP_ID_PICTURE = 0x80000001 };

  CPropPageIndirect(UINT templateId, CPropSheetTavu* sheet);
  ~CPropPageIndirect() override;

  // The help id of a control of a dialog: 0x80000000 + dialog x 65536 + control.
  static constexpr DWORD HelpId(UINT dialog, UINT control) { return 0x80000000u + dialog * 65536u + control; }
  // The kind picture's bitmap id; 0 for the create wizard and unknown kinds.
  static UINT KindPictureId(int wizardKind);
  // A template's control that only marks where a window of the page's own goes: it is removed and place
  // takes its rectangle in the page's client coordinates. False, place untouched, when the template has none.
  bool TakePlaceholder(UINT id, CRect& place);

  // The page's own operations, in this order.
  virtual int GetNextPageId();
  virtual void ApplyDefaults() {}
  virtual void AppendSummary(CString& summary) { (void)summary; }
  virtual bool AppendStepLine(int& number, CString& list) {
    (void)number;
    (void)list;
    return false;
  }
  virtual BOOL ValidateData() { return TRUE; }
  virtual void StoreData() {}
  virtual BOOL CanActivate() {
    m_bFirstVisit = FALSE;
    return TRUE;
  }

  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;
  BOOL OnInitDialog() override;
  void OnPaint();
  void OnDestroy();
  void OnContextMenu(CWnd*, CPoint) {}

  // Back, Next and Finish as this page has them: Back unless first; Next unless last or before the progress page
  // (Finish then takes the focus); Finish unless the sheet keeps it disabled.
  void UpdateWizardButtons();
  // Calls ApplyDefaults of every page that Next would show from this one to the end, this one excepted.
  void ApplyDefaultsToEnd();
  // The default Next and Back rules: the dialog id of the nearest page that accepts activation, 0 when none.
  int NextActivatablePageId();
  int BackActivatablePageId();
  int GetSheetIndex() const;
  // The import of a book archive, whose books need neither a name nor an author page.
  bool IsArchiveImport() const;
  // The numbered step line of a page; the import wizard adds that it is done for the new book.
  void AppendNumberedStep(UINT lineId, int& number, CString& list) const;
  // A page's error: its box (D_LOG and D_BOX, a warning), the focus in the field at fault with its text selected;
  // FALSE, so that the page keeps the user.
  BOOL RefuseField(int messageId, int field);
  // The step line of message `lineId` with the number as its argument (the number then grows) and, in the import
  // wizard, the text of `importNote` after it (0: none); true.
  bool AppendStepWithNote(UINT lineId, UINT importNote, int& number, CString& list) const;

  CPropSheetTavu* m_pSheet;
  LPCSTR m_pszHelpTopic = nullptr;
  DWORD* m_pHelpIds = nullptr;
  BOOL m_bFirstVisit = TRUE;
  CDib m_dibBackground[2];
  CPoint m_ptPicture;

 protected:
  CColorPaletteHook* m_pPaletteHook = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;

 private:
  static DWORD s_noHelpIds[2];
};
