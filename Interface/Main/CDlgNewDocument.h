// CDlgNewDocument: the dialog that makes a new office document from a shell "New" template for the current book (here what the new-document command reads of it).
#pragma once
#include <functional>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxDialog.h"

// The list of templates and the making of the file are not part of this library yet: DoModal
// answers what the installed answerer says (IDCANCEL without one), having set the file and title
// it would have made.
class TLGUI_API CDlgNewDocument : public CDialog {
 public:
  enum { IDD = 153 };
  explicit CDlgNewDocument(CWnd* parent = nullptr);
  INT_PTR DoModal() override;

  // After IDOK: the new file's path and the document's title.
  const CString& getFullPath() const { return m_strFullPath; }
  const CString& getTitle() const { return m_strTitle; }

  using Answerer = std::function<INT_PTR(CString& fullPath, CString& title)>;
  static void setAnswerer(Answerer answerer);

 protected:
  CString m_strFullPath;
  CString m_strTitle;
};
