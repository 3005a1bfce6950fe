// Annotations: the property object's modes, the managers' shared part (colours, register, the frame of an
// annotation) and the highlighter over live pages.
#include <gtest/gtest.h>

#include <vector>

#include "Dom/TAnnotationManager.h"
#include "Dom/THighlightProperties.h"
#include "Platform/Com/ComText.h"
#include "tests/Dom/PageSession.h"

namespace tldom::test {
namespace {

// Every call makes a separate object, and the returned smart pointer holds the reference.
CComPtr<IAnnotationProperties> newProps() {
  CComPtr<IAnnotationProperties> props;
  EXPECT_EQ(THighlightProperties::Create(&props), S_OK);
  return props;
}

// Checks the result code and also returns the value. The -99 put in beforehand comes back when
// GetLong does not write, so a caller can tell an untouched output from a stored 0.
long getLong(IAnnotationProperties* props, const char16_t* name, HRESULT expected = S_OK) {
  long value = -99;
  EXPECT_EQ(props->GetLong(CComBSTR(name), &value), expected) << tomelo::com::toUtf8(name);
  return value;
}

// Drops the result code, so it suits names known to exist. Tests that care about the code call
// GetString directly.
std::string getString(IAnnotationProperties* props, const char16_t* name) {
  CComBSTR value;
  props->GetString(CComBSTR(name), &value);
  return text(value);
}

TEST(HighlightProperties, TheModeFollowsTheNamesWritten) {
  CComPtr<IAnnotationProperties> props = newProps();
  GUID id{};
  EXPECT_EQ(props->GetManagerId(&id), S_OK);
  EXPECT_EQ(id, IID_IHighlighterManager);
  EXPECT_EQ(props->GetManagerId(nullptr), E_INVALIDARG);
  // A new object starts in the positional mode: sentence can be read, index cannot.
  EXPECT_EQ(getLong(props, u"sentence"), 0);
  getLong(props, u"index", S_FALSE);

  // The steps run in order on one object, and each builds on the writes before it. Writing index
  // hides count and sentence, writing word hides index again, and id and color leave the mode
  // alone. Index and count share one number: 3 is written as index, and after word is written
  // count reads 3, not the earlier 5.
  struct Step {
    const char16_t* set;
    long value;
    const char16_t* read;
    HRESULT hr;
    long expected;  // -99: untouched
  } steps[] = {
      {u"count", 5, u"count", S_OK, 5},      {u"index", 3, u"index", S_OK, 3},
      {nullptr, 0, u"count", S_FALSE, -99},  {nullptr, 0, u"sentence", S_FALSE, -99},
      {u"id", 9, u"index", S_OK, 3},         {u"color", 2, u"color", S_OK, 2},
      {u"word", 4, u"count", S_OK, 3},       {nullptr, 0, u"index", S_FALSE, -99},
      {nullptr, 0, u"word", S_OK, 4},        {nullptr, 0, u"id", S_OK, 9},
      {nullptr, 0, u"Word", S_FALSE, -99},   {nullptr, 0, u"x", S_FALSE, -99},
  };
  for (const auto& s : steps) {
    // A null name means that the step only reads.
    if (s.set) {
      EXPECT_EQ(props->SetLong(CComBSTR(s.set), s.value), S_OK);
    }
    EXPECT_EQ(getLong(props, s.read, s.hr), s.expected) << tomelo::com::toUtf8(s.read);
  }
  // An unknown name is answered with S_FALSE, which still passes a SUCCEEDED test.
  EXPECT_EQ(props->SetLong(CComBSTR(u"width"), 3), S_FALSE);
  EXPECT_EQ(props->GetLong(CComBSTR(u"id"), nullptr), E_INVALIDARG);

  // Filled beforehand to show that a known name without a value overwrites the output with a null
  // string. The string "kept" below shows the opposite for an unknown name, where the output is
  // left as it was.
  CComBSTR url(u"unchanged");
  EXPECT_EQ(props->GetString(CComBSTR(u"url"), &url), S_OK);
  EXPECT_EQ(url.m_str, nullptr);
  EXPECT_EQ(props->SetString(CComBSTR(u"text"), CComBSTR(u"hello")), S_OK);
  // Names are matched with their case. The later read of "hello" shows that this write changed
  // nothing.
  EXPECT_EQ(props->SetString(CComBSTR(u"Text"), CComBSTR(u"no")), S_FALSE);
  CComBSTR other(u"kept");
  EXPECT_EQ(props->GetString(CComBSTR(u"Text"), &other), S_FALSE);
  EXPECT_EQ(text(other), "kept");
  EXPECT_EQ(getString(props, u"text"), "hello");
  EXPECT_EQ(props->GetString(CComBSTR(u"text"), nullptr), E_INVALIDARG);
  // An object that belongs to no manager can be removed without an error.
  EXPECT_EQ(props->Remove(), S_OK);
}

// The shared part with its protected members opened.
class Manager : public TAnnotationManager {
 public:
  using TAnnotationManager::BindTreeRoot;
  using TAnnotationManager::Enumerate;
  using TAnnotationManager::UpdateList;
  // Counts the list of this one manager, while RegisterSize counts the entries of all managers
  // together.
  size_t size() const { return m_annotations.size(); }
};

TEST(AnnotationManager, ColoursCompareExactly) {
  // Only 2, 3 and 4 have colours of their own. The other indexes tried, 0, 1, 7 and -1, all give
  // the first colour, and none of them is an error.
  struct Case {
    long index;
    const char* html;
  } cases[] = {{0, "#FEFEAB"}, {1, "#FEFEAB"}, {7, "#FEFEAB"}, {-1, "#FEFEAB"},
               {2, "#ABFEAB"}, {3, "#ABDFFE"}, {4, "#FEABFE"}};
  for (const auto& c : cases) {
    CComBSTR html;
    EXPECT_EQ(TAnnotationManager::ColorToHtml(c.index, &html), S_OK);
    EXPECT_EQ(text(html), c.html) << c.index;
  }
  CComBSTR name, html;
  EXPECT_EQ(TAnnotationManager::ColorNameFromHtml(CComBSTR(u"#ABFEAB"), &name), S_OK);
  EXPECT_EQ(text(name), "green");
  // Frees the first result, so that the address passed next is that of an empty string.
  name.Empty();
  EXPECT_EQ(TAnnotationManager::ColorNameFromHtml(CComBSTR(u"#abfeab"), &name), E_FAIL);
  EXPECT_EQ(TAnnotationManager::ColorHtmlFromName(CComBSTR(u"pink"), &html), S_OK);
  EXPECT_EQ(text(html), "#FEABFE");
  html.Empty();
  EXPECT_EQ(TAnnotationManager::ColorHtmlFromName(CComBSTR(u"Pink"), &html), E_FAIL);
  EXPECT_EQ(TAnnotationManager::ColorHtmlFromName(CComBSTR(u"pink"), nullptr), E_INVALIDARG);
  EXPECT_EQ(TAnnotationManager::ColorNameFromHtml(CComBSTR(u"#ABFEAB"), nullptr), E_INVALIDARG);
}

TEST(AnnotationManager, TheListsAndTheRegister) {
  // The register is static and shared, so the counts below are taken relative to what it held at
  // the start.
  const size_t before = TAnnotationManager::RegisterSize();
  CComPtr<IAnnotationProperties> a = newProps(), b = newProps(), c = newProps();
  a->SetLong(CComBSTR(u"id"), 1);
  b->SetLong(CComBSTR(u"id"), 2);
  c->SetLong(CComBSTR(u"id"), 3);
  {
    // Both managers end with this block, which the last check of the test depends on.
    Manager first, second;
    // The first argument is what to remove and the second what to add; a null skips that half.
    // With both null, as tried further down, nothing happens.
    EXPECT_EQ(first.UpdateList(nullptr, a), S_OK);
    EXPECT_EQ(first.AddAnnotation(b), S_OK);
    EXPECT_EQ(second.AddAnnotation(c), S_OK);
    EXPECT_EQ(TAnnotationManager::RegisterSize(), before + 3);

    CComPtr<IAnnotationProperties> found;
    EXPECT_EQ(first.FindAnnotationById(2, &found), S_OK);
    EXPECT_EQ(found.p, b.p);
    // A CComPtr must be empty before its address is passed as an output, otherwise the reference
    // it holds would be lost.
    found.Release();
    // A manager searches only its own list, and the annotation with id 3 is in the second one. The
    // search over the register finds it. The two also report a miss differently, S_FALSE here and
    // E_FAIL there.
    EXPECT_EQ(first.FindAnnotationById(3, &found), S_FALSE);
    EXPECT_EQ(TAnnotationManager::FindGlobalAnnotation(3, &found), S_OK);
    EXPECT_EQ(found.p, c.p);
    found.Release();
    EXPECT_EQ(TAnnotationManager::FindGlobalAnnotation(4, &found), E_FAIL);

    // An object only in the register leaves it; the manager's list does not hold it.
    EXPECT_EQ(first.RemoveAnnotation(c), S_FALSE);
    EXPECT_EQ(TAnnotationManager::FindGlobalAnnotation(3, &found), E_FAIL);
    // The second manager still lists the object that has just left the register, so list and
    // register can differ.
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(first.UpdateList(nullptr, nullptr), S_OK);
    // Takes a out of the list and the register, leaving only b in the first manager.
    EXPECT_EQ(first.UpdateList(a, nullptr), S_OK);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(first.UpdateList(a, a), S_OK);  // removed, then added again at the end

    // The enumerator walks the list itself.
    CComPtr<IEnumUnknown> walk;
    ASSERT_EQ(first.Enumerate(nullptr, &walk), S_OK);
    IUnknown* items[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two are there: S_FALSE means fewer than requested, and fetched tells
    // how many slots are filled.
    EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    // Next hands out a reference with each item, which the caller has to give back.
    for (ULONG i = 0; i < fetched; ++i) items[i]->Release();
    // Three entries were added, c and a were removed, and a was added again: 3 - 2 + 1 = 2.
    EXPECT_EQ(TAnnotationManager::RegisterSize(), before + 2);
  }
  // A manager's entries leave the register with it.
  EXPECT_EQ(TAnnotationManager::RegisterSize(), before);
}

// The highlighter over live pages, through the module.
class HighlightTest : public PageSession {
 protected:
  // The first page has "cat" twice and a bold word that splits a run of text. In the frame page
  // both frames contain "cat", so a mark in one of them shows that the address, and not the text
  // alone, chose the document.
  HighlightTest() {
    write("page.html",
          "<html><body><p>The cat sat. The cat ran <b>fast</b> away.</p><p>Second line here.</p></body></html>");
    write("top.html",
          "<html><frameset cols='50%,*'><frame name=left src=page.html><frame name=right src=other.html>"
          "</frameset></html>");
    write("other.html", "<html><body>other cat text</body></html>");
  }
  // Each call makes a new tree root and takes the manager from it, so no annotation of an earlier
  // load is carried over. It returns nothing because ASSERT_EQ can only be used in a void
  // function.
  void load(const std::string& page) {
    ASSERT_EQ(go(page), S_OK);
    root = newRoot();
    report(root, browser);
    manager = managerOf(root);
  }
  // The node answers with the general interface, and the highlighter's own is queried from it.
  // Asked again for the same node, it gives the manager that already holds the annotations, which
  // the frame test relies on.
  static CComPtr<IHighlighterManager> managerOf(IWebBrowserTreeRoot* node) {
    CComPtr<IAnnotationManager> any;
    EXPECT_EQ(node->CreateManagerForType(CComBSTR(u"Highlighter"), &any), S_OK);
    CComQIPtr<IHighlighterManager> highlighter(any.p);
    return CComPtr<IHighlighterManager>(highlighter.p);
  }
  // Describes a highlight by its text and which occurrence of it is meant, counted from 1. The
  // address is taken from the node and decides which document of the tree will be searched.
  static CComPtr<IAnnotationProperties> occurrence(IWebBrowserTreeRoot* node, const char16_t* what, long index,
                                                   long color, long id) {
    CComPtr<IAnnotationProperties> props = newProps();
    CComBSTR url;
    node->GetUrl(&url);
    props->SetString(CComBSTR(u"url"), url);
    props->SetString(CComBSTR(u"text"), CComBSTR(what));
    props->SetLong(CComBSTR(u"index"), index);
    props->SetLong(CComBSTR(u"color"), color);
    props->SetLong(CComBSTR(u"id"), id);
    return props;
  }
  // "class:text" of every FONT mark of a document.
  static std::vector<std::string> marks(IHTMLDocument2* document) {
    std::vector<std::string> out;
    // There is no count to go by; the loop ends at the first index without a FONT element.
    for (long i = 0;; ++i) {
      CComPtr<IHTMLElement> font = element(document, "FONT", i);
      if (!font) break;
      CComBSTR name, inner;
      font->get_className(&name);
      font->get_innerText(&inner);
      CComPtr<IHTMLStyle> style;
      font->get_style(&style);
      CComVariant background;
      style->get_backgroundColor(&background);
      // An inline background is added to the result only when there is one. The expected strings
      // without "bg=" therefore also state that the colour comes from the style sheet and not from
      // the element.
      std::string bg = background.vt == VT_BSTR ? text(background.bstrVal) : "?";
      out.push_back(text(name) + ":" + text(inner) + (bg.empty() ? "" : " bg=" + bg));
    }
    return out;
  }
  static std::string bodyHtml(IHTMLDocument2* document) {
    CComPtr<IHTMLElement> body;
    document->get_body(&body);
    CComBSTR html;
    body->get_innerHTML(&html);
    return text(html);
  }
  // "selector {cssText}" of each rule of the document's last style sheet.
  static std::vector<std::string> rules(IHTMLDocument2* document) {
    std::vector<std::string> out;
    CComPtr<IHTMLStyleSheetsCollection> sheets;
    document->get_styleSheets(&sheets);
    long count = 0;
    // A document without style sheets gives an empty list, which is how a test sees that no sheet
    // was added.
    if (!sheets || FAILED(sheets->get_length(&count)) || count == 0) return out;
    // The collection counts from zero, so the last sheet is at count - 1. The highlighter's rules
    // are expected there, after the sheets the page may bring itself.
    CComVariant index(static_cast<int>(count - 1)), item;
    sheets->item(&index, &item);
    CComQIPtr<IHTMLStyleSheet> sheet(item.pdispVal);
    CComPtr<IHTMLStyleSheetRulesCollection> list;
    sheet->get_rules(&list);
    long length = 0;
    list->get_length(&length);
    for (long i = 0; i < length; ++i) {
      CComPtr<IHTMLStyleSheetRule> rule;
      list->item(i, &rule);
      CComBSTR selector, css;
      rule->get_selectorText(&selector);
      CComPtr<IHTMLRuleStyle> style;
      rule->get_style(&style);
      style->get_cssText(&css);
      out.push_back(text(selector) + " {" + text(css) + "}");
    }
    return out;
  }
  CComPtr<IWebBrowserTreeRoot> root;
  CComPtr<IHighlighterManager> manager;
};

TEST_F(HighlightTest, ARestoredOccurrenceIsMarkedAndMeasured) {
  load("page.html");
  // The second "cat" of the page, in colour 2, with id 11.
  CComPtr<IAnnotationProperties> props = occurrence(root, u"cat", 2, 2, 11);
  EXPECT_EQ(manager->RestoreHighlight(props, TRUE), S_OK);
  CComPtr<IHTMLDocument2> document = documentOf(root);
  EXPECT_EQ(marks(document), std::vector<std::string>{"tl-highlight-green:cat"});
  EXPECT_NE(bodyHtml(document).find("The <FONT class=\"tl-highlight-green\">cat</FONT> ran <B>"), std::string::npos)
      << bodyHtml(document);
  // Now positional: the second sentence, its second word.
  getLong(props, u"index", S_FALSE);
  // The units count from zero. "The cat sat." is sentence 0, so "cat" in "The cat ran" is sentence
  // 1, word 1, character 0, and its three letters are the count. The restore has rewritten the
  // object from index to position.
  EXPECT_EQ(getLong(props, u"sentence"), 1);
  EXPECT_EQ(getLong(props, u"word"), 1);
  EXPECT_EQ(getLong(props, u"character"), 0);
  EXPECT_EQ(getLong(props, u"count"), 3);
  EXPECT_EQ(getString(props, u"text"), "cat");

  // One rule for each colour, in the order of the colour indexes 1 to 4, whichever colour is in
  // use. That is why green, colour 2, is rules[1] below.
  EXPECT_EQ(rules(document), (std::vector<std::string>{
                                 "FONT.tl-highlight-yellow {BACKGROUND-COLOR: #FEFEAB; COLOR: black}",
                                 "FONT.tl-highlight-green {BACKGROUND-COLOR: #ABFEAB; COLOR: black}",
                                 "FONT.tl-highlight-blue {BACKGROUND-COLOR: #ABDFFE; COLOR: black}",
                                 "FONT.tl-highlight-pink {BACKGROUND-COLOR: #FEABFE; COLOR: black}"}));

  // The same id again marks nothing more.
  EXPECT_EQ(manager->RestoreHighlight(occurrence(root, u"cat", 1, 2, 11), TRUE), S_OK);
  EXPECT_EQ(marks(document).size(), 1u);

  // Hiding and showing change the rules only.
  const std::string html = bodyHtml(document);
  // The FONT marks stay in the page; the rule keeps its selector and loses its declarations.
  EXPECT_EQ(manager->HideAll(), S_OK);
  EXPECT_EQ(bodyHtml(document), html);
  EXPECT_EQ(rules(document)[1], "FONT.tl-highlight-green {}");
  // Shown again through the tree root this time, which reaches the manager of its node.
  EXPECT_EQ(root->SetAnnotationsVisible(TRUE), S_OK);
  EXPECT_EQ(rules(document)[1], "FONT.tl-highlight-green {BACKGROUND-COLOR: #ABFEAB; COLOR: black}");
}

TEST_F(HighlightTest, OccurrencesNotFoundChangeNothing) {
  load("page.html");
  CComPtr<IHTMLDocument2> document = documentOf(root);
  const std::string html = bodyHtml(document);
  EXPECT_EQ(manager->SetTreeRoot(root), S_OK);
  EXPECT_EQ(CComQIPtr<IAnnotationManager>(manager.p)->ShowAll(), S_FALSE);  // nothing marked yet
  // Occurrences count from 1 and the page has two, so 0, 3 and -1 are all out of range, and "dog"
  // is not there at all.
  struct Case {
    const char16_t* text;
    long index;
  } cases[] = {{u"cat", 0}, {u"cat", 3}, {u"dog", 1}, {u"cat", -1}};
  for (const auto& c : cases) {
    // The ids come out as 20, 23, 21 and 19. They differ, so no case can fail merely for repeating
    // an id.
    EXPECT_EQ(manager->RestoreHighlight(occurrence(root, c.text, c.index, 1, 20 + c.index), TRUE), E_FAIL)
        << c.index;
  }
  EXPECT_EQ(bodyHtml(document), html);
  // A failed restore does not even leave the style sheet behind.
  EXPECT_TRUE(rules(document).empty());
  CComPtr<IEnumUnknown> walk;
  manager->EnumAnnotations(&walk);
  IUnknown* item = nullptr;
  // The failed annotations were not kept in the list either.
  EXPECT_EQ(walk->Next(1, &item, nullptr), S_FALSE);

  // A highlight of an address the tree does not hold.
  CComPtr<IAnnotationProperties> lost = occurrence(root, u"cat", 1, 1, 30);
  // The text and the index would fit the page; only the address is wrong.
  lost->SetString(CComBSTR(u"url"), CComBSTR(u"http://elsewhere/"));
  EXPECT_EQ(manager->RestoreHighlight(lost, TRUE), E_FAIL);
}

TEST_F(HighlightTest, AFramesHighlightGoesToTheFramesManager) {
  load("top.html");
  CComPtr<IWebBrowserTreeRoot> right = frameAt(root, {1});
  // The manager of the top page is asked, but the address is that of the right frame. FALSE
  // restores the mark hidden.
  EXPECT_EQ(manager->RestoreHighlight(occurrence(right, u"cat", 1, 3, 1), FALSE), S_OK);
  EXPECT_EQ(marks(documentOf(right)), std::vector<std::string>{"tl-highlight-blue:cat"});
  // Hidden from the start, the rule has empty colour values, unlike the rule without declarations
  // that HideAll leaves.
  EXPECT_EQ(rules(documentOf(right))[2], "FONT.tl-highlight-blue {BACKGROUND-COLOR: ''; COLOR: ''}");
  // The left frame has a "cat" too, and it stays unmarked.
  EXPECT_TRUE(marks(documentOf(frameAt(root, {0}))).empty());
  CComPtr<IEnumUnknown> walk;
  // The annotation is listed by the frame's own manager, although the call went to the one above
  // it.
  managerOf(right)->EnumAnnotations(&walk);
  IUnknown* item = nullptr;
  EXPECT_EQ(walk->Next(1, &item, nullptr), S_OK);
  item->Release();
}

// Selects the n-th occurrence of text in the node's document.
void selectText(IHTMLDocument2* document, const char16_t* what, int occurrence = 1) {
  CComPtr<IHTMLElement> body;
  document->get_body(&body);
  CComQIPtr<IHTMLBodyElement> element(body.p);
  CComPtr<IHTMLTxtRange> range;
  element->createTextRange(&range);
  VARIANT_BOOL found = VARIANT_FALSE;
  // A hit shrinks the range to the text found. Before each further search the start moves one
  // character on, so the same hit is not found again, and the end goes back to the end of the
  // text.
  for (int i = 0; i < occurrence; ++i) {
    if (i) {
      long moved = 0;
      range->moveStart(CComBSTR(u"character"), 1, &moved);
      range->moveEnd(CComBSTR(u"textedit"), 1, &moved);
    }
    ASSERT_EQ(range->findText(CComBSTR(what), 0, 0, &found), S_OK);
    ASSERT_TRUE(found);
  }
  // Makes the range the document's selection, which is where HighlightSelection takes its text
  // from.
  ASSERT_EQ(range->select(), S_OK);
}

TEST_F(HighlightTest, ASelectionBecomesAMeasuredHighlight) {
  load("page.html");
  selectText(documentOf(root), u"ran fast");
  CComPtr<IAnnotationProperties> props = newProps();
  // Only the colour is given; the call fills in the text and the address from the selection.
  props->SetLong(CComBSTR(u"color"), 4);
  CComPtr<IWebBrowserTreeRoot> node;
  EXPECT_EQ(manager->HighlightSelection(props, &node, TRUE), S_OK);
  EXPECT_TRUE(node.IsEqualObject(root));
  EXPECT_EQ(getString(props, u"text"), "ran fast");
  EXPECT_EQ(getString(props, u"url"), url("page.html"));
  // The selection crosses the start of the bold element, so it needs two marks, one on each side.
  // The blank after "ran" is missing because innerText drops it at the edge.
  EXPECT_EQ(marks(documentOf(root)), (std::vector<std::string>{"tl-highlight-pink:ran", "tl-highlight-pink:fast"}));
  CComPtr<IHTMLSelectionObject> selection;
  documentOf(root)->get_selection(&selection);
  CComBSTR type;
  selection->get_type(&type);
  // Highlighting clears the selection, so the second call below finds nothing to work on.
  EXPECT_EQ(text(type), "None");

  // No selection: nothing to highlight.
  CComPtr<IAnnotationProperties> nothing = newProps();
  // Emptied because its address is passed as an output again.
  node.Release();
  EXPECT_EQ(manager->HighlightSelection(nothing, &node, TRUE), E_FAIL);
}

TEST_F(HighlightTest, ASelectionInsideAnotherColourSplitsItAndReloads) {
  load("page.html");
  // The first highlight covers the whole phrase in colour 1 with id 5, so the selection made next
  // lies inside it with text left over on both sides.
  CComPtr<IAnnotationProperties> old = occurrence(root, u"The cat ran fast", 1, 1, 5);
  ASSERT_EQ(manager->RestoreHighlight(old, TRUE), S_OK);
  selectText(documentOf(root), u"cat ran");
  CComPtr<IAnnotationProperties> props = newProps();
  props->SetLong(CComBSTR(u"color"), 2);
  CComPtr<IWebBrowserTreeRoot> node;
  EXPECT_EQ(manager->HighlightSelection(props, &node, TRUE), S_OK);

  // The list: the two pieces of the old one without ids, then the new one; the old one is gone.
  std::vector<std::string> listed;
  CComPtr<IEnumUnknown> walk;
  ASSERT_EQ(manager->EnumAnnotations(&walk), S_OK);
  IUnknown* item = nullptr;
  while (walk->Next(1, &item, nullptr) == S_OK) {
    // The query takes a reference of its own, so the one handed out by Next can be released right
    // after it.
    CComQIPtr<IAnnotationProperties> p(item);
    item->Release();
    listed.push_back(getString(p, u"text") + "/" + std::to_string(getLong(p, u"color")) + "/" +
                     std::to_string(getLong(p, u"id")));
  }
  // "The cat ran fast" is cut around "cat ran": "The " and " fast" keep colour 1 but have id 0 in
  // place of 5, and the selected part has colour 2. The blanks at the cuts stay with the outer
  // pieces.
  EXPECT_EQ(listed, (std::vector<std::string>{"The /1/0", " fast/1/0", "cat ran/2/0"}));
  // The page was loaded again instead of marked: the caller restores from its store.
  EXPECT_TRUE(marks(documentOf(browser)).empty());
  CComPtr<IAnnotationManager> fresh;
  root->CreateManagerForType(CComBSTR(u"Highlighter"), &fresh);
  // The node has a new manager after the reload, so a caller that kept the old pointer has to ask
  // again.
  EXPECT_FALSE(fresh.IsEqualObject(manager));

  // Removing highlighting where there is none changes nothing.
  EXPECT_EQ(manager->UnhighlightSelection(&node), E_FAIL);  // let go of by the node: unbound
}

// Measuring a range and rebuilding it from the numbers gives the same text back.
TEST_F(HighlightTest, MeasuredRangesRebuildTheSameText) {
  // The bold word, the paragraph and the div put element and block boundaries next to the texts
  // measured below.
  write("measure.html",
        "<html><body>A <b>bold</b> word. Next sentence here.<p>Block two ends.</p><div>z</div></body></html>");
  struct Case {
    const char16_t* text;
    int occurrence;
  } cases[] = {
      {u"A", 1},              // one character, at the body's start
      {u"word", 1},           // a word
      {u"A bold", 1},         // across a bold boundary
      {u"here.", 1},          // before a block break
      {u"ends.", 1},          // inside the block
      {u"z", 1},              // at the body's end
      {u"e", 3},              // one character in the middle
  };
  for (const auto& c : cases) {
    // Loaded anew for each case, so the marks of the case before cannot shift the measurement.
    load("measure.html");
    CComPtr<IAnnotationProperties> first = occurrence(root, c.text, c.occurrence, 1, 1);
    ASSERT_EQ(manager->RestoreHighlight(first, TRUE), S_OK) << tomelo::com::toUtf8(c.text);
    // The count is in characters and includes blanks: "A bold" gives 6 although it lies in two
    // elements.
    const long count = getLong(first, u"count");
    EXPECT_EQ(count, long(std::u16string_view(c.text).size())) << tomelo::com::toUtf8(c.text);

    // The page again, the highlight restored from the measured numbers only.
    load("measure.html");
    // Neither the text nor the index is copied, so the restore cannot search for the words and has
    // to work from the position.
    CComPtr<IAnnotationProperties> again = newProps();
    for (const char16_t* unit : {u"sentence", u"word", u"character", u"count", u"color"})
      again->SetLong(CComBSTR(unit), getLong(first, unit));
    CComBSTR url;
    root->GetUrl(&url);
    again->SetString(CComBSTR(u"url"), url);
    ASSERT_EQ(manager->RestoreHighlight(again, TRUE), S_OK);
    // A mark's innerText drops its blanks at the edges: the words are compared.
    std::string marked, wanted;
    // A text across a boundary has several marks, which are joined in document order. The part up
    // to the first colon is the class name.
    for (const auto& m : marks(documentOf(root))) marked += m.substr(m.find(':') + 1);
    // The blanks are taken out of the expected text as well: "A bold" comes back as the marks "A"
    // and "bold", so both sides read "Abold".
    for (char ch : tomelo::com::toUtf8(c.text))
      if (ch != ' ') wanted += ch;
    EXPECT_EQ(marked, wanted) << tomelo::com::toUtf8(c.text);
  }
}

}  // namespace
}  // namespace tldom::test
