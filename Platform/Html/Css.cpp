// Declarations, style sheets, selector matching and the cascade behind currentStyle.
#include "Platform/Html/Css.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "Platform/Html/Dom.h"

namespace tomelo::html {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the caller's text, so it is valid only as long as that text is; text
// of nothing but space gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at sep outside quotes and parentheses.
std::vector<std::string_view> splitTop(std::string_view s, char sep) {
  // The pieces are views into s, so s must outlive them. The last piece is added after the loop,
  // so empty input gives one empty piece and a trailing separator adds an empty one; callers have
  // to cope with both.
  std::vector<std::string_view> out;
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      // Inside quotes a backslash takes the next character with it, so an escaped quote does not
      // end the string.
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" at depth 0 is ignored; depth must not go below zero, or no later separator
      // would count as top level.
      if (depth) --depth;
    } else if (c == sep && depth == 0) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

std::string stripComments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t i = 0; i < css.size(); ++i) {
    if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      size_t end = css.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the text.
      if (end == std::string_view::npos) break;
      i = end + 1;
      continue;
    }
    out += css[i];
  }
  return out;
}

}  // namespace

std::vector<Declaration> parseDeclarations(std::string_view text) {
  std::vector<Declaration> out;
  // The pieces below are views into this string, so it has to stay alive for the whole loop.
  std::string clean = stripComments(text);
  for (std::string_view piece : splitTop(clean, ';')) {
    // Only the first colon separates name from value; in "background: url(a:b)" the second one
    // stays in the value.
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(piece.substr(0, colon));
    std::string_view value = trim(piece.substr(colon + 1));
    if (name.empty()) continue;
    bool important = false;
    // The last "!" is the one tested, and it is cut off only when the word after it is
    // "important", in any case and with space allowed between. Any other "!" stays in the value.
    size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && equalsNoCase(trim(value.substr(bang + 1)), "important")) {
      important = true;
      value = trim(value.substr(0, bang));
    }
    // Going through setDeclaration keeps one entry per property: a repeated name overwrites the
    // earlier value in its place, and an empty value ("color:") removes an earlier one.
    setDeclaration(out, name, value.empty() ? std::string_view() : value);
    if (!value.empty()) out.back().important = important;
  }
  return out;
}

std::string formatDeclarations(const std::vector<Declaration>& decls) {
  std::string out;
  for (const auto& d : decls) {
    if (!out.empty()) out += "; ";
    // Names are stored in lower case and raised only here, so the text form can be parsed back
    // into the same list.
    out += upperAscii(d.property);
    out += ": ";
    out += d.value;
    if (d.important) out += " !important";
  }
  return out;
}

// The answer points into the list, so it is no longer valid once the list is changed; null when
// the property is absent.
const Declaration* findDeclaration(const std::vector<Declaration>& decls, std::string_view property) {
  for (const auto& d : decls)
    if (equalsNoCase(d.property, property)) return &d;
  return nullptr;
}

void setDeclaration(std::vector<Declaration>& decls, std::string_view property, std::string_view value) {
  auto it = std::find_if(decls.begin(), decls.end(), [&](const Declaration& d) { return equalsNoCase(d.property, property); });
  value = trim(value);
  if (value.empty()) {
    if (it != decls.end()) decls.erase(it);
    return;
  }
  if (it != decls.end()) {
    // An existing entry keeps its position but loses its "!important"; a caller that wants the
    // flag has to set it again afterwards.
    it->value = std::string(value);
    it->important = false;
    return;
  }
  decls.push_back({lowerAscii(trim(property)), std::string(value), false});
}

// ---- Style sheets -------------------------------------------------------------------------------------------

void StyleSheet::parse(std::string_view css) {
  // Parsing replaces the rules and does not call changed(), so the owner element's text stays as
  // it was. Use setCssText to have it rewritten too.
  rules_.clear();
  std::string clean = stripComments(css);
  std::string_view s = clean;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find('{', i);
    if (open == std::string_view::npos) break;
    std::string_view selector = trim(s.substr(i, open - i));
    // Blocks may nest inside at-rules; find the matching close.
    int depth = 1;
    // j ends one past the matching "}", or at the end of the text with depth still above zero when
    // the block is never closed.
    size_t j = open + 1;
    while (j < s.size() && depth) {
      if (s[j] == '{') ++depth;
      else if (s[j] == '}') --depth;
      ++j;
    }
    // Leaves out the closing brace when there was one. For "a{b}" open is 1 and j is 4, so the
    // length is 3 - 1 - 1 = 1 and the body is "b". An unclosed block gives everything up to the
    // end.
    std::string_view body = s.substr(open + 1, (depth ? j : j - 1) - open - 1);
    // Leftover markup comment delimiters around style text are not part of a selector.
    while (selector.starts_with("<!--")) selector = trim(selector.substr(4));
    while (selector.starts_with("-->")) selector = trim(selector.substr(3));
    // Because j already lies past the nested blocks, an "@media" block is dropped together with
    // the rules inside it.
    if (!selector.empty() && selector.front() != '@') rules_.push_back({std::string(selector), parseDeclarations(body)});
    i = j;
  }
}

int StyleSheet::addRule(std::string_view selector, std::string_view style, int index) {
  Rule rule{std::string(trim(selector)), parseDeclarations(style)};
  // An index equal to the rule count is also a plain append. The position is settled before the
  // insertion, and the rules from there on move up by one.
  size_t at = index < 0 || size_t(index) > rules_.size() ? rules_.size() : size_t(index);
  rules_.insert(rules_.begin() + ptrdiff_t(at), std::move(rule));
  changed();
  return int(at);
}

bool StyleSheet::removeRule(size_t index) {
  if (index >= rules_.size()) return false;
  // Later rules move down by one, so indexes a caller has kept for them no longer fit.
  rules_.erase(rules_.begin() + ptrdiff_t(index));
  changed();
  return true;
}

void StyleSheet::setRuleValue(size_t index, std::string_view property, std::string_view value) {
  if (index >= rules_.size()) return;
  // Has setDeclaration's effects: an empty value removes the property, and a new value clears
  // "!important". The rule itself stays even when its last declaration goes.
  setDeclaration(rules_[index].decls, property, value);
  changed();
}

void StyleSheet::setRuleCssText(size_t index, std::string_view text) {
  if (index >= rules_.size()) return;
  rules_[index].decls = parseDeclarations(text);
  changed();
}

// Built from the parsed rules, not from the source text, so comments, skipped at-rules and the
// original layout do not come back.
std::string StyleSheet::cssText() const {
  std::string out;
  for (const auto& r : rules_) {
    out += r.selector;
    out += " { ";
    out += formatDeclarations(r.decls);
    out += " }\n";
  }
  // Drops the newline after the last rule, so lines are separated and not terminated.
  if (!out.empty()) out.pop_back();
  return out;
}

void StyleSheet::setCssText(std::string_view css) {
  parse(css);
  changed();
}

// Each editing method calls this after altering rules_, since the element's text is derived from
// the rules. A sheet without an owner has nothing to update.
void StyleSheet::changed() {
  if (!owner_) return;
  Document* d = owner_->document();
  while (owner_->childCount()) owner_->removeChild(0);
  // A sheet without rules leaves its element empty; otherwise one text node holds the whole sheet.
  if (!rules_.empty() && d) owner_->appendChild(d->createText(cssText()));
}

// ---- Selectors ----------------------------------------------------------------------------------------------

namespace {

struct Compound {
  std::string tag;  // upper case; empty for any
  std::string id;
  std::vector<std::string> classes;
  // Set for anything the parser cannot judge. It makes the compound match no element, so the whole
  // selector fails instead of matching too much.
  bool unsupported = false;
};

struct Step {
  Compound compound;
  // parseSelector also stores '?' here, for "+" and "~", and marks such a step as unsupported.
  char combinator = ' ';  // how it relates to the step before it: ' ' descendant, '>' child
};

bool identChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         (unsigned char)c >= 0x80;
}

// Breaks a selector into compounds from left to right, each carrying the combinator in front of
// it. "DIV > .a" gives DIV with ' ' and then a step without tag, with class "a" and '>'.
std::vector<Step> parseSelector(std::string_view sel) {
  std::vector<Step> steps;
  size_t i = 0;
  char combinator = ' ';
  while (i < sel.size()) {
    while (i < sel.size() && isSpace(sel[i])) ++i;
    if (i >= sel.size()) break;
    if (sel[i] == '>' || sel[i] == '+' || sel[i] == '~') {
      combinator = sel[i] == '>' ? '>' : '?';
      ++i;
      continue;
    }
    Step step;
    step.combinator = combinator;
    // Back to descendant, so that plain space before the next compound means just that.
    combinator = ' ';
    // "*" is only stepped over: the tag stays empty, which matches any element.
    if (sel[i] == '*') ++i;
    size_t j = i;
    while (j < sel.size() && identChar(sel[j])) ++j;
    step.compound.tag = upperAscii(sel.substr(i, j - i));
    i = j;
    while (i < sel.size() && !isSpace(sel[i]) && sel[i] != '>' && sel[i] != '+' && sel[i] != '~') {
      // Takes at least one character on each round, so the loop ends even on text it does not
      // understand.
      char kind = sel[i++];
      j = i;
      while (j < sel.size() && identChar(sel[j])) ++j;
      std::string name(sel.substr(i, j - i));
      i = j;
      if (kind == '.' && !name.empty()) step.compound.classes.push_back(name);
      else if (kind == '#' && !name.empty()) step.compound.id = name;
      else {
        step.compound.unsupported = true;
        if (i == j && kind != '.' && kind != '#') {
          // Skip to the end of this compound (":hover", "[x=y]").
          while (i < sel.size() && !isSpace(sel[i]) && sel[i] != '>') ++i;
        }
      }
    }
    if (step.combinator == '?') step.compound.unsupported = true;
    steps.push_back(std::move(step));
  }
  return steps;
}

bool matchesCompound(const Element& e, const Compound& c) {
  if (c.unsupported) return false;
  // An exact comparison: the selector's tag was put in upper case by parseSelector, so tagName()
  // has to be in upper case to match. The id below is compared with its case as well.
  if (!c.tag.empty() && e.tagName() != c.tag) return false;
  if (!c.id.empty()) {
    const std::string* id = e.attribute("id");
    if (!id || *id != c.id) return false;
  }
  for (const auto& cls : c.classes)
    if (!e.hasClass(cls)) return false;
  return true;
}

// Matches from right to left: the last compound must fit the element itself, then the earlier
// steps are looked for among its ancestors by recursion.
bool matchesSteps(const Element& e, const std::vector<Step>& steps, size_t last) {
  if (!matchesCompound(e, steps[last].compound)) return false;
  if (last == 0) return true;
  char comb = steps[last].combinator;
  for (Element* p = e.parentElement(); p; p = p->parentElement()) {
    // For a descendant step a failure further up only moves on to the next ancestor. With "DIV >
    // UL LI" and nested lists, the inner UL fails because its parent is an LI, and the outer UL
    // directly under the DIV still matches.
    if (matchesSteps(*p, steps, last - 1)) return true;
    if (comb == '>') return false;
  }
  return false;
}

// (ids, classes, types) of one selector.
std::tuple<int, int, int> specificity(const std::vector<Step>& steps) {
  int a = 0, b = 0, c = 0;
  for (const auto& s : steps) {
    a += s.compound.id.empty() ? 0 : 1;
    b += int(s.compound.classes.size());
    c += s.compound.tag.empty() ? 0 : 1;
  }
  // Tuples compare from left to right, so one id outranks any number of classes: "#a" is (1, 0, 0)
  // and beats ".a.b" with (0, 2, 0).
  return {a, b, c};
}

bool matchesOne(const Element& e, std::string_view selector, std::tuple<int, int, int>* spec) {
  auto steps = parseSelector(trim(selector));
  // An empty piece, as after a trailing comma, gives no steps and matches nothing; the test must
  // come first because steps.size() - 1 would wrap around. spec is written only on a match.
  if (steps.empty() || !matchesSteps(e, steps, steps.size() - 1)) return false;
  if (spec) *spec = specificity(steps);
  return true;
}

// Decides in cascadedValue whether a property missing on an element is looked up on its parent.
bool inherited(std::string_view property) {
  static const char* const kInherited[] = {"color", "font-family", "font-size", "font-style", "font-weight",
                                           "visibility", "text-align", "line-height", "white-space", "cursor"};
  for (const char* p : kInherited)
    if (equalsNoCase(p, property)) return true;
  return false;
}

// The background colour a "background" shorthand gives: its first item that is no image, position or repeat.
std::optional<std::string> colorOfBackground(std::string_view value) {
  // Splitting outside parentheses keeps "rgb(1, 2, 3)" and "url(a b.gif)" whole: "url(a b.gif)
  // no-repeat red" gives "red".
  for (std::string_view part : splitTop(value, ' ')) {
    part = trim(part);
    if (part.empty() || part.starts_with("url(") || equalsNoCase(part, "none") || equalsNoCase(part, "repeat") ||
        equalsNoCase(part, "no-repeat") || equalsNoCase(part, "repeat-x") || equalsNoCase(part, "repeat-y") ||
        equalsNoCase(part, "fixed") || equalsNoCase(part, "scroll") || equalsNoCase(part, "top") ||
        equalsNoCase(part, "left") || equalsNoCase(part, "right") || equalsNoCase(part, "bottom") ||
        equalsNoCase(part, "center") || (part[0] >= '0' && part[0] <= '9'))
      continue;
    return std::string(part);
  }
  return std::nullopt;
}

std::optional<std::string> valueIn(const std::vector<Declaration>& decls, std::string_view property, bool* important) {
  // The scan runs to the end so that a later declaration replaces an earlier one:
  // "background-color: blue; background: red" gives red. *important is written only when a value
  // is found.
  std::optional<std::string> found;
  for (const auto& d : decls) {
    if (equalsNoCase(d.property, property)) {
      found = d.value;
      *important = d.important;
    } else if (equalsNoCase(property, "background-color") && equalsNoCase(d.property, "background")) {
      if (auto c = colorOfBackground(d.value)) {
        found = *c;
        *important = d.important;
      }
    }
  }
  return found;
}

std::optional<std::string> ownValue(const Element& e, std::string_view property) {
  struct Candidate {
    bool important;
    int level;  // 0 presentational, 1 sheet, 2 inline
    std::tuple<int, int, int> spec;
    size_t order;
    std::string value;
  };
  std::optional<Candidate> best;
  auto offer = [&](Candidate c) {
    // Importance counts first, then level, specificity and order. An important sheet rule (true,
    // 1, ...) therefore beats a plain inline style (false, 2, ...), and "<=" lets the later offer
    // win a full tie.
    auto key = [](const Candidate& x) { return std::make_tuple(x.important, x.level, x.spec, x.order); };
    if (!best || key(*best) <= key(c)) best = std::move(c);
  };
  // Attributes enter at level 0, so any matching sheet rule or inline style overrides them.
  if (equalsNoCase(property, "background-color")) {
    if (const std::string* bg = e.attribute("bgcolor")) offer({false, 0, {}, 0, *bg});
  } else if (equalsNoCase(property, "color") && e.is("FONT")) {
    if (const std::string* c = e.attribute("color")) offer({false, 0, {}, 0, *c});
  }
  // Counts on across the sheets, so at equal specificity a rule of a later sheet beats one of an
  // earlier sheet.
  size_t order = 0;
  if (Document* d = e.document()) {
    for (StyleSheet* sheet : d->styleSheets()) {
      if (!sheet || sheet->disabled) continue;
      for (const auto& rule : sheet->rules()) {
        ++order;
        bool important = false;
        auto v = valueIn(rule.decls, property, &important);
        // Rules that do not set the property are passed over before their selectors are parsed.
        if (!v) continue;
        // Each selector of the list competes with its own specificity: for "FONT, #a" an element
        // that fits both is ranked by "#a".
        for (std::string_view one : splitTop(rule.selector, ',')) {
          std::tuple<int, int, int> spec;
          if (matchesOne(e, one, &spec)) offer({important, 1, spec, order, *v});
        }
      }
    }
  }
  if (const std::string* style = e.attribute("style")) {
    bool important = false;
    if (auto v = valueIn(parseDeclarations(*style), property, &important)) offer({important, 2, {}, 0, *v});
  }
  if (!best) return std::nullopt;
  return best->value;
}

}  // namespace

bool matchesSelector(const Element& element, std::string_view selectors) {
  for (std::string_view one : splitTop(selectors, ','))
    if (matchesOne(element, one, nullptr)) return true;
  return false;
}

std::optional<std::string> cascadedValue(const Element& element, std::string_view property) {
  // Climbs from the element until some ancestor gives a real value. An explicit "inherit" climbs
  // one level even for properties that are not inherited; if the parent then sets nothing, the
  // answer is null.
  for (const Element* e = &element; e; e = e->parentElement()) {
    auto v = ownValue(*e, property);
    if (v && !equalsNoCase(*v, "inherit")) return v;
    if (!inherited(property) && !(v && equalsNoCase(*v, "inherit"))) return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The text of a url( ... ) or of a quoted string at at, unescaped of its quotes; at moves past it.
std::string referenceAt(std::string_view css, size_t& at) {
  while (at < css.size() && std::isspace(static_cast<unsigned char>(css[at]))) ++at;
  std::string out;
  if (at < css.size() && (css[at] == '"' || css[at] == '\'')) {
    const char quote = css[at++];
    // A line break ends an unclosed string, so one missing quote cannot swallow the rest of the
    // sheet.
    while (at < css.size() && css[at] != quote && css[at] != '\n') {
      if (css[at] == '\\' && at + 1 < css.size()) ++at;
      out += css[at++];
    }
    if (at < css.size()) ++at;
    return out;
  }
  // The unquoted form stops at ")" or space and leaves that character to the caller's scan.
  while (at < css.size() && css[at] != ')' && !std::isspace(static_cast<unsigned char>(css[at]))) {
    if (css[at] == '\\' && at + 1 < css.size()) ++at;
    out += css[at++];
  }
  return out;
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  // Needs at <= text.size(), or the subtraction wraps around. word must be given in lower case,
  // since only the text is lowered.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

void addOnce(std::vector<std::string>& list, std::string address) {
  if (address.empty() || address[0] == '#' || startsWithNoCase(address, 0, "data:")) return;
  // Compares the addresses exactly as written, so two spellings of one address are both kept.
  for (const std::string& known : list)
    if (known == address) return;
  list.push_back(std::move(address));
}

}  // namespace

// One pass over the raw text, apart from the rule parser, so addresses inside at-rule blocks are
// found too. Every branch moves at forward, which is what ends the loop.
StyleSheetReferences styleSheetReferences(std::string_view css) {
  StyleSheetReferences out;
  for (size_t at = 0; at < css.size();) {
    if (css.compare(at, 2, "/*") == 0) {
      const size_t end = css.find("*/", at + 2);
      at = end == std::string_view::npos ? css.size() : end + 2;
    } else if (css[at] == '"' || css[at] == '\'') {
      referenceAt(css, at);  // a string outside url() and @import names nothing
    } else if (css[at] == '@' && startsWithNoCase(css, at + 1, "import")) {
      at += 7;
      while (at < css.size() && std::isspace(static_cast<unsigned char>(css[at]))) ++at;
      // Both forms, @import "a.css" and @import url(a.css), go to imports. Consuming "url(" here
      // keeps the second form from being listed again under resources.
      const bool call = startsWithNoCase(css, at, "url(");
      if (call) at += 4;
      addOnce(out.imports, referenceAt(css, at));
    } else if (startsWithNoCase(css, at, "url(") &&
               (at == 0 || !(std::isalnum(static_cast<unsigned char>(css[at - 1])) || css[at - 1] == '-'))) {
      // The check of the character before keeps a longer name that merely ends in "url(", such as
      // "my-url(", from counting.
      at += 4;
      addOnce(out.resources, referenceAt(css, at));
    } else {
      ++at;
    }
  }
  return out;
}

}  // namespace tomelo::html
