// The HTML serializer: a live document written back as an HTML text file.
//
// The body is copied as the DOM renders it (its outer HTML); above it the document is rebuilt element by
// element from the DOM's properties: HTML, HEAD with TITLE, META, BASE, LINK, SCRIPT, STYLE, BGSOUND,
// BASEFONT, NOSCRIPT marks and comments, and the frame structure (FRAMESET, FRAME, IFRAME, NOFRAMES).
// Elements of any other kind outside the body are not written, nor is text between elements.
//
// The file is a text-mode file in the narrow code page: every line feed is stored as CR LF, so a start
// line whose template ends in a line feed (already made CR LF by the message-format insertion) ends in
// CR CR LF. The status of an element is that of its last child; a status other than S_OK at the end
// removes the file.
#pragma once

#include "Dom/DomAttributes.h"

class CFile;

class TDomHtmlWriter {
 public:
  // The parameter is kept bit for bit, and only with a visitor (without one it stays VT_EMPTY).
  TDomHtmlWriter(IDomFrameVisitor* visitor, const VARIANT& param);

  void SetFile(CFile* file) { m_file = file; }

  HRESULT WriteHtmlRoot(IHTMLElement* element);
  HRESULT WriteDomElement(IHTMLElement* element);
  HRESULT WriteChildElements(IHTMLElement* element);

  HRESULT WriteHeadElement(IHTMLElement* element);
  HRESULT WriteNoScriptStart(IHTMLElement* element);
  HRESULT WriteNoScriptEnd(IHTMLElement* element);
  HRESULT WriteNoFramesElement(IHTMLElement* element);
  HRESULT WriteBodyElement(IHTMLElement* element);
  HRESULT WriteFrameSetElement(IHTMLElement* element);
  HRESULT WriteFrameElement(IHTMLElement* element);
  HRESULT WriteIFrameElement(IHTMLElement* element);
  HRESULT WriteBaseElement(IHTMLElement* element);
  HRESULT WriteMetaElement(IHTMLElement* element);
  HRESULT WriteTitleElement(IHTMLElement* element);
  HRESULT WriteScriptElement(IHTMLElement* element);
  HRESULT WriteStyleElement(IHTMLElement* element);
  HRESULT WriteLinkElement(IHTMLElement* element);
  HRESULT WriteCommentElement(IHTMLElement* element);
  HRESULT WriteBgSoundElement(IHTMLElement* element);
  HRESULT WriteBaseFontElement(IHTMLElement* element);

 private:
  // One write; false when the file refused it (other exceptions go on to the save).
  bool Write(const CString& text);
  // A start tag, the children, an end tag.
  HRESULT WriteContainer(IHTMLElement* element, LPCSTR startTemplate, const CString& attributes, LPCSTR endTag);
  // A start tag with its ">\n" in one write, then the children.
  HRESULT WriteEmpty(IHTMLElement* element, LPCSTR startTemplate, const CString& attributes);
  void VisitHead(IHTMLElement* head, long phase);

  IDomFrameVisitor* m_visitor;
  TFrameSrcSource m_frameSrc;
  CFile* m_file = nullptr;
};

// Writes document into the file at path: S_OK when written and kept; otherwise the file is removed, and the
// answer is S_FALSE (no HTML element, a last status of S_FALSE, or a file that could not be written) or the
// walk's error.
HRESULT SaveDocument(IHTMLDocument2* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param);
