// Highlights: measuring a range as sentence, word and character moves plus a length, rebuilding it, marking
// it with the browser's background colour, and the style sheet that colours (or blanks) every mark.
#include "Dom/THighlighterManager.h"

#include "Dom/DomHelpers.h"

#include <string>

#include "Dom/THighlightProperties.h"

namespace {

// Turns ranges of a page into numbers and back, and colours them in a way that can be switched off
// at once. MoveHighlightRange measures and BuildHighlightRange reverses it. MarkHighlight colours
// a range through the browser, then ClassifyHighlightMarks swaps the inline colour for a class, so
// SetHighlightsVisible only has to change the rules of m_sheet. Restoring, highlighting and
// unhighlighting first pass the call to the manager of the frame concerned. This prefix must agree
// with the class name built in ClassifyHighlightMarks.
constexpr std::u16string_view kMarkPrefix = u"FONT.tl-highlight-";
constexpr const char16_t* kUnits[] = {u"sentence", u"word", u"character"};

// how names a's end point first and b's second: "EndToStart" sets a's end against b's start. The
// result is -1 when a's point comes first, 0 when they meet and 1 when it comes later; a failed
// call also reads as 0.
long compare(IHTMLTxtRange* a, const char16_t* how, IHTMLTxtRange* b) {
  long result = 0;
  a->compareEndPoints(CComBSTR(how), b, &result);
  return result;
}

// Folds only the letters A to Z, which is enough for colour strings.
bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

HRESULT highlighterOf(IWebBrowserTreeRoot* node, CComPtr<IHighlighterManager>& manager) {
  CComPtr<IAnnotationManager> any;
  if (FAILED(node->CreateManagerForType(CComBSTR(u"Highlighter"), &any)) || !any) return E_FAIL;
  if (FAILED(any->QueryInterface(IID_IHighlighterManager, reinterpret_cast<void**>(&manager))) || !manager)
    return E_FAIL;
  return S_OK;
}

// The rule text of a colour: shown, or with both colours blanked.
std::u16string ruleStyle(BSTR html, BOOL visible) {
  if (!visible) return u"BACKGROUND-COLOR: ''; COLOR: '';";
  return std::u16string(u"BACKGROUND-COLOR: ") + html + u"; COLOR: black;";
}

}  // namespace

// Gives a range over the whole body. A frameset page fails here, since its body element is no
// IHTMLBodyElement, and a success without a range becomes E_FAIL.
HRESULT THighlighterManager::BodyRange(IHTMLTxtRange** range) {
  *range = nullptr;
  CComPtr<IHTMLElement> body;
  if (!m_document || FAILED(m_document->get_body(&body)) || !body) return E_FAIL;
  CComQIPtr<IHTMLBodyElement> element(body.p);
  if (!element) return E_FAIL;
  HRESULT hr = element->createTextRange(range);
  return SUCCEEDED(hr) && !*range ? E_FAIL : hr;
}

// With *props null a new object is created and its reference goes to the caller; otherwise the
// given object is overwritten in place.
HRESULT THighlighterManager::MoveHighlightRange(IHTMLTxtRange* range, IAnnotationProperties** props) {
  if (!range || !props) return E_INVALIDARG;
  if (!*props) {
    HRESULT hr = THighlightProperties::Create(props);
    if (FAILED(hr)) return hr;
  }
  CComPtr<IHTMLTxtRange> b;
  HRESULT hr = BodyRange(&b);
  if (FAILED(hr)) return hr;
  // Each unit counts on from where the one before stopped: the last start from which b still held range.
  for (const char16_t* unit : kUnits) {
    CComBSTR name(unit);
    long n = 0;
    bool stuck = false;
    VARIANT_BOOL inside = VARIANT_FALSE;
    // For a range in the third sentence, the start moves three times before b no longer holds the
    // range. It then steps back once and 2 is stored, the number of moves that leads to that
    // sentence again. When the start can move no further it has not overshot, so n is stored
    // without a step back.
    while (SUCCEEDED(b->inRange(range, &inside)) && inside) {
      long moved = 0;
      b->moveStart(name, 1, &moved);
      if (moved == 0) {
        stuck = true;
        break;
      }
      ++n;
    }
    long back = 0;
    if (!stuck && n > 0) b->moveStart(name, -1, &back);
    SetLongProperty(*props, unit, stuck ? n : n - 1 < 0 ? 0 : n - 1);
  }
  CComBSTR text;
  range->get_text(&text);
  SetStringProperty(*props, u"text", text);
  long c = long(text.Length());
  // b now starts where the range does but still runs to the end of the body; it is collapsed so
  // that its end can be placed by counting characters.
  b->setEndPoint(CComBSTR(u"EndToStart"), b);
  long moved = 0;
  b->moveEnd(CComBSTR(u"character"), c, &moved);
  // The text's length overshoots where a line break reads as two characters; the count is the characters of
  // the page up to the range's end. The comparison at 0 keeps a one-character highlight from measuring empty.
  for (;;) {
    // For a text of length 12 in which one line break counts twice, b ends one too far. The end
    // steps back to 11, where both ends meet, and to 10, where it falls short; the step forward
    // then gives 11.
    if (compare(b, u"EndToEnd", range) < 0) {
      b->moveEnd(CComBSTR(u"character"), 1, &moved);
      ++c;
      break;
    }
    if (c == 0) break;
    b->moveEnd(CComBSTR(u"character"), -1, &moved);
    --c;
  }
  SetLongProperty(*props, u"count", c);
  return S_OK;
}

// Rebuilds the range from a position, or searches for the given occurrence of the text. The caller
// owns the result, and *range stays null on failure.
HRESULT THighlighterManager::BuildHighlightRange(IAnnotationProperties* props, IHTMLTxtRange** range) {
  if (!props || !range) return E_INVALIDARG;
  *range = nullptr;
  CComPtr<IHTMLTxtRange> b;
  HRESULT hr = BodyRange(&b);
  if (FAILED(hr)) return hr;
  long index = 0;
  // "index" answers S_OK only for a highlight recorded by occurrence, so this call is also the
  // test for the mode.
  if (props->GetLong(CComBSTR(u"index"), &index) != S_OK) {
    long moved = 0;
    // The units must run in the order they were measured in, as each count starts from where the
    // one before stopped.
    for (const char16_t* unit : kUnits) b->moveStart(CComBSTR(unit), GetLongProperty(props, unit), &moved);
    b->setEndPoint(CComBSTR(u"EndToStart"), b);
    b->moveEnd(CComBSTR(u"character"), GetLongProperty(props, u"count"), &moved);
    *range = b.Detach();
    return S_OK;
  }
  CComBSTR text = GetStringProperty(props, u"text");
  // Occurrences count from 1.
  if (index < 1) return E_FAIL;
  for (long occurrence = 1; occurrence <= index; ++occurrence) {
    VARIANT_BOOL found = VARIANT_FALSE;
    if (FAILED(b->findText(text, 0, 0, &found)) || !found) return E_FAIL;
    if (occurrence == index) break;
    long moved = 0;
    // A find shrinks b to the match, so the end is thrown back to the end of the text for the next
    // search. The start moves on by one character only, so overlapping matches count: "aa" is
    // found twice in "aaa".
    b->moveStart(CComBSTR(u"Character"), 1, &moved);
    b->moveEnd(CComBSTR(u"Textedit"), 1, &moved);
  }
  // A plain copy of the pointer is enough: it is not null, so MoveHighlightRange fills props in
  // place and hands out no new reference. In a THighlightProperties this turns the occurrence into
  // a position, and later rebuilds no longer search.
  IAnnotationProperties* same = props;
  if (FAILED(hr = MoveHighlightRange(b, &same))) return hr;
  *range = b.Detach();
  return S_OK;
}

HRESULT THighlighterManager::EnsureHighlightStyleSheet(BOOL visible) {
  if (!m_document) return E_FAIL;
  // visible matters only for the call that creates the sheet; after that SetHighlightsVisible
  // changes the rules.
  if (m_sheet) return S_OK;
  CComPtr<IHTMLStyleSheet> sheet;
  HRESULT hr = m_document->createStyleSheet(CComBSTR(u""), -1, &sheet);
  if (FAILED(hr)) return hr;
  if (!sheet) return E_FAIL;
  // One rule for each of the colours 1 to 4, its selector made from the colour's name.
  for (long index = 1; index <= 4; ++index) {
    CComBSTR html, name;
    ColorToHtml(index, &html);
    ColorNameFromHtml(html, &name);
    std::u16string selector = std::u16string(kMarkPrefix) + name.m_str;
    long at = 0;
    sheet->addRule(CComBSTR(selector.c_str()), CComBSTR(ruleStyle(html, visible).c_str()), -1, &at);
  }
  m_sheet = sheet;
  return S_OK;
}

// The BackColor command leaves FONT elements with an inline background. An inline style outranks a
// style sheet, so it has to be cleared before the class can decide the colour.
HRESULT THighlighterManager::ClassifyHighlightMarks(BSTR html) {
  CComBSTR name;
  if (FAILED(ColorNameFromHtml(html, &name))) return E_FAIL;
  const std::u16string className = std::u16string(u"tl-highlight-") + name.m_str;
  CComPtr<IHTMLElementCollection> all;
  long length = 0;
  if (!m_document || FAILED(m_document->get_all(&all)) || !all || FAILED(all->get_length(&length))) return E_FAIL;
  for (long index = 0; index < length; ++index) {
    CComPtr<IDispatch> item;
    if (FAILED(all->item(CComVariant(static_cast<int>(index)), CComVariant(), &item)) || !item) continue;
    CComQIPtr<IHTMLElement> element(item.p);
    CComBSTR tag;
    if (!element || FAILED(element->get_tagName(&tag)) || !tag || std::u16string_view(tag.m_str) != u"FONT") continue;
    CComVariant color;
    CComQIPtr<IHTMLElement2> computed(element.p);
    CComPtr<IHTMLCurrentStyle> current;
    CComPtr<IHTMLStyle> style;
    if (computed && SUCCEEDED(computed->get_currentStyle(&current)) && current)
      current->get_backgroundColor(&color);
    else if (SUCCEEDED(element->get_style(&style)) && style)
      style->get_backgroundColor(&color);
    if (color.vt != VT_BSTR || !color.bstrVal || !equalNoCase(color.bstrVal, html)) continue;
    // style is still null when the colour came from the current style.
    if (!style) element->get_style(&style);
    if (style) style->put_backgroundColor(CComVariant(u""));
    element->put_className(CComBSTR(className.c_str()));
  }
  return S_OK;
}

// A null range is rebuilt from props. The sheet is made first, so the class has its rule by the
// time the marks receive it.
HRESULT THighlighterManager::MarkHighlight(IAnnotationProperties* props, IHTMLTxtRange* range, BOOL visible) {
  HRESULT hr = EnsureHighlightStyleSheet(visible);
  if (FAILED(hr)) return hr;
  CComPtr<IHTMLTxtRange> rebuilt(range);
  if (!rebuilt && FAILED(hr = BuildHighlightRange(props, &rebuilt))) return hr;
  CComBSTR html;
  if (FAILED(hr = ColorToHtml(GetLongProperty(props, u"color"), &html))) return hr;
  VARIANT_BOOL done = VARIANT_FALSE;
  rebuilt->execCommand(CComBSTR(u"BackColor"), VARIANT_FALSE, CComVariant(html), &done);
  return ClassifyHighlightMarks(html);
}

HRESULT THighlighterManager::SetHighlightsVisible(BOOL visible) {
  // Without a sheet nothing has been marked through this object yet, so there is nothing to
  // switch.
  if (!m_sheet) return S_FALSE;
  if (!m_node) return E_FAIL;
  CComPtr<IHTMLStyleSheetRulesCollection> rules;
  long count = 0;
  if (FAILED(m_sheet->get_rules(&rules)) || !rules || FAILED(rules->get_length(&count))) return E_FAIL;
  HRESULT hr = S_OK;
  for (long index = 0; index < count; ++index) {
    CComPtr<IHTMLStyleSheetRule> rule;
    CComBSTR selector;
    if (FAILED(rules->item(index, &rule)) || !rule || FAILED(rule->get_selectorText(&selector)) || !selector)
      continue;
    const std::u16string_view text(selector.m_str);
    // Rules with another selector, or with no name after the prefix, are passed over. What follows
    // the prefix is the colour's name: "FONT.tl-highlight-red" gives "red".
    if (text.size() <= kMarkPrefix.size() || text.substr(0, kMarkPrefix.size()) != kMarkPrefix) continue;
    CComBSTR html;
    if (FAILED(ColorHtmlFromName(CComBSTR(std::u16string(text.substr(kMarkPrefix.size())).c_str()), &html))) continue;
    CComPtr<IHTMLRuleStyle> style;
    if (FAILED(hr = rule->get_style(&style)) || !style) continue;
    if (visible) {
      style->put_backgroundColor(CComVariant(html));
      hr = style->put_color(CComVariant(u"black"));
    } else {
      // Empty values take both colours out of the rule, while the marks and their classes stay in
      // the page for the next switch.
      style->put_backgroundColor(CComVariant(u""));
      hr = style->put_color(CComVariant(u""));
    }
  }
  return hr;
}

STDMETHODIMP THighlighterManager::RestoreHighlight(IAnnotationProperties* highlight, BOOL visible) {
  if (!m_node) return E_FAIL;
  if (!highlight) return E_INVALIDARG;
  // Holds the manager alive until the call returns, even if a call made below drops the last
  // outside reference.
  CComPtr<IUnknown> self(static_cast<IHighlighterManager*>(this));
  CComPtr<IWebBrowserTreeRoot> node;
  if (m_node->FindByUrl(GetStringProperty(highlight, u"url"), &node) != S_OK || !node) return E_FAIL;
  // The highlight belongs to the frame that shows its url, so the call goes on to that frame's
  // manager.
  if (!tldom::sameObject(node, m_node)) {
    CComPtr<IHighlighterManager> other;
    if (FAILED(highlighterOf(node, other))) return E_FAIL;
    return other->RestoreHighlight(highlight, visible);
  }
  CComPtr<IAnnotationProperties> known;
  // A highlight whose id is already in the list is not marked a second time.
  if (FindAnnotationById(GetLongProperty(highlight, u"id"), &known) == S_OK) return S_OK;
  // The range is found first: an occurrence not found leaves the page and the list as they were.
  CComPtr<IHTMLTxtRange> range;
  HRESULT hr = BuildHighlightRange(highlight, &range);
  if (FAILED(hr)) return hr;
  AddAnnotation(highlight);
  return MarkHighlight(highlight, range, visible);
}

// Answers S_OK with a manager when the selection is in another frame, and S_FALSE with node and
// manager empty when it is here or nowhere. Callers therefore test the manager once failures are
// ruled out.
HRESULT THighlighterManager::OtherSelectionManager(CComPtr<IWebBrowserTreeRoot>& node,
                                                   CComPtr<IHighlighterManager>& manager) {
  if (!m_node) return E_FAIL;
  if (FAILED(m_node->FindSelection(&node)) || !node || tldom::sameObject(node, m_node)) {
    node.Release();
    return S_FALSE;
  }
  return highlighterOf(node, manager);
}

HRESULT THighlighterManager::SelectionRange(IHTMLTxtRange** range) {
  *range = nullptr;
  if (!m_document) return E_FAIL;
  CComPtr<IHTMLSelectionObject> selection;
  CComPtr<IDispatch> created;
  if (FAILED(m_document->get_selection(&selection)) || !selection || FAILED(selection->createRange(&created)) ||
      !created)
    return E_FAIL;
  // A selected control yields a control range instead of a text range, and the query then fails.
  return SUCCEEDED(created->QueryInterface(IID_IHTMLTxtRange, reinterpret_cast<void**>(range))) && *range ? S_OK
                                                                                                         : E_FAIL;
}

HRESULT THighlighterManager::SplitHighlights(IHTMLTxtRange* range, bool& changed) {
  changed = false;
  const CComBSTR url = NodeUrl();
  // Cuts range out of each highlight it overlaps. With a highlight over characters 10 to 30 and a
  // range from 15 to 20, the pieces 10 to 15 and 20 to 30 are added and the old entry is removed.
  // A highlight wholly inside the range leaves no piece. New pieces are visited too, but they only
  // touch the range, so they compare as 0 and stay.
  for (size_t k = 0; k < m_annotations.size();) {
    // A reference of its own keeps the highlight alive once the list has dropped it.
    CComPtr<IAnnotationProperties> h(m_annotations[k]);
    CComPtr<IHTMLTxtRange> hr;
    if (!h || FAILED(BuildHighlightRange(h, &hr)) ||
        !(compare(hr, u"EndToStart", range) == 1 && compare(hr, u"StartToEnd", range) == -1)) {
      ++k;
      continue;
    }
    changed = true;
    const long color = GetLongProperty(h, u"color");
    auto piece = [&](const char16_t* how) {
      CComPtr<IHTMLTxtRange> part;
      if (FAILED(hr->duplicate(&part)) || !part) return;
      part->setEndPoint(CComBSTR(how), range);
      CComPtr<IAnnotationProperties> props;
      if (FAILED(MoveHighlightRange(part, &props))) return;
      // Measuring fills in only position and text, so colour and url are carried over by hand.
      SetLongProperty(props, u"color", color);
      SetStringProperty(props, u"url", url);
      AddAnnotation(props);
    };
    if (compare(hr, u"StartToStart", range) == -1) piece(u"EndToStart");
    if (compare(hr, u"EndToEnd", range) == 1) piece(u"StartToEnd");
    // The entry at k is now the one after h; the pieces went to the end of the list.
    if (FAILED(RemoveAnnotation(h))) ++k;
  }
  return S_OK;
}

STDMETHODIMP THighlighterManager::HighlightSelection(IAnnotationProperties* highlight, IWebBrowserTreeRoot** node,
                                                     BOOL visible) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  if (!highlight) return E_INVALIDARG;
  CComPtr<IUnknown> self(static_cast<IHighlighterManager*>(this));
  CComPtr<IWebBrowserTreeRoot> other;
  CComPtr<IHighlighterManager> otherManager;
  HRESULT hr = OtherSelectionManager(other, otherManager);
  if (FAILED(hr)) return E_FAIL;
  if (otherManager) return otherManager->HighlightSelection(highlight, node, visible);
  if (!m_node) return E_FAIL;
  *node = m_node;
  // The caller owns this reference, also when a later step fails.
  m_node->AddRef();
  CComPtr<IHTMLTxtRange> range;
  CComBSTR text;
  if (FAILED(SelectionRange(&range)) || FAILED(range->get_text(&text)) || !text.Length()) return E_FAIL;
  IAnnotationProperties* props = highlight;
  // Writes position, count and text into the caller's own object.
  if (FAILED(hr = MoveHighlightRange(range, &props))) return hr;
  bool changed = false;
  // Must run before highlight joins the list: it covers the whole range, so it would be cut out
  // and removed itself.
  SplitHighlights(range, changed);
  AddAnnotation(highlight);
  // RestoreHighlight finds the frame by this url.
  SetStringProperty(highlight, u"url", NodeUrl());
  // An old highlight cut in pieces is rebuilt by the caller from its store once the page is back.
  if (changed) return m_node->Reload();
  hr = MarkHighlight(highlight, range, visible);
  CComPtr<IHTMLSelectionObject> selection;
  if (m_document && SUCCEEDED(m_document->get_selection(&selection)) && selection) selection->empty();
  return hr;
}

// Removes highlighting by cutting the selection out of the list and adding nothing in its place;
// parts outside the selection live on as pieces.
STDMETHODIMP THighlighterManager::UnhighlightSelection(IWebBrowserTreeRoot** node) {
  if (!node) return E_INVALIDARG;
  *node = nullptr;
  CComPtr<IUnknown> self(static_cast<IHighlighterManager*>(this));
  CComPtr<IWebBrowserTreeRoot> other;
  CComPtr<IHighlighterManager> otherManager;
  if (FAILED(OtherSelectionManager(other, otherManager))) return E_FAIL;
  if (otherManager) return otherManager->UnhighlightSelection(node);
  if (!m_node) return E_FAIL;
  *node = m_node;
  m_node->AddRef();
  CComPtr<IHTMLTxtRange> range;
  if (FAILED(SelectionRange(&range))) return E_FAIL;
  bool changed = false;
  SplitHighlights(range, changed);
  // The list has changed but the coloured elements are still in the page, and the reload is what
  // clears them. Where nothing overlapped, the page stays as it is.
  return changed ? m_node->Reload() : S_OK;
}
