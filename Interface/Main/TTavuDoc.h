// TTavuDoc: the one main document; it keeps the main window's title in step with the current book and view mode.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/MfcWin/AfxOleDoc.h"

class CSingleDocTemplate;
class TBookModel;
class TTavuDoc;

// Hears every event of the global context and of the current book; the document holds it.
class TTavuDocListener : public TPropertyChangeListener {
 public:
  explicit TTavuDocListener(TTavuDoc* document) : m_pDocument(document) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TTavuDoc* m_pDocument;
};

class TLGUI_API TTavuDoc : public COleServerDoc {
  DECLARE_DYNCREATE(TTavuDoc)
 public:
  TTavuDoc();
  ~TTavuDoc() override;

  BOOL OnNewDocument() override;
  void Serialize(CArchive& archive) override;
  COleServerItem* OnGetEmbeddedItem() override;

  // The title after one event: acts on a book change, a view-mode change and a renamed book.
  void onContextEvent(TPropertyChangeEvent* event);
  // "<mode name> - Tomelo 2.0 - <book name>" for that mode and book (either may be missing).
  static CString makeTitle(int viewMode, TBookModel* book);

 protected:
  void listenToBook(TBookModel* book);
  void forgetBook(TBookModel* book);

  TTavuDocListener* m_pListener = nullptr;
};

// The template of the main window: TTavuDoc, TTavuFrame and TTavuView on that resource id; the
// caller owns it.
TLGUI_API CSingleDocTemplate* GetSingleDocTemplate(long resourceId);
