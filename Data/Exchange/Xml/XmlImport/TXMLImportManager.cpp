// TXMLImportManager: loading the book document through the XML document object, and the import's progress phases.
#include "Data/Exchange/Xml/XmlImport/TXMLImportManager.h"

#include <memory>

#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/MonikerFile.h"

namespace {

// COM for the calling thread, for the length of one manager operation.
struct ComScope {
  // S_FALSE, the answer when the thread already has COM, also counts as success and needs its own
  // CoUninitialize. A failed call must not be balanced, so ok remembers which case it was.
  ComScope() : ok(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (ok) CoUninitialize();
  }
  bool ok;
};

// The version must match exactly: "1.10", " 1.0" and an empty text all give null, which both
// callers treat as an unsupported document.
std::unique_ptr<TVersion10XMLImport> readerFor(const CString& version, TXMLImportManager* manager) {
  if (version == "1.0") return std::make_unique<TVersion10XMLImport>(manager);
  if (version == "1.1") return std::make_unique<TVersion11XMLImport>(manager);
  return nullptr;
}

}  // namespace

// On false the caller gets no element: a root with another tag is released again before returning.
// A missing VERSION still gives true, with an empty version that readerFor then turns down.
bool TXMLImportManager::loadDocument(CComPtr<IXMLElement>& root, CString& version, bool* streamLoaded) {
  if (streamLoaded) *streamLoaded = false;
  tomelo::xml::RegisterXmlDocumentClass();
  CComPtr<IXMLDocument> document;
  if (FAILED(CoCreateInstance(CLSID_XMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDocument,
                              reinterpret_cast<void**>(&document))) ||
      !document)
    return false;
  CMonikerFile file;
  CFileException error;
  if (!file.Open(xmlDocumentPath, &error)) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID, "File Exception when opening file [%1], cause : [%2!d!]",
             (LPCSTR)xmlDocumentPath, error.m_cause);
    return false;
  }
  CComPtr<IPersistStreamInit> persist;
  if (FAILED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) || !persist)
    return false;
  // Set before Load, so a document that fails to parse still counts as reached and import sends
  // its closing notices for it.
  if (streamLoaded) *streamLoaded = true;
  if (FAILED(persist->Load(file.GetStream()))) return false;
  if (document->get_root(&root) != S_OK || !root) return false;
  if (TXMLImportUtils::tagName(root) != "PL_FILE") {
    root.Release();
    return false;
  }
  TXMLImportUtils::attributeText(root, "VERSION", version);
  return true;
}

bool TXMLImportManager::import(TImportData* job) {
  request = job;
  sendText(IDS_IMPORT_START);
  lastPercentage = 0;
  // The two shares add up to 100: opening and reading take the first 20, the second phase the
  // other 80. Progress inside a phase is a fraction, so 1.0 in phase 2 stands for the whole job.
  progress->setPhaseCount(2);
  progress->setTotalPercentageForPhase(1, 20);
  progress->setTotalPercentageForPhase(2, 80);
  if (job && job->callback) job->callback(3, 0, 0, nullptr, 0, job->userData);
  progress->setCurrentPercentageForPhase(1, 0);
  notifyGlobalProgress();
  // A refusal by the base class leaves here, without callback 4 or the end text.
  if (!TImportManager::import(job)) return false;
  // Declared before root and so destroyed after it: interface pointers must be released while COM
  // is still initialized.
  ComScope com;
  CComPtr<IXMLElement> root;
  CString version;
  bool streamLoaded = false;
  bool result = loadDocument(root, version, &streamLoaded);
  if (result) {
    sendText(IDS_IMPORT_VERSION_READ);
    // The reader lives only inside this block, so it is gone before root is released below.
    std::unique_ptr<TVersion10XMLImport> reader = readerFor(version, this);
    result = reader && reader->import(root, job);
  }
  root.Release();
  // Depends on streamLoaded and not on result, so the bar is filled and the job closed for a
  // failed parse or an unsupported version too. A file that could not be opened gets none of this.
  if (streamLoaded) {
    progress->setCurrentPercentageForPhase(2, 1.0f);
    notifyGlobalProgress();
    if (job && job->callback) job->callback(4, 0, 0, nullptr, 0, job->userData);
    sendText(IDS_IMPORT_END);
  }
  return result;
}

bool TXMLImportManager::getBooksInfoForWizard(TPtrArray* list) {
  if (!TImportManager::getBooksInfoForWizard(list)) return false;
  ComScope com;
  CComPtr<IXMLElement> root;
  CString version;
  if (!loadDocument(root, version)) return false;
  std::unique_ptr<TVersion10XMLImport> reader = readerFor(version, this);
  if (!reader) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "The imported file's Format Version (%1) is not supported",
             (LPCSTR)version);
    return false;
  }
  const bool result = reader->getBooksInfo(root, list);
  // The reader keeps a pointer to an element of this document, so it goes first, then the root,
  // and COM last.
  reader.reset();
  root.Release();
  return result;
}
