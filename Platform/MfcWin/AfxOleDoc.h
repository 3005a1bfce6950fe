// The OLE document and server classes of the class library as stand-ins: they keep their members and hooks, and serve no OLE clients.
#pragma once
#include "Platform/Com/Guid.h"
#include "Platform/Com/Storage.h"
#include "Platform/MfcWin/AfxOle.h"

typedef DWORD DVASPECT;
#define OAT_INPLACE_SERVER 0
#define OAT_SERVER 1
#define OAT_CONTAINER 2
#define OAT_DISPATCH_OBJECT 3
#define OAT_DOC_OBJECT_SERVER 4

class COleServerItem;

#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF101
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF102

// A failed OLE call, thrown by pointer as the class library's exceptions are.
class COleException : public CException {
  DECLARE_DYNAMIC(COleException)
 public:
  explicit COleException(SCODE sc = S_OK) : m_sc(sc) {}
  SCODE m_sc;
};
[[noreturn]] void AfxThrowOleException(SCODE sc);

// A document that may keep its data in a compound file (m_bCompoundFile); no embedded objects are served.
class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)
 public:
  COleDocument() = default;
  ~COleDocument() override;
  void EnableCompoundFile(BOOL enable = TRUE) { m_bCompoundFile = enable; }
  BOOL IsEmbedded() const { return m_bEmbedded; }
  BOOL HasBlankItems() const { return FALSE; }
  void Serialize(CArchive& archive) override { CDocument::Serialize(archive); }
  void OnCloseDocument() override;
  virtual void OnFinalRelease() {}
  // The document's own data in its root storage: the stream "Contents" read into Serialize
  // (nothing when the storage has none), or written from Serialize of object (the document
  // when null) and the storage committed. A refusal of the storage throws COleException.
  void LoadFromStorage();
  void SaveToStorage(CObject* object = nullptr);
  // The storages of embedded items would be committed here; the document has none.
  void CommitItems(BOOL) {}
  BOOL m_bCompoundFile = FALSE;
  LPSTORAGE m_lpRootStg = nullptr;  // released by the document when it closes
  BOOL m_bRemember = TRUE;
  BOOL m_bSameAsLoad = TRUE;
};

class COleLinkingDoc : public COleDocument {
  DECLARE_DYNAMIC(COleLinkingDoc)
 public:
  // Registration in the running-object table: there is none here; the answers say it succeeded.
  // The moniker is the path the document is registered under.
  BOOL Register(class COleObjectFactory*, LPCSTR path) {
    m_strMoniker = path ? path : "";
    return TRUE;
  }
  void Revoke() { m_strMoniker.Empty(); }
  BOOL RegisterIfServerAttached(LPCSTR path, BOOL) { return Register(nullptr, path); }
  CString m_strMoniker;
};

class COleServerDoc : public COleLinkingDoc {
  DECLARE_DYNAMIC(COleServerDoc)
 public:
  // The item an embedding client would see; none is asked for here.
  virtual COleServerItem* OnGetEmbeddedItem() { return nullptr; }
  COleServerItem* GetEmbeddedItem() { return OnGetEmbeddedItem(); }
  BOOL IsInPlaceActive() const { return FALSE; }
  // Ends the in-place user interface; a document is never in place active here, so there is none.
  virtual void OnDeactivateUI(BOOL undoable) { (void)undoable; }
  void UpdateAllItems(COleServerItem* = nullptr, LPARAM = 0, CObject* = nullptr, DVASPECT = 1) {}
  void NotifyChanged() {}
  void NotifySaved() {}
  // Items told of a change of the document (OLE_SAVED = 1, ...); there are none to tell.
  void NotifyAllItems(int, DWORD) {}
};

class COleServerItem : public CCmdTarget {
  DECLARE_DYNAMIC(COleServerItem)
 public:
  COleServerItem(COleServerDoc* document, BOOL autoDelete) : m_pDocument(document), m_bAutoDelete(autoDelete) {}
  ~COleServerItem() override = default;
  COleServerDoc* GetDocument() const { return m_pDocument; }
  virtual BOOL OnDraw(CDC*, CSize&) { return FALSE; }
  virtual BOOL OnGetExtent(DVASPECT, CSize& size) {
    size = CSize(0, 0);
    return FALSE;
  }
  virtual void Serialize(CArchive&) {}
  // An embedding container's storage to write the item into.
  virtual void OnSaveEmbedding(LPSTORAGE) {}
  COleDataSource* GetDataSource() { return &m_dataSource; }
  BOOL IsConnected() const { return FALSE; }

 protected:
  COleServerDoc* m_pDocument;
  BOOL m_bAutoDelete;
  COleDataSource m_dataSource;
};

class CDocObjectServerItem : public COleServerItem {
  DECLARE_DYNAMIC(CDocObjectServerItem)
 protected:
  CDocObjectServerItem(COleServerDoc* document, BOOL autoDelete) : COleServerItem(document, autoDelete) {}
  ~CDocObjectServerItem() override = default;
};

// The frame an in-place activation would use; it behaves as a plain frame.
class COleIPFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(COleIPFrameWnd)
};

class COleResizeBar : public CWnd {
  DECLARE_DYNAMIC(COleResizeBar)
 public:
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0xE820);
};

class COleObjectFactory : public CCmdTarget {
 public:
  static BOOL RegisterAll() { return TRUE; }
  static void RevokeAll() {}
  static BOOL UpdateRegistryAll(BOOL = TRUE) { return TRUE; }
};

// Connects a document template to its server class id; with no OLE clients it only remembers them.
class COleTemplateServer : public COleObjectFactory {
 public:
  BOOL ConnectTemplate(REFCLSID clsid, CDocTemplate* docTemplate, BOOL multiInstance);
  void UpdateRegistry(int type = OAT_INPLACE_SERVER, LPCSTR* = nullptr, LPCSTR* = nullptr, BOOL = TRUE) { m_nType = type; }
  CLSID m_clsid{};
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bMultiInstance = FALSE;
  int m_nType = -1;
};

void AfxOleSetUserCtrl(BOOL userControl);
BOOL AfxOleGetUserCtrl();
