// TDHTMLExportManager: the engine over one loaded page: each document's references taken into the Web book, the document saved with its header and sticker script, and registered.
#include <cstdint>
#include <string>
#include <vector>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Data/Exchange/DHtml/TDHTMLVisitors.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

// A null BSTR reads as empty text. The argument is copied, so the caller keeps ownership of it.
CString textOf(BSTR text) { return text ? CString(CComBSTR(text).ToUtf8().c_str()) : CString(); }

// A non-empty string attribute, or false.
bool stringAttribute(IHTMLElement* element, const char* name, CString& value) {
  CComVariant read;
  // A missing attribute does not come back as a string variant, so the type test turns it away
  // together with numbers and objects.
  if (FAILED(element->getAttribute(CComBSTR(name), 0, &read)) || read.vt != VT_BSTR || !read.bstrVal) return false;
  value = textOf(read.bstrVal);
  return !value.IsEmpty();
}

HRESULT setStringAttribute(IHTMLElement* element, const char* name, const CString& value) {
  CComVariant text(CComBSTR(static_cast<LPCSTR>(value)));
  return element->setAttribute(CComBSTR(name), text, -1);
}

// Tests for an interface and drops the reference again on return. The object must not be null.
template <class Itf>
bool isA(IUnknown* object, const IID& iid) {
  CComPtr<Itf> as;
  return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&as))) && as;
}

// Calls the request's callback with kind 0 and no percentage. localizeSource and localizeLink each
// start with it, so a document yields two ticks per element. A missing page, manager, request or
// callback makes it do nothing.
void progressTick(TDHTMLPageContext* page) {
  TExportData* request = page && page->manager ? page->manager->getRequest() : nullptr;
  if (request && request->callback) request->callback(0, 0, 0, nullptr, 0, request->userData);
}

void removeEmbed(CString& text) { text.Replace("embed:", ""); }

// Every element of the document in document order, read once.
std::vector<CComPtr<IHTMLElement>> elementsOf(IHTMLDocument2* document) {
  std::vector<CComPtr<IHTMLElement>> elements;
  CComPtr<IHTMLElementCollection> all;
  long count = 0;
  // A failed call or an empty document gives an empty vector, so the caller can loop over the
  // result without a check.
  if (FAILED(document->get_all(&all)) || !all || FAILED(all->get_length(&count)) || count <= 0) return elements;
  elements.reserve(size_t(count));
  for (long i = 0; i < count; ++i) {
    CComVariant index;
    index.vt = VT_UINT;
    index.uintVal = UINT(i);
    CComPtr<IDispatch> item;
    CComPtr<IHTMLElement> element;
    // Items without IHTMLElement are left out, so the vector can be shorter than count.
    if (SUCCEEDED(all->item(index, index, &item)) && item &&
        SUCCEEDED(item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))) && element)
      elements.push_back(element);
  }
  return elements;
}

}  // namespace

// url is both input and result: a reference relative to the document goes in, the combined and
// canonicalized address comes out. Callers that still need the original text pass a copy.
void TDHTMLExportManager::combineWithDocumentUrl(const CString& documentUrl, CString& url) {
  TUrl combined(documentUrl);
  combined.CombineUrl(url);
  combined.canonicalize(TUrl::kCanonicalFlags);
  url = combined.extendedUrlString(true);
}

CString TDHTMLExportManager::annotationColorText(DWORD colour) {
  // Used for each colour number other than 2, 3 and 4.
  DWORD value = 0xFEFEAB;
  if (colour == 2) value = 0xABFEAB;
  if (colour == 3) value = 0xABDFFE;
  if (colour == 4) value = 0xFEABFE;
  CString text;
  // The highest byte is printed first, so 0xABDFFE becomes "#ABDFFE". The format does not pad with
  // zeros, which works because each byte in use is 0xAB or more; a byte of 0x0A would print as a
  // single digit.
  text.FormatMessage("#%3!X!%2!X!%1!X!", int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
  return text;
}

// Returns 0 only when the background attribute was rewritten. In the other cases, such as no
// background or no local copy, it returns 1 and the attribute keeps its old value.
int TDHTMLExportManager::localizeBodyBackground(IHTMLElement* body, const CString& documentUrl,
                                                TDHTMLPageContext* page) {
  CComPtr<IHTMLBodyElement> element;
  if (!body || FAILED(body->QueryInterface(IID_IHTMLBodyElement, reinterpret_cast<void**>(&element))) || !element)
    return 1;
  CComBSTR background;
  if (FAILED(element->get_background(&background)) || !background || background.Length() == 0) return 1;
  CString url = textOf(background), reference;
  combineWithDocumentUrl(documentUrl, url);
  if (localReferenceForUrl(url, documentUrl, page, reference) != 0) return 1;
  return SUCCEEDED(element->put_background(CComBSTR(static_cast<LPCSTR>(reference)))) ? 0 : 1;
}

// Handles addresses of the form "embed:" followed by a file address or path. On 0 the file is in
// the table and reference points to it. On 1 reference is untouched and localizeSource falls back
// to the address itself.
int TDHTMLExportManager::localizeEmbeddedFile(const CString& url, const CString& documentUrl, TDHTMLPageContext* page,
                                              CString& reference) {
  TUrl address(url);
  if (address.getScheme(false).CompareNoCase("embed") != 0) return 1;
  CString inner = address.extendedUrlString(false);
  removeEmbed(inner);
  TUrl innerUrl(inner);
  CString file = inner;
  // A file: address has to be turned into a disk path first; other text is taken as a path
  // already.
  if (innerUrl.getProtocol().CompareNoCase("file") == 0) {
    innerUrl.canonicalize(TUrl::kCanonicalFlags);
    file = innerUrl.getFile();
  }
  if (file.IsEmpty() || !TPath::IsFileExists(file) || TPath::IsDirectory(file)) return 1;
  // The disk rule of the page's resources: the body of the page's own cache entry, or a file
  // under a file: page's folder; anything else would copy a private file into the book.
  CString ownFile, ownType;
  const bool ownEntry = page && findCachedFile(page->contentUrl, ownFile, ownType) && !ownFile.IsEmpty() &&
                        std::string(ownFile) == std::string(file);
  // An empty folder switches the second test off. With a null page both tests fail, so the file is
  // refused.
  const CString folder = page ? fileUrlFolder(page->contentUrl) : CString();
  const bool underPage = !folder.IsEmpty() && tomelo::win32::IsFileInsideFolder(std::string(file), std::string(folder));
  if (!ownEntry && !underPage) return 1;
  CString mime;
  CString extension;
  TPath::FindExtension(file, extension);
  if (TSystemMimeHelper().GetMimeTypeFromExtension(extension, mime) != 0) mime.Empty();
  const CString prefix = TDHTMLResourceTable::folderPrefix();
  // A document that processFrameDocument has already saved is in frameMap under this same
  // canonical form. Using its name makes the reference lead to the rewritten page instead of a
  // second, raw copy. The key must be built exactly as it is where the map is filled.
  const CString framed = page ? page->frameMap.get(TUrl::canonicalizedUrlString(inner, true, TUrl::kCanonicalFlags))
                              : CString();
  if (!framed.IsEmpty()) {
    relativeReference(prefix, framed, reference);
    return 0;
  }
  CString name;
  if (mime.CompareNoCase("text/html") == 0)
    fileTable->newName(file, mime, CString(), name);
  else
    fileTable->lookupName(inner, mime, CString(), name);
  fileTable->addFile(file, name, inner);
  relativeReference(prefix, name, reference);
  return 0;
}

// Points src at a file of the book if there is one, and otherwise at the full address. A relative
// src could not stay, because the saved document no longer lies where that reference was resolved.
// Elements without a src return 1 and are not changed.
HRESULT TDHTMLExportManager::localizeSource(IHTMLElement* element, const CString& documentUrl,
                                            TDHTMLPageContext* page) {
  progressTick(page);
  CString src;
  if (!element || !stringAttribute(element, "src", src)) return 1;
  CString url = src;
  combineWithDocumentUrl(documentUrl, url);
  if (url.IsEmpty()) return E_FAIL;
  CString value;
  if (TUrl(url).getScheme(false).CompareNoCase("embed") != 0) {
    // Without a local copy the absolute address is written, so the reader still fetches the
    // resource from its original place.
    if (localReferenceForUrl(url, documentUrl, page, value) != 0) value = TUrl(url).simpleUrlString(true);
  } else if (localizeEmbeddedFile(url, documentUrl, page, value) != 0) {
    value = TUrl(url).simpleUrlString(true);
    removeEmbed(value);
    // A reader's machine has no such file.
    if (TUrl(value).getProtocol().CompareNoCase("file") == 0) value.Empty();
  }
  return setStringAttribute(element, "src", value);
}

// The cases are tested in order: images are skipped, base elements only noted, link elements
// pointed at local copies, and the remaining href values made absolute and wrapped. The order
// matters because each case returns before the next one can touch the element.
HRESULT TDHTMLExportManager::localizeLink(IHTMLElement* element, const CString& documentUrl, TDHTMLPageContext* page) {
  progressTick(page);
  // In this object model an image has an href of its own as well; its address has been dealt with
  // through src.
  if (!element || isA<IHTMLImgElement>(element, IID_IHTMLImgElement)) return 0;
  CString href;
  if (!stringAttribute(element, "href", href)) return 1;
  if (isA<IHTMLBaseElement>(element, IID_IHTMLBaseElement)) {
    // The base is only flagged here. processFrameDocument rewrites it once the walk over the
    // elements is complete.
    if (page) page->baseFound = true;
    return 0;
  }
  CComPtr<IHTMLLinkElement> link;
  if (SUCCEEDED(element->QueryInterface(IID_IHTMLLinkElement, reinterpret_cast<void**>(&link))) && link) {
    CString url = href, reference;
    combineWithDocumentUrl(documentUrl, url);
    // Without a local copy the link element keeps its original href.
    if (localReferenceForUrl(url, documentUrl, page, reference) != 0) return E_FAIL;
    return SUCCEEDED(link->put_href(CComBSTR(static_cast<LPCSTR>(reference)))) ? S_OK : E_FAIL;
  }
  // A mail or script link with its protocol's handler registered stays as it is; the registry is asked only
  // for those two schemes.
  TUrl parsed(href);
  const CString bare = parsed.getScheme(false);
  if ((bare.CompareNoCase("mailto") == 0 || bare.CompareNoCase("javascript") == 0) && !parsed.getScheme(true).IsEmpty())
    return 0;
  // A mail or script link without a registered handler also arrives here and is treated like an
  // ordinary link.
  CString url = href;
  combineWithDocumentUrl(documentUrl, url);
  const CString plain = TUrl(url).simpleUrlString(true);
  CString value = plain;
  const CString wrapper = tlshare::exchangeText(IDS_DHTML_LINK_WRAPPER);
  // The wrapper text receives the absolute address as its %1. If there is no wrapper text, the
  // plain address is written.
  if (!wrapper.IsEmpty()) value.FormatMessage(wrapper, static_cast<LPCSTR>(plain));
  return setStringAttribute(element, "href", value);
}

// The save visitor's producer: processFrameDocument stores it in the record together with the
// document and the page context, which is why both arrive as void pointers. It builds one Sticker
// call per matching sticker. The text stays empty if the request excludes stickers or none belongs
// to this document.
void TDHTMLExportManager::buildStickerScript(CString& text, void* documentPointer, void* pagePointer) {
  text.Empty();
  auto* document = static_cast<IHTMLDocument2*>(documentPointer);
  auto* page = static_cast<TDHTMLPageContext*>(pagePointer);
  if (!document || !page || !page->page || !page->manager) return;
  TExportData* request = page->manager->getRequest();
  if (request && !request->includeStickers) return;
  CComBSTR url;
  document->get_URL(&url);
  const CString own = TUrl::canonicalizedUrlString(textOf(url), false, TUrl::kCanonicalFlags);
  TModelIterator* annotations = page->page->getAnnotations();
  if (!annotations) return;
  CString lines;
  while (annotations->hasMoreElements()) {
    auto* annotation = static_cast<TAnnotationModel*>(annotations->nextElement());
    if (!annotation) continue;
    const CString contentUrl = annotation->getContentUrl();
    const CString form = contentUrl.IsEmpty() ? CString()
                                              : TUrl::canonicalizedUrlString(contentUrl, false, TUrl::kCanonicalFlags);
    // Both addresses are canonicalized with the same flags before they are compared, so a sticker
    // lands in the frame it was placed on. A sticker without a content address matches each
    // document it is tested against. The kind test must come before the cast below.
    if ((form.IsEmpty() || form.CompareNoCase(own) == 0) && annotation->isKindOf(T_STICKER_MODEL_NAME)) {
      auto* sticker = static_cast<TStickerModel*>(annotation);
      const TPoint position = sticker->getPosition(), size = sticker->getSize();
      CString note = annotation->getTextContent();
      if (note.IsEmpty()) note = tlshare::exchangeText(IDS_DHTML_STICKER_TEXT);
      note.Replace("\r\n\r\n", "  ");
      // This pair has to go before the single breaks. Otherwise the "\r\n" in the middle of
      // "\n\r\n\r" would be replaced first, leaving a lone "\n" and a lone "\r" inside the script
      // string.
      note.Replace("\n\r\n\r", "  ");
      note.Replace("\r\n", " ");
      note.Replace("\n\r", " ");
      // Escaping comes last, on the final text, just before it is placed between quotes in the
      // script.
      escapeForScript(note);
      CString anchor, line;
      // The name is the low 32 bits of the database object's address as a signed decimal:
      // 0x12345678 gives "a_305419896". Being an address, it can differ from one run to the next.
      anchor.FormatMessage("a_%1!d!", int(uint32_t(reinterpret_cast<uintptr_t>(annotation->getDBObject()))));
      // The vertical position comes before the horizontal one: a sticker at x 10, y 20 with size
      // 200 by 100 ends in 20,10,200,100.
      line.FormatMessage("Sticker(\"%1\",\"%2\",\"%3\",%4!d!,%5!d!,%6!d!,%7!d!);\n", static_cast<LPCSTR>(anchor),
                         static_cast<LPCSTR>(note), static_cast<LPCSTR>(annotationColorText(annotation->getColor())),
                         position.y, position.x, size.x, size.y);
      lines += line;
    }
    // Each annotation from the iterator is released here whether it matched or not, and the
    // iterator itself is deleted after the loop.
    annotation->release();
  }
  delete annotations;
  if (!lines.IsEmpty()) text = "<SCRIPT>\n" + lines + "</SCRIPT>\n";
}

// Rewrites the references of one loaded document in place, saves it to a work file and registers
// that file. The rewriting must come first, because the serializer writes the document as it then
// stands. An early return leaves the document out of both the file table and frameMap.
void TDHTMLExportManager::processFrameDocument(IHTMLDocument2* document, void* context) {
  auto* page = static_cast<TDHTMLPageContext*>(context);
  if (!document || !page || !page->manager) return;
  TDHTMLExportManager* manager = page->manager;
  CComBSTR urlText;
  document->get_URL(&urlText);
  const CString documentUrl = textOf(urlText);
  CComPtr<IHTMLElement> body;
  if (SUCCEEDED(document->get_body(&body)) && body) manager->localizeBodyBackground(body, documentUrl, page);
  // The rewrites below change attributes only; walking a snapshot of the elements keeps the
  // document's live collection from being rebuilt after every rewrite.
  const std::vector<CComPtr<IHTMLElement>> elements = elementsOf(document);
  for (const CComPtr<IHTMLElement>& element : elements) {
    // The results are ignored on purpose of the walk: an element that cannot be localized must not
    // stop the others from being handled.
    manager->localizeSource(element, documentUrl, page);
    manager->localizeLink(element, documentUrl, page);
  }
  // A second pass, so that the base elements change only after each src and href has been read and
  // rewritten. The flag sits in the page context and is not reset here, so a later document with
  // the same context may make this pass without having a base.
  if (page->baseFound)
    for (const CComPtr<IHTMLElement>& element : elements) {
      CComPtr<IHTMLBaseElement> base;
      if (SUCCEEDED(element->QueryInterface(IID_IHTMLBaseElement, reinterpret_cast<void**>(&base))) && base)
        base->put_href(CComBSTR(""));
    }
  CString path;
  TPath::CreateRandomFilePath(manager->getWorkFolder(), ".htm", path);
  // The record lives on the stack and holds plain pointers to the document and the page. It is
  // passed to SaveAsHtml as a parameter and has to exist until that call returns.
  TDHTMLSaveVisitRecord record;
  record.text = tlshare::exchangeText(IDS_DHTML_HEADER);
  record.first = document;
  record.producer = &TDHTMLExportManager::buildStickerScript;
  record.second = page;
  CComPtr<IDomUtils> utils;
  HRESULT saved = E_FAIL;
  if (SUCCEEDED(CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils,
                                 reinterpret_cast<void**>(&utils))) &&
      utils) {
    TDHTMLSaveVisitor* visitor = TDHTMLSaveVisitor::create();
    saved = utils->SaveAsHtml(document, CComBSTR(static_cast<LPCSTR>(path)), visitor, tlshare::paramOfRecord(&record));
    visitor->Release();
  }
  // A document the serializer did not keep names no file: registered, it would fail the archive.
  if (saved != S_OK || !TPath::IsFileExists(path)) return;
  CString localFile, mime;
  // The document's own cache entry is needed for its media type. Without one the saved file is not
  // registered.
  if (!manager->findCachedFile(documentUrl, localFile, mime, fileUrlFolder(page->contentUrl)) || localFile.IsEmpty())
    return;
  CString name;
  manager->getFileTable()->newName(documentUrl, "text/html", CString(), name);
  // If the address is itself a GIF or JPEG, the loaded document is just a page around the picture.
  // That page is registered under its own path, so it does not take over the picture's address in
  // the table.
  const bool picture = mime.CompareNoCase("image/gif") == 0 || mime.CompareNoCase("image/jpeg") == 0;
  manager->getFileTable()->addFile(path, name, picture ? path : documentUrl);
  // Filled in last, so a name found in the map belongs to a file already in the table.
  // localizeEmbeddedFile looks it up with the same canonical form.
  page->frameMap.put(TUrl::canonicalizedUrlString(documentUrl, true, TUrl::kCanonicalFlags), name);
}
