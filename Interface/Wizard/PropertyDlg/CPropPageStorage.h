// CPropPageStorage: where the new book stands (the bookcase selector opened on its case) and whether it opens when the
// wizard ends; in the import of an archive, the end of the loop over the archive's books.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"
#include "Platform/MfcWin/AfxCmn.h"

class TBookModel;
class TCaseSelectorView;

class TLGUI_API CPropPageStorage : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageStorage)
 public:
  enum { IDD = 140, IDC_SELECTOR = 1103, IDC_SHOW_BOOK = 1133, IDD_IMPORT_LOOP = 149 };
  enum { IDS_STEP = 523, IDM_NO_ROOM = 1030 };

  explicit CPropPageStorage(CPropSheetTavu* sheet, UINT templateId = IDD);
  ~CPropPageStorage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  void DoDataExchange(CDataExchange* dx) override;
  void ApplyDefaults() override;
  void StoreData() override;
  int GetNextPageId() override;
  bool AppendStepLine(int& number, CString& list) override;

  // The book this page places: the archive record's in the import loop, else the sheet's.
  TBookModel* CurrentBook();

  TCaseSelectorView* m_pSelector = nullptr;
  CRect m_rcSelector;
  CButton m_btnShowBook;
  TBookModel* m_pLoopBook = nullptr;

 private:
  bool inArchiveLoop() const;
  // The n-th chosen record of the archive, n = the import index.
  class TImportWizardData* currentRecord() const;
  // The record's provisional book, made when it has none.
  TBookModel* loopBook();
  bool placeBook(TBookModel* book);
  bool makeSelector(TBookModel* book);
  void destroySelector();
  void cancelSheet();
};
