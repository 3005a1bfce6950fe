// COlePageDoc: the document through which a page's file is edited in its own application (here without the linking itself).
#pragma once
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxOleDoc.h"

class TPageModel;

// The main frame owns one for the life of its window and hands it out on request. Until the OLE
// link to another application can be made here, linking a file fails and nothing is opened; the
// page bound to the document is kept (one reference) until it closes.
class TLGUI_API COlePageDoc : public COleLinkingDoc {
  DECLARE_DYNCREATE(COlePageDoc)
 public:
  COlePageDoc();
  ~COlePageDoc() override;

  // FALSE: no application is started for the file.
  BOOL LinkFromFile(CString path, LPCSTR title);
  // Binds the open item to the page.
  void GetPage(TPageModel* page);
  // Adds a page for the item just linked; there is none.
  void InsertPage();
  void OnCloseDocument() override;

  TPageModel* page() const { return m_pPage; }
  // What the documents of this process were asked ("link <path>", "page", "insert", "close"), for tests.
  static std::vector<std::string>& Recorded();

 protected:
  TPageModel* m_pPage = nullptr;
};
