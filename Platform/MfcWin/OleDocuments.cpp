// The OLE document and server stand-ins: their run-time classes, the little state they keep, and the document's own stream.
#include "Platform/MfcWin/AfxOleDoc.h"

#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CFile.h"

// Gives the OLE document classes their run-time class data and moves a document to and from the
// "Contents" stream of its root storage. Loading and saving wrap that stream in a CFile, put an
// archive over it and call Serialize; failed storage calls become COleException. The root storage
// is released on close or, failing that, in the destructor.
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)
IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)
IMPLEMENT_DYNAMIC(COleServerDoc, COleLinkingDoc)
IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocObjectServerItem, COleServerItem)
IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(COleResizeBar, CWnd)

namespace {
bool gUserControl = false;

// Compound files require streams inside a storage to be opened for exclusive sharing.
constexpr DWORD kExclusive = STGM_SHARE_EXCLUSIVE;

// A file over a stream of a storage, for the document's archive; a refusal throws COleException.
class StreamFile final : public CFile {
 public:
  // Takes over the caller's reference without adding one; the destructor releases it.
  explicit StreamFile(IStream* stream) : stream_(stream) {}
  ~StreamFile() override { stream_->Release(); }
  UINT Read(void* buffer, UINT count) override {
    ULONG n = 0;
    check(stream_->Read(buffer, count, &n));
    return n;
  }
  void Write(const void* buffer, UINT count) override {
    ULONG n = 0;
    check(stream_->Write(buffer, count, &n));
    // A short write can come with a success code, but the archive counts on all its bytes being
    // stored.
    if (n != count) AfxThrowOleException(STG_E_MEDIUMFULL);
  }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}

 private:
  static void check(HRESULT hr) {
    if (FAILED(hr)) AfxThrowOleException(hr);
  }
  IStream* stream_;
};

}  // namespace

void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }

void COleDocument::LoadFromStorage() {
  if (!m_lpRootStg) return;
  IStream* stream = nullptr;
  HRESULT hr = m_lpRootStg->OpenStream(u"Contents", nullptr, STGM_READ | kExclusive, 0, &stream);
  // A storage without the stream has nothing to load, so the document is left as it is.
  if (hr == STG_E_FILENOTFOUND) return;
  if (FAILED(hr)) AfxThrowOleException(hr);
  StreamFile file(stream);
  // Declared after the file, so it is destroyed first. If Serialize throws, the flag keeps the
  // destructor from flushing during the unwinding.
  CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
  archive.m_pDocument = this;
  Serialize(archive);
  archive.Close();
}

void COleDocument::SaveToStorage(CObject* object) {
  if (!m_lpRootStg) AfxThrowOleException(E_UNEXPECTED);
  IStream* stream = nullptr;
  HRESULT hr = m_lpRootStg->CreateStream(u"Contents", STGM_READWRITE | kExclusive | STGM_CREATE, 0, 0, &stream);
  if (FAILED(hr)) AfxThrowOleException(hr);
  {
    // The inner block ends the archive and releases the stream before the storage is committed.
    StreamFile file(stream);
    CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    archive.m_pDocument = this;
    (object ? object : this)->Serialize(archive);
    archive.Close();
  }
  hr = m_lpRootStg->Commit(STGC_DEFAULT);
  if (FAILED(hr)) AfxThrowOleException(hr);
}

COleDocument::~COleDocument() {
  if (m_lpRootStg) m_lpRootStg->Release();
}

void COleDocument::OnCloseDocument() {
  if (m_lpRootStg) {
    // Released before the base call, which may delete the document, and cleared so that the
    // destructor doesn't release it again.
    m_lpRootStg->Release();
    m_lpRootStg = nullptr;
  }
  CDocument::OnCloseDocument();
}

BOOL COleResizeBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CWnd::Create(AfxRegisterWndClass(0), nullptr, style, CRect(0, 0, 0, 0), parent, id);
}

BOOL COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* docTemplate, BOOL multiInstance) {
  m_clsid = clsid;
  m_pDocTemplate = docTemplate;
  m_bMultiInstance = multiInstance;
  return docTemplate != nullptr;
}

void AfxOleSetUserCtrl(BOOL userControl) { gUserControl = userControl != FALSE; }
BOOL AfxOleGetUserCtrl() { return gUserControl ? TRUE : FALSE; }
