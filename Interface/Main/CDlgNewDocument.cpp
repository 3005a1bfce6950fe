// The new-document dialog's answer, as the installed answerer gives it.
#include "Interface/Main/CDlgNewDocument.h"

namespace {
CDlgNewDocument::Answerer& answerer() {
  static CDlgNewDocument::Answerer installed;
  return installed;
}
}  // namespace

CDlgNewDocument::CDlgNewDocument(CWnd* parent) : CDialog(IDD, parent) {}

INT_PTR CDlgNewDocument::DoModal() {
  Answerer answer = answerer();
  return answer ? answer(m_strFullPath, m_strTitle) : IDCANCEL;
}

void CDlgNewDocument::setAnswerer(Answerer answer) { answerer() = std::move(answer); }
