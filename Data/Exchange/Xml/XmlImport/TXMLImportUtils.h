// TXMLImportUtils: the serializer factory of an import, with the element walks every reader and serializer uses.
#pragma once
#include <functional>
#include <vector>

#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Xml/MsXml.h"

class TXMLImportUtils : public TXMLUtils {
 public:
  // The element's text, trimmed; false (traced) when the parser cannot give it.
  bool getElementText(IXMLElement* element, CString& text);
  // The first child of that exact tag name, with a reference for the caller.
  bool findChildElement(IXMLElement* parent, CString tagName, IXMLElement** child);

  static CString tagName(IXMLElement* element);
  // The attribute's text; false (and an empty text) when it is missing or not a text.
  static bool attributeText(IXMLElement* element, const char* name, CString& value);
  static std::vector<CComPtr<IXMLElement>> children(IXMLElement* element);
  // Each PL_ATTRIBUTE child of an object element with its NAME and HOLDER; a framework
  // exception ends the walk.
  static void forEachAttribute(IXMLElement* object,
                               const std::function<void(IXMLElement*, const CString&, const CString&)>& read);
};

// Cuts a text into its successive top-level bracket groups.
class TBracketTokenizer {
 public:
  explicit TBracketTokenizer(const CString& text);
  // True while the rest holds a "[" and as many "[" as "]".
  bool hasMoreTokens();
  // The next group with its brackets; the empty text (and nothing left) when the brackets
  // are balanced in number but not in order.
  CString nextToken();

 private:
  CString m_text;
  CString m_rest;
};

// Spaces, tabs, CR and LF at both ends.
CString TrimExchangeText(const CString& text);
