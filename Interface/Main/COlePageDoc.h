// COlePageDoc and COlePageItem: a page's file edited in its own program, the page given a new version at each save.
#pragma once
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxOleDoc.h"

class COlePageDoc;
class TPageModel;

// The link item of the file being edited.
class TLGUI_API COlePageItem : public COleClientItem {
  DECLARE_DYNAMIC(COlePageItem)
 public:
  explicit COlePageItem(COlePageDoc* document = nullptr);
  // OLE_SAVED gives the page a new version, OLE_CLOSED closes the item.
  void OnChange(OLE_NOTIFICATION notification, DWORD parameter) override;

  // "file://" and the file's path, then the page content's internal URL once bound to a page.
  CString m_strUrl;
  // The title given to LinkFromFile (a new document's).
  CString m_strTitle;
};

// The main frame owns one for the life of its window and hands it out on request; one file is edited
// at a time. The page bound to the document is kept (one reference) until its item goes.
class TLGUI_API COlePageDoc : public COleLinkingDoc {
  DECLARE_DYNCREATE(COlePageDoc)
 public:
  COlePageDoc();
  ~COlePageDoc() override;

  // Opens the file in its program through a new link item; FALSE (reported) when it cannot.
  BOOL LinkFromFile(CString path, LPCSTR title);
  // Binds the open item to the page: its URL becomes the page content's internal URL.
  void GetPage(TPageModel* page);
  // Adds a page for the item just linked (a new document) after the selection, else at the end.
  void InsertPage();

  void SaveItem();
  void CloseItem();
  // Null (message 1054) while another item is open and its program runs.
  COlePageItem* CreateItem();
  void DeleteItem();

  void Serialize(CArchive& archive) override { COleLinkingDoc::Serialize(archive); }
  void OnCloseDocument() override;

  TPageModel* page() const { return m_pPage; }
  COlePageItem* item() const { return m_pItem; }
  bool isClosed() const { return m_bClosed; }
  // The start of a new document's page: the language pack's page 10000, else "about:blank".
  static CString findTemporaryPageUrl();
  // What the documents of this process were asked ("link <path>", "page", "insert", "close"), for tests.
  static std::vector<std::string>& Recorded();

 private:
  HRESULT link(const CString& path, LPCSTR title);
  BOOL IsTomeloPadTested(const CString& path);
  BOOL IsTextPlainType(const CString& path, const CString& extension);
  BOOL RegisterTomeloPad() { return TRUE; }

  COlePageItem* m_pItem = nullptr;
  TPageModel* m_pPage = nullptr;
  bool m_bClosed = true;
  bool m_bSaved = false;
};
