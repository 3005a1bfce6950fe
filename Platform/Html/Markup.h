// HTML in and out of the tree: parsing with gumbo, outerHTML/innerHTML, innerText and the adjacent inserts.
//
// The markup form written here (outerHTML, innerHTML, the body a saved page carries):
// - tags in upper case, attributes in source order with lower-case names and the value always in double
//   quotes ("&" and '"' escaped as &amp; and &quot;);
// - text escaped as &amp; &lt; &gt;, U+00A0 as &nbsp;; SCRIPT, STYLE and XMP text unescaped;
// - elements without content (BR, IMG, META …) get no end tag; comments are written whole; the NOSCRIPT
//   marks as "<NOSCRIPT>" and "</NOSCRIPT>"; no line breaks are added, the text keeps its own.
// innerText follows the text-stream model of TextStream.h.
#pragma once

#include <string>
#include <string_view>

namespace tomelo::html {

class Document;
class Element;
class Node;

std::string outerHtml(const Node& node);
std::string innerHtml(const Node& node);
// Replaces the content (or, for setOuterHtml, the element itself) with the parsed fragment.
void setInnerHtml(Element& element, std::string_view html);
bool setOuterHtml(Element& element, std::string_view html);
// where: "beforeBegin", "afterBegin", "beforeEnd", "afterEnd" (any case). False for another word, or
// outside places for an element without parent.
bool insertAdjacentHtml(Element& element, std::string_view where, std::string_view html);
bool insertAdjacentText(Element& element, std::string_view where, std::string_view text);

std::string innerText(const Node& node);
// Replaces the content with one text node; line breaks ("\r\n", "\n") become BR elements.
void setInnerText(Element& element, std::string_view text);

// Escapes for text content and for attribute values in double quotes.
std::string escapeText(std::string_view text);
std::string escapeAttribute(std::string_view value);

}  // namespace tomelo::html
