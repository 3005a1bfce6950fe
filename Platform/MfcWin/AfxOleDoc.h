// The OLE document and server classes of the class library as stand-ins: they keep their members and hooks, and serve no OLE clients.
#pragma once
#include "Platform/Com/Guid.h"
#include "Platform/Com/Storage.h"
#include "Platform/MfcWin/AfxCtl.h"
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

enum OLE_NOTIFICATION {
  OLE_CHANGED = 0,
  OLE_SAVED = 1,
  OLE_CLOSED = 2,
  OLE_RENAMED = 3,
  OLE_CHANGED_STATE = 4,
  OLE_CHANGED_ASPECT = 5,
};
enum OLERENDER { OLERENDER_NONE = 0, OLERENDER_DRAW = 1, OLERENDER_FORMAT = 2, OLERENDER_ASIS = 3 };
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)

// A link to a file edited in the desktop's program for its type; there is no OLE server here. The
// file's path lives in the item's storage in its document's compound file. Opening starts the desktop's
// opener for the file (ShellExecuteEx) and watches the file's folder: a change of the file's content
// (its size, modification time or inode unlike the last seen, also through a rename over it) reaches
// OnChange as OLE_SAVED on the thread that opened it, changes less than 500 ms apart (the window
// layer's clock) as one. The watch ends with Close (OLE_CLOSED) or Delete.
class COleClientItem : public CCmdTarget {
  DECLARE_DYNAMIC(COleClientItem)
 public:
  explicit COleClientItem(COleDocument* document = nullptr);
  ~COleClientItem() override;
  COleDocument* GetDocument() const { return m_pDocument; }

  // FALSE for a file that is missing or cannot be read, or a storage that cannot be written.
  BOOL CreateLinkFromFile(LPCSTR fileName, REFCLSID clsid = CLSID_NULL, OLERENDER render = OLERENDER_DRAW,
                          CLIPFORMAT format = 0, void* formatEtc = nullptr);
  // OLEIVERB_OPEN (and the primary verb): FALSE when the opener cannot start (always without a display).
  BOOL DoVerb(LONG verb, class CView* view, MSG* msg = nullptr);
  // While the process started for the file runs.
  BOOL IsRunning() const;
  // A change seen and not yet reported is reported first; then OLE_CLOSED.
  void Close(DWORD saveOption = 0);
  // Ends the watch and the process handle; with autoDelete, also the item's storage and the object.
  void Delete(BOOL autoDelete = TRUE);
  virtual void OnChange(OLE_NOTIFICATION notification, DWORD parameter);

  // The item's storage in the document's root storage (null before a link was made).
  LPSTORAGE GetStorage() const { return m_lpStorage; }
  CString GetStorageName() const { return m_strStorageName; }
  // The watch's look at the file, done by its timer; tests may call it.
  void CheckLinkedFile();

 protected:
  COleDocument* m_pDocument;
  LPSTORAGE m_lpStorage = nullptr;
  CString m_strStorageName;

 private:
  struct Watch;
  // Reads the folder's events; flush reports a change seen at once.
  void look(bool flush);
  bool readLinkPath(CString& path) const;
  void endWatch();
  Watch* m_pWatch = nullptr;
  HANDLE m_hProcess = nullptr;
};

void AfxOleSetUserCtrl(BOOL userControl);
BOOL AfxOleGetUserCtrl();
