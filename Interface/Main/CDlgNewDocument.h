// CDlgNewDocument: the dialog that makes a new blank document from a shell "New" template in a folder of the current book.
#pragma once
#include <functional>

#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TDialogHelp.h"
#include "Platform/MfcWin/AfxCmn.h"
#include "Platform/MfcWin/AfxDialog.h"

class CShellNewItem;
class CWindowPlacement;
class TPreferences;

// The list shows the applications offering a template for a type the program can show; after IDOK the
// caller reads the new file's path and the document's title, and checks that the file exists.
class TLGUI_API CDlgNewDocument : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 153,
    IDC_NAME = 1109,
    IDC_BROWSE = 1110,
    IDC_APP_ICON = 1111,
    IDC_APPS = 1112,
    IDS_DEFAULT_NAME = 937,
    IDM_NO_TEMPLATE = 1051,
  };
  explicit CDlgNewDocument(CWnd* parent = nullptr);
  ~CDlgNewDocument() override;
  INT_PTR DoModal() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;
  bool InsertAppItem(CShellNewItem* item);

  // After IDOK: the new file's path and the document's title.
  const CString& getFullPath() const { return m_strFullPath; }
  const CString& getTitle() const { return m_strTitle; }

  // The folder of new documents of this run for the current book, made when missing.
  void initFolder();
  const CString& getFolder() const { return m_strFolder; }
  // name made a file name of folder that no file holds yet: forbidden characters as "_", cut to leave
  // room for the extension, "name (n)" from 1 while taken.
  static CString makeUniqueFileName(const CString& folder, CString name, const CString& extension);
  CString makeUniqueFileName(const CString& name, const CString& extension) const {
    return makeUniqueFileName(m_strFolder, name, extension);
  }
  // The new file at the full path: the template copied, or an empty file; failures only traced.
  static void createFile(CShellNewItem* item, const CString& fullPath);

  // Tests of the commands that use the dialog answer in its place (with the path and title it would
  // give); null shows the dialog.
  using Answerer = std::function<INT_PTR(CString& fullPath, CString& title)>;
  static void setAnswerer(Answerer answerer);

  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnDoubleClick(NMHDR* header, LRESULT* result);
  void OnBrowse();
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

 protected:
  CShellNewItem* selectedItem();
  void showIcon(int row);

  CString m_strDocumentName;
  CString m_strTitle;
  CString m_strFileName;
  CString m_strFullPath;
  CImageList m_largeImages;
  CImageList m_smallImages;
  CString m_strFolder;
  int m_nSelected = -1;
  TPreferences* m_pPreferences = nullptr;
  CWindowPlacement* m_pPlacement = nullptr;
  TDialogHelp m_help;
  UINT m_nHelpId;
  CListCtrl m_list;
};
