// Documents whose data is one database: in a file of its own, or in the stream "VLT_db_stream" of their compound file; and the server items that write it into a container's storage.
#pragma once
#include "Platform/MfcWin/AfxOleDoc.h"

namespace vl_vlt {
class vl_database;
}

// The stream of a compound document that holds its database.
#define VLT_DB_STREAM "VLT_db_stream"

// A document whose database is a file: a new temporary file for a new document, the
// document's path once it is opened or saved. Every engine call runs in a fault-handling
// scope of the member.
class CVLTDocument : public CDocument {
  DECLARE_DYNCREATE(CVLTDocument)
 public:
  CVLTDocument() = default;
  ~CVLTDocument() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCSTR path) override;
  BOOL OnSaveDocument(LPCSTR path) override;
  void OnCloseDocument() override;
  // Storing saves the database (which writes only without transactions).
  void Serialize(CArchive& archive) override;

  vl_vlt::vl_database* GetDatabase() const { return m_pDatabase; }

 protected:
  vl_vlt::vl_database* m_pDatabase = nullptr;
};

// A compound document: its database is the stream "VLT_db_stream" of its root storage (a
// temporary compound file for a new document).
class CVLTOleDocument : public COleDocument {
  DECLARE_DYNCREATE(CVLTOleDocument)
 public:
  CVLTOleDocument();
  ~CVLTOleDocument() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCSTR path) override;
  BOOL OnSaveDocument(LPCSTR path) override;
  void OnCloseDocument() override;
  void OnFinalRelease() override;

  vl_vlt::vl_database* GetDatabase() const { return m_pDatabase; }

 protected:
  vl_vlt::vl_database* m_pDatabase = nullptr;
};

// The same around the linking protocol of its base.
class CVLTOleLinkingDoc : public COleLinkingDoc {
  DECLARE_DYNCREATE(CVLTOleLinkingDoc)
 public:
  CVLTOleLinkingDoc();
  ~CVLTOleLinkingDoc() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCSTR path) override;
  BOOL OnSaveDocument(LPCSTR path) override;
  void DeleteContents() override;
  void OnCloseDocument() override;
  void OnFinalRelease() override;

  vl_vlt::vl_database* GetDatabase() const { return m_pDatabase; }

 protected:
  vl_vlt::vl_database* m_pDatabase = nullptr;
};

// The same for a server document; an embedded (or plain-file) new document keeps its
// database in a temporary file.
class CVLTOleServerDoc : public COleServerDoc {
  DECLARE_DYNAMIC(CVLTOleServerDoc)
 public:
  CVLTOleServerDoc();
  ~CVLTOleServerDoc() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCSTR path) override;
  BOOL OnSaveDocument(LPCSTR path) override;
  void DeleteContents() override;
  void OnCloseDocument() override;

  vl_vlt::vl_database* GetDatabase() const { return m_pDatabase; }

 protected:
  vl_vlt::vl_database* m_pDatabase = nullptr;
};

// Items of a server document: saving the embedding copies the document's database into
// the stream "VLT_db_stream" of the container's storage.
class CVLTOleServerItem : public COleServerItem {
  DECLARE_DYNAMIC(CVLTOleServerItem)
 public:
  CVLTOleServerItem(COleServerDoc* document, BOOL autoDelete) : COleServerItem(document, autoDelete) {}
  ~CVLTOleServerItem() override = default;
  void OnSaveEmbedding(LPSTORAGE storage) override;
};

class CVLTDocObjectServerItem : public CDocObjectServerItem {
  DECLARE_DYNAMIC(CVLTDocObjectServerItem)
 public:
  void OnSaveEmbedding(LPSTORAGE storage) override;

 protected:
  CVLTDocObjectServerItem(COleServerDoc* document, BOOL autoDelete) : CDocObjectServerItem(document, autoDelete) {}
  ~CVLTDocObjectServerItem() override = default;
};
