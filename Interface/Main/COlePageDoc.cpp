// The page document as far as it can go here: requests recorded, the bound page held, no application run.
#include "Interface/Main/COlePageDoc.h"

#include "Data/Models/TPageModel.h"

IMPLEMENT_DYNCREATE(COlePageDoc, COleLinkingDoc)

COlePageDoc::COlePageDoc() = default;

COlePageDoc::~COlePageDoc() {
  if (m_pPage) m_pPage->release();
}

std::vector<std::string>& COlePageDoc::Recorded() {
  static std::vector<std::string> recorded;
  return recorded;
}

BOOL COlePageDoc::LinkFromFile(CString path, LPCSTR) {
  Recorded().push_back("link " + std::string(static_cast<LPCSTR>(path)));
  return FALSE;
}

void COlePageDoc::GetPage(TPageModel* page) {
  Recorded().push_back("page");
  if (page) page->addRef();
  if (m_pPage) m_pPage->release();
  m_pPage = page;
}

void COlePageDoc::InsertPage() { Recorded().push_back("insert"); }

void COlePageDoc::OnCloseDocument() {
  Recorded().push_back("close");
  if (m_pPage) m_pPage->release();
  m_pPage = nullptr;
  COleLinkingDoc::OnCloseDocument();
}
