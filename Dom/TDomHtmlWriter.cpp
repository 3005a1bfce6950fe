// The HTML serializer: the writers of each element kind and the save of a document.
#include "Dom/TDomHtmlWriter.h"

#include <cstring>
#include <new>

#include "Dom/TDomFileStream.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/CFile.h"

namespace {

// A template's "%1" replaced by the attribute text as it is; the template's own line feeds become CR LF.
CString startTag(LPCSTR startTemplate, const CString& attributes) {
  // Formatting does not scan the inserted text again, so a percent sign in an attribute value
  // survives. Empty attributes leave the blank: "<HTML %1>" gives "<HTML >".
  CString tag;
  tag.FormatMessage(startTemplate, attributes);
  return tag;
}

// If the name cannot be read, the result is empty and matches no tag.
CString tagNameOf(IHTMLElement* element) {
  CComBSTR name;
  element->get_tagName(&name);
  return narrowText(name);
}

template <class I>
bool supports(IHTMLElement* element) {
  CComQIPtr<I> kind(element);
  return kind != nullptr;
}

// An item of a collection by its position, asked the way the DOM's own callers ask: VT_UINT name, no index.
HRESULT itemAt(IHTMLElementCollection* collection, long i, IDispatch** item) {
  VARIANT name, index;
  VariantInit(&name);
  VariantInit(&index);
  name.vt = VT_UINT;
  name.uintVal = static_cast<UINT>(i);
  return collection->item(name, index, item);
}

// The first element of all whose tag name is "HTML", or null.
CComPtr<IHTMLElement> findRoot(IHTMLDocument2* document) {
  CComPtr<IHTMLElementCollection> all;
  long length = 0;
  if (FAILED(document->get_all(&all)) || !all || FAILED(all->get_length(&length))) return nullptr;
  for (long i = 0; i < length; ++i) {
    CComPtr<IDispatch> item;
    // A position that yields no item is passed over, so one bad entry does not hide the root.
    if (FAILED(itemAt(all, i, &item)) || !item) continue;
    CComQIPtr<IHTMLElement> element(item.p);
    if (element && tagNameOf(element) == "HTML") return CComPtr<IHTMLElement>(element.p);
  }
  return nullptr;
}

// CFile::Remove throws on failure. SaveDocument also calls this outside its try block, where an
// exception would escape to the caller.
void removeQuietly(const CString& path) {
  try {
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
  }
}

}  // namespace

TDomHtmlWriter::TDomHtmlWriter(IDomFrameVisitor* visitor, const VARIANT& param) : m_visitor(visitor) {
  m_frameSrc.visitor = visitor;
  VariantInit(&m_frameSrc.param);
  // A bitwise copy: it duplicates no string and adds no reference, so whatever param points to
  // must outlive the writer's use of it. Without a visitor it stays VT_EMPTY.
  if (visitor) std::memcpy(&m_frameSrc.param, &param, sizeof(VARIANT));
}

// Needs SetFile first. File errors become false, which callers turn into E_FAIL; other exceptions
// pass up to SaveDocument.
bool TDomHtmlWriter::Write(const CString& text) {
  try {
    m_file->Write(static_cast<LPCSTR>(text), static_cast<UINT>(text.GetLength()));
    return true;
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

HRESULT TDomHtmlWriter::WriteContainer(IHTMLElement* element, LPCSTR startTemplate, const CString& attributes,
                                       LPCSTR endTag) {
  if (!Write(startTag(startTemplate, attributes))) return E_FAIL;
  // The children's status is held back until the end tag is out, so a failing child still leaves
  // the element closed. A failed write of either tag returns at once.
  HRESULT status = WriteChildElements(element);
  if (!Write(endTag)) return E_FAIL;
  return status;
}

// The templates for this end before the ">", as in "<META %1", and it is added after formatting.
// There is no end tag, so children follow the tag in the output.
HRESULT TDomHtmlWriter::WriteEmpty(IHTMLElement* element, LPCSTR startTemplate, const CString& attributes) {
  if (!Write(startTag(startTemplate, attributes) + ">\n")) return E_FAIL;
  return WriteChildElements(element);
}

void TDomHtmlWriter::VisitHead(IHTMLElement* head, long phase) {
  if (!m_visitor) return;
  auto* stream = new TDomFileStream(m_file);
  // The visitor's result is ignored: it can add text around the head but cannot stop the save.
  m_visitor->WriteHeadPart(head, phase, stream, m_frameSrc.param);
  stream->Detach();
  stream->Release();
}

HRESULT TDomHtmlWriter::WriteHtmlRoot(IHTMLElement* element) {
  CString attributes;
  // The result needs no check: an element of another kind leaves the text empty, and the tag is
  // written without attributes.
  FormatHtmlAttributes(element, attributes);
  return WriteContainer(element, "<HTML %1>\n", attributes, "</HTML>\n");
}

// Picks the writer by tag name first, then by the first interface the element supports, so the
// order of the tests decides for an element that fits several. Other kinds answer S_FALSE, and
// neither they nor their children are written.
HRESULT TDomHtmlWriter::WriteDomElement(IHTMLElement* element) {
  const CString tag = tagNameOf(element);
  if (tag == "HEAD") return WriteHeadElement(element);
  if (tag == "NOSCRIPT") return WriteNoScriptStart(element);
  if (tag == "/NOSCRIPT") return WriteNoScriptEnd(element);
  if (tag == "NOFRAMES") return WriteNoFramesElement(element);
  if (supports<IHTMLBodyElement>(element)) return WriteBodyElement(element);
  if (supports<IHTMLFrameSetElement>(element)) return WriteFrameSetElement(element);
  if (supports<IHTMLFrameElement>(element)) return WriteFrameElement(element);
  if (supports<IHTMLIFrameElement>(element)) return WriteIFrameElement(element);
  if (supports<IHTMLBaseElement>(element)) return WriteBaseElement(element);
  if (supports<IHTMLMetaElement>(element)) return WriteMetaElement(element);
  if (supports<IHTMLTitleElement>(element)) return WriteTitleElement(element);
  if (supports<IHTMLScriptElement>(element)) return WriteScriptElement(element);
  if (supports<IHTMLStyleElement>(element)) return WriteStyleElement(element);
  if (supports<IHTMLLinkElement>(element)) return WriteLinkElement(element);
  if (supports<IHTMLCommentElement>(element)) return WriteCommentElement(element);
  if (supports<IHTMLBGsound>(element)) return WriteBgSoundElement(element);
  if (supports<IHTMLBaseFontElement>(element)) return WriteBaseFontElement(element);
  return S_FALSE;
}

HRESULT TDomHtmlWriter::WriteChildElements(IHTMLElement* element) {
  CComPtr<IDispatch> children;
  HRESULT hr = element->get_children(&children);
  // An element without children returns the success code of get_children.
  if (FAILED(hr) || !children) return hr;
  CComQIPtr<IHTMLElementCollection> collection(children.p);
  if (!collection) {
    // The answer may be a single element instead of a collection; it is then written directly.
    CComQIPtr<IHTMLElement> only(children.p);
    return only ? WriteDomElement(only) : hr;
  }
  long length = 0;
  HRESULT status = collection->get_length(&length);
  if (FAILED(status)) return status;
  // A failing child does not end the walk, so its later siblings are still written. The status is
  // overwritten as the walk goes on; an item that is no HTML element leaves it as it was.
  for (long i = 0; i < length; ++i) {
    CComPtr<IDispatch> item;
    hr = itemAt(collection, i, &item);
    if (FAILED(hr) || !item) {
      status = hr;
      continue;
    }
    CComQIPtr<IHTMLElement> child(item.p);
    if (child) status = WriteDomElement(child);
  }
  return status;
}

HRESULT TDomHtmlWriter::WriteHeadElement(IHTMLElement* element) {
  CString attributes;
  FormatHeadAttributes(element, attributes);
  // The visitor is called four times: phase 0 before the start tag, 1 right after it, 2 after the
  // children, and 3 after the end tag. The numbers tell it where its text lands, so they must keep
  // these places.
  VisitHead(element, 0);
  if (!Write(startTag("<HEAD %1>\n", attributes))) return E_FAIL;
  VisitHead(element, 1);
  HRESULT status = WriteChildElements(element);
  VisitHead(element, 2);
  if (!Write("</HEAD>\n")) return E_FAIL;
  VisitHead(element, 3);
  return status;
}

// Start and end are separate elements of the tree, "NOSCRIPT" and "/NOSCRIPT", each writing its
// own tag. WriteContainer would therefore close the element twice.
HRESULT TDomHtmlWriter::WriteNoScriptStart(IHTMLElement*) {
  return Write("<NOSCRIPT>\n") ? S_FALSE : E_FAIL;
}

HRESULT TDomHtmlWriter::WriteNoScriptEnd(IHTMLElement*) {
  return Write("</NOSCRIPT>\n") ? S_FALSE : E_FAIL;
}

HRESULT TDomHtmlWriter::WriteNoFramesElement(IHTMLElement* element) {
  CString attributes;
  FormatNoFramesAttributes(element, attributes);
  return WriteContainer(element, "<NOFRAMES %1>\n", attributes, "</NOFRAMES>\n");
}

HRESULT TDomHtmlWriter::WriteBodyElement(IHTMLElement* element) {
  CComBSTR html;
  // The outer HTML already holds the body's own tags and everything inside, so the children are
  // not walked; that would write them twice. Without it nothing is written.
  if (FAILED(element->get_outerHTML(&html)) || !html.m_str) return S_FALSE;
  return Write(narrowText(html)) ? S_OK : E_FAIL;
}

HRESULT TDomHtmlWriter::WriteFrameSetElement(IHTMLElement* element) {
  CString attributes;
  FormatFrameSetAttributes(element, attributes);
  return WriteContainer(element, "<FRAMESET %1>\n", attributes, "</FRAMESET>\n");
}

HRESULT TDomHtmlWriter::WriteFrameElement(IHTMLElement* element) {
  CString attributes;
  // m_frameSrc carries the visitor and its parameter, which supply the src of the rebuilt frame.
  FormatFrameAttributes(element, attributes, m_frameSrc);
  return WriteContainer(element, "<FRAME %1>\n", attributes, "</FRAME>\n");
}

HRESULT TDomHtmlWriter::WriteIFrameElement(IHTMLElement* element) {
  CString attributes;
  FormatIFrameAttributes(element, attributes, m_frameSrc);
  return WriteContainer(element, "<IFRAME %1>\n", attributes, "</IFRAME>\n");
}

HRESULT TDomHtmlWriter::WriteBaseElement(IHTMLElement* element) {
  CString attributes;
  FormatBaseAttributes(element, attributes);
  return WriteEmpty(element, "<BASE %1", attributes);
}

HRESULT TDomHtmlWriter::WriteMetaElement(IHTMLElement* element) {
  CString attributes;
  FormatMetaAttributes(element, attributes);
  return WriteEmpty(element, "<META %1", attributes);
}

HRESULT TDomHtmlWriter::WriteLinkElement(IHTMLElement* element) {
  CString attributes;
  FormatLinkAttributes(element, attributes);
  return WriteEmpty(element, "<LINK %1", attributes);
}

HRESULT TDomHtmlWriter::WriteBgSoundElement(IHTMLElement* element) {
  CString attributes;
  FormatBgSoundAttributes(element, attributes);
  return WriteEmpty(element, "<BGSOUND %1", attributes);
}

HRESULT TDomHtmlWriter::WriteBaseFontElement(IHTMLElement* element) {
  CString attributes;
  FormatBaseFontAttributes(element, attributes);
  return WriteEmpty(element, "<BASEFONT %1", attributes);
}

HRESULT TDomHtmlWriter::WriteTitleElement(IHTMLElement* element) {
  CString attributes;
  FormatTitleAttributes(element, attributes);
  CComQIPtr<IHTMLTitleElement> title(element);
  CComBSTR text;
  // If the text cannot be read it stays null, which gives an empty title.
  if (title) title->get_text(&text);
  return Write(startTag("<TITLE %1>\n", attributes) + narrowText(text) + "</TITLE>\n") ? S_OK : E_FAIL;
}

// The code comes from the text property, not from child elements. A script without inline text
// still gets its tags, so one loaded through src is kept.
HRESULT TDomHtmlWriter::WriteScriptElement(IHTMLElement* element) {
  CString attributes;
  FormatScriptAttributes(element, attributes);
  CComQIPtr<IHTMLScriptElement> script(element);
  CComBSTR text;
  if (script) script->get_text(&text);
  return Write(startTag("<SCRIPT %1>\n", attributes) + narrowText(text) + "\n</SCRIPT>\n") ? S_OK : E_FAIL;
}

HRESULT TDomHtmlWriter::WriteStyleElement(IHTMLElement* element) {
  CString attributes;
  FormatStyleAttributes(element, attributes);
  CString whole = startTag("<STYLE %1>\n", attributes);
  CComQIPtr<IHTMLStyleElement> style(element);
  CComPtr<IHTMLStyleSheet> sheet;
  // The rules come from the style sheet object rather than from the element's markup. Without a
  // sheet the element is still written with its attributes, but empty.
  if (style && SUCCEEDED(style->get_styleSheet(&sheet)) && sheet) {
    CComBSTR css;
    sheet->get_cssText(&css);
    whole += narrowText(css) + "\n";
  }
  return Write(whole + "</STYLE>\n") ? S_OK : E_FAIL;
}

// Adds no comment delimiters; the text goes out as the DOM gives it, plus a line feed.
HRESULT TDomHtmlWriter::WriteCommentElement(IHTMLElement* element) {
  CComQIPtr<IHTMLCommentElement> comment(element);
  CComBSTR text;
  if (comment) comment->get_text(&text);
  return Write(narrowText(text) + "\n") ? S_OK : E_FAIL;
}

// Writes the document from its HTML element down and keeps the file only when the status is S_OK.
// No document or no root gives S_FALSE, a failed write can give E_FAIL, and an exception caught
// here gives S_FALSE.
HRESULT SaveDocument(IHTMLDocument2* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param) {
  TDomHtmlWriter writer(visitor, param);
  const CString file = narrowText(path);
  // Declared outside the try so the cleanup can tell how far the save got: null means the open
  // failed or the file is already closed and deleted.
  CStdioFile* out = nullptr;
  try {
    // Opening empties a file already at this path, so its former content is gone whatever the
    // outcome.
    out = new CStdioFile(file, CFile::modeCreate | CFile::modeWrite);
    writer.SetFile(out);
    CComPtr<IHTMLElement> root = document ? findRoot(document) : nullptr;
    HRESULT status = root ? writer.WriteHtmlRoot(root) : S_FALSE;
    // Output is buffered, so a write error may first show here as an exception; out is still set
    // then, and the cleanup below runs. Closing also has to precede the removal, as an open file
    // may not be removable.
    out->Close();
    delete out;
    out = nullptr;
    if (status != S_OK) removeQuietly(file);
    return status;
  } catch (CException* e) {
    e->Delete();
  } catch (const std::bad_alloc&) {
  }
  // Only a file this save created is removed: one that could not be opened was never touched.
  if (out) {
    // Abort closes the file without throwing, unlike Close, so the delete and the removal are
    // reached.
    out->Abort();
    delete out;
    removeQuietly(file);
  }
  return S_FALSE;
}
