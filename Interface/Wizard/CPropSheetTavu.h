// CPropSheetTavu: the one property sheet of every book wizard, always in wizard mode, and the single store of the
// wizard's data that the pages, the driver and the work read and write.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/MfcWin/AfxDlgs.h"

class TBookModel;
class TContextModel;
class TImportWizardData;
class TPtrArray;
struct ISimplePublisher;

// One book's record of the export list; the sheet owns the records it is given and deletes them.
class TLGUI_API TExportBookOption {
 public:
  virtual ~TExportBookOption() = default;
};

class TLGUI_API CPropSheetTavu : public CPropertySheet {
  DECLARE_DYNAMIC(CPropSheetTavu)
  DECLARE_MESSAGE_MAP()
 public:
  // Wizard kinds; each names its help prefix and its page picture.
  enum { KIND_CREATE = 0, KIND_IMPORT = 1, KIND_EXPORT = 2, KIND_PROPERTIES = 3, KIND_SEND = 4, KIND_PUBLISH = 5 };
  // Import sources.
  enum { IMPORT_FAVORITES = 1, IMPORT_BOOKMARKS = 2, IMPORT_ARCHIVE = 3 };
  // The dialogs the navigation knows by name: the progress page and the publish wizard's site pages.
  enum { IDD_PROGRESS = 138, IDD_SITE_SELECTION = 181, IDD_NEW_SITE_DESCR = 182, IDD_NEW_SITE_IDENT = 183 };

  CPropSheetTavu();
  explicit CPropSheetTavu(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropSheetTavu(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropSheetTavu() override;

  void Init();
  void AddWizardPage(CPropertyPage* page);
  // The page at a sheet index; null outside 0 .. count - 1.
  CPropertyPage* GetPageAt(int index) const;
  // The dialog id that Next (Back) must show from the page at `index`, or -1 where the general rule applies.
  int GetNextPageOverride(int index) const;
  int GetBackPageOverride(int index) const;

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnHelp();
  // The help topic the Help button opens now ("" with no page): the kind's prefix and the page's topic.
  CString GetHelpTopic() const;

  // The wizard data.
  TBookModel* m_pBook;
  TPtrArray* m_pBooks;
  TPtrArray* m_pImportBooks;
  CPtrArray* m_pExportBookOptions;  // of TExportBookOption*, owned
  TImportWizardData* m_pCurrentImportBook;
  CString m_strAuthorName;
  CString m_strAuthorPhoto;
  CString m_strAuthorEMail;
  int m_nBookStyle;
  CString m_strBookName;
  CString m_strReadPassword;
  CString m_strExportPath;
  CString m_strImportPath;
  BYTE m_bRefillImportList;
  int m_nExportFormat;
  int m_nExportOptions;
  BYTE m_bSendOption;
  CString m_strTempFolder;
  int m_nFillingDepth;
  int m_nFillingOption1, m_nFillingOption2, m_nFillingOption3;
  CTime m_timeFilling;
  TBookModel* m_pBookToShow;
  int m_nImportMode;
  int m_nWizardKind;
  int m_nImportIndex;
  int m_nImportCount;
  int m_nPublishOptions;
  CString m_strSiteName;
  BYTE m_bNewSite;
  CString m_strSitePath;
  CString m_strNewSiteName, m_strNewSiteUrl, m_strNewSiteBrowsingUrl, m_strNewSiteUser, m_strNewSitePassword;
  CString m_strPublishZip;
  CString m_strPublishFolder;
  BYTE m_bStartPageFlag;
  BYTE m_bAnnounceByMail;
  CString m_strBrowsingUrl;
  BYTE m_bPublished;
  TContextModel* m_pContext;
  BYTE m_bFinishEnabled;
  ISimplePublisher* m_pPublisher;
  CPtrArray m_arrPages;
  CStringArray m_arrHelpPrefixes;

 private:
  int templateIdAt(int index) const;
  void deleteExportBookOptions();
};
