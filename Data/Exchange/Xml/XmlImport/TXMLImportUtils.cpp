// TXMLImportUtils and TBracketTokenizer: element texts, child lookups and the walk over an attribute's bracket groups.
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"

#include "Os/Utils/TErr.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"

namespace {

// Wraps the parser's COM interfaces so that readers and serializers work with plain strings and
// counted pointers. Element walks go through children, which copies the collection into a vector;
// the child lookup and the attribute walk filter that vector by tag name. Texts from the parser
// pass through fromBstr, which copies them, so each caller still frees its own BSTR or VARIANT.
// The tokenizer is separate: it cuts bracket groups off a shrinking rest, and hasMoreTokens is to
// be asked before each nextToken.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Converts by the stored length, not up to a terminator, and a null BSTR gives the empty text. The
// BSTR stays the caller's to free.
CString fromBstr(BSTR text) {
  if (!text) return CString();
  return CString(tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))).c_str());
}

}  // namespace

CString TrimExchangeText(const CString& text) {
  // For "  a b " begin stops at 2 and end at 5, giving the three characters "a b". In an all-blank
  // text begin runs up to end and the result is empty.
  int begin = 0, end = text.GetLength();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.Mid(begin, end - begin);
}

// A null element takes the same traced path as a parser error, and text then keeps its former
// value.
bool TXMLImportUtils::getElementText(IXMLElement* element, CString& text) {
  BSTR value = nullptr;
  const HRESULT hr = element ? element->get_text(&value) : E_POINTER;
  if (FAILED(hr)) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID,
             "The text of a field couldn't be retrieved (error %1!d!)", int(hr));
    return false;
  }
  text = TrimExchangeText(fromBstr(value));
  SysFreeString(value);
  return true;
}

bool TXMLImportUtils::findChildElement(IXMLElement* parent, CString name, IXMLElement** child) {
  if (!child) return false;
  *child = nullptr;
  // Detach moves the reference out of the vector, so the child survives when the vector releases
  // the other elements.
  for (CComPtr<IXMLElement>& element : children(parent)) {
    if (tagName(element) != name) continue;
    *child = element.Detach();
    return true;
  }
  return false;
}

CString TXMLImportUtils::tagName(IXMLElement* element) {
  BSTR name = nullptr;
  if (!element || FAILED(element->get_tagName(&name))) return CString();
  CString text = fromBstr(name);
  SysFreeString(name);
  return text;
}

bool TXMLImportUtils::attributeText(IXMLElement* element, const char* name, CString& value) {
  value.Empty();
  if (!element) return false;
  CComBSTR wanted(name);
  VARIANT found;
  VariantInit(&found);
  // Compared with S_OK and not tested with SUCCEEDED, because S_FALSE is a success code that
  // carries no value.
  const HRESULT hr = element->getAttribute(wanted, &found);
  const bool text = hr == S_OK && found.vt == VT_BSTR;
  if (text) value = fromBstr(found.bstrVal);
  // Frees the BSTR inside the variant, so it must follow the copy into value.
  VariantClear(&found);
  return text;
}

// Items that are not elements are skipped, so the result can be shorter than the collection's
// length. A null element or a missing collection gives an empty vector.
std::vector<CComPtr<IXMLElement>> TXMLImportUtils::children(IXMLElement* element) {
  std::vector<CComPtr<IXMLElement>> all;
  CComPtr<IXMLElementCollection> collection;
  if (!element || FAILED(element->get_children(&collection)) || !collection) return all;
  LONG length = 0;
  collection->get_length(&length);
  for (LONG i = 0; i < length; ++i) {
    VARIANT index, unused;
    VariantInit(&index);
    VariantInit(&unused);
    index.vt = VT_I4;
    index.lVal = i;
    CComPtr<IDispatch> item;
    if (collection->item(index, unused, &item) != S_OK || !item) continue;
    CComPtr<IXMLElement> child;
    if (SUCCEEDED(item->QueryInterface(IID_IXMLElement, reinterpret_cast<void**>(&child))) && child)
      all.push_back(child);
  }
  return all;
}

// m_rest is built from m_text, which works because m_text is declared first in the class.
TBracketTokenizer::TBracketTokenizer(const CString& text) : m_text(TrimExchangeText(text)), m_rest(m_text) {}

// Compares only the numbers of brackets, not their order: "][" gives true, and nextToken then
// returns the empty text.
bool TBracketTokenizer::hasMoreTokens() {
  m_rest = TrimExchangeText(m_rest);
  int open = 0, close = 0;
  for (int i = 0; i < m_rest.GetLength(); ++i) {
    if (m_rest[i] == '[') ++open;
    else if (m_rest[i] == ']') ++close;
  }
  return open > 0 && open == close;
}

CString TBracketTokenizer::nextToken() {
  const int start = m_rest.Find('[');
  int depth = 0;
  // With "[a;[b;c]] [d]" the depth goes 1, 2, 1 and reaches 0 at index 8, so the token is
  // "[a;[b;c]]" and the rest "[d]". Text before the first "[" is dropped. Without a "[" the loop
  // starts at the end and does nothing.
  for (int i = start < 0 ? m_rest.GetLength() : start; i < m_rest.GetLength(); ++i) {
    if (m_rest[i] == '[') ++depth;
    else if (m_rest[i] == ']' && --depth == 0) {
      const CString token = m_rest.Mid(start, i - start + 1);
      m_rest = TrimExchangeText(m_rest.Mid(i + 1));
      return token;
    }
  }
  // Emptying the rest makes the next hasMoreTokens false, so a caller's loop ends.
  m_rest.Empty();
  return CString();
}

// An exception thrown by read stops at this level: attributes already handled keep their effect,
// the rest are skipped and the caller is not told. Only CException pointers are caught; other
// types pass on.
void TXMLImportUtils::forEachAttribute(
    IXMLElement* object, const std::function<void(IXMLElement*, const CString&, const CString&)>& read) {
  try {
    for (CComPtr<IXMLElement>& child : children(object)) {
      if (tagName(child) != "PL_ATTRIBUTE") continue;
      CString name, holder;
      // The results are ignored on purpose of the contract: a missing NAME or HOLDER reaches read
      // as an empty text.
      attributeText(child, "NAME", name);
      attributeText(child, "HOLDER", holder);
      read(child, name, holder);
    }
  } catch (CException* e) {
    e->Delete();
  }
}
