// CPropPageExportList: the books of the export in a list with a check box each, checked for a book that whoever
// imports it may not change; a book protected already stays so. Made by the page factory, shown by no mode yet.
#pragma once
#include <functional>
#include <map>

#include "Interface/Wizard/CPropPageIndirect.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Platform/MfcWin/AfxCmn.h"

class TBookModel;

// A book whose box differs from its own protection, with the box's state.
class TLGUI_API TExportListOption : public TExportBookOption {
 public:
  TExportListOption(TBookModel* book, BYTE modifyProtected) : m_pBook(book), m_bModifyProtected(modifyProtected) {}
  TBookModel* m_pBook;
  BYTE m_bModifyProtected;
};

// The list of the page: the "no" cursor over the box of a book protected already.
class TLGUI_API CExportListCtrl : public CListCtrl {
  DECLARE_MESSAGE_MAP()
 public:
  // Whether the row's box is locked, asked of the page.
  std::function<bool(int row)> m_locked;
  // The row whose box is at the point (client coordinates), -1 when none.
  int BoxRowAt(CPoint point) const;
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
};

class TLGUI_API CPropPageExportList : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageExportList)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 135, IDC_LIST = 1079 };
  enum { HOVER_TIME = 60000, MIN_BOX_COLUMN = 32 };
  // The columns (protected, name, author, pages), the summary and the step.
  enum { IDS_COLUMN_PROTECTED = 116, IDS_COLUMN_NAME = 73, IDS_COLUMN_AUTHOR = 74, IDS_COLUMN_PAGES = 75,
         IDS_SUMMARY = 42, IDS_STEP = 524 };

  explicit CPropPageExportList(CPropSheetTavu* sheet, UINT templateId = IDD);
  ~CPropPageExportList() override;

  // The book's own protection against changes ("ModifyProtected" of its "Security Properties").
  static bool IsModifyProtected(TBookModel* book);

  BOOL OnInitDialog() override;
  void ApplyDefaults() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  BOOL CanActivate() override { return TRUE; }
  void OnDestroy();
  void OnItemChanging(NMHDR* header, LRESULT* result);
  void OnClickList(NMHDR* header, LRESULT* result);

  CExportListCtrl m_list;
  // Row index to book.
  std::map<int, TBookModel*>* m_pRows = nullptr;

 private:
  void fill();
  bool locked(int row) const;
  void deleteOptions();
};
