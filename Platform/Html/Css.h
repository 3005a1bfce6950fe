// Style declarations, style sheets and the small cascade the browser component answers currentStyle from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tomelo::html {

class Element;

struct Declaration {
  std::string property;  // lower case
  std::string value;     // as written, trimmed
  bool important = false;
};

// "color: red; background-color: #fff" into declarations; malformed pieces are skipped.
std::vector<Declaration> parseDeclarations(std::string_view text);
// The browser's text form: upper-case names, "; " between items, no final semicolon.
std::string formatDeclarations(const std::vector<Declaration>& decls);
// Sets (or, for an empty value, removes) one property in a list, keeping the order of the others.
void setDeclaration(std::vector<Declaration>& decls, std::string_view property, std::string_view value);
const Declaration* findDeclaration(const std::vector<Declaration>& decls, std::string_view property);

class StyleSheet {
 public:
  struct Rule {
    std::string selector;
    std::vector<Declaration> decls;
  };

  explicit StyleSheet(Element* owner) : owner_(owner) {}
  // Rules from CSS text; at-rules and blocks that cannot be read are skipped.
  void parse(std::string_view css);
  const std::vector<Rule>& rules() const { return rules_; }
  // Adds a rule at index (-1 or past the end: last); answers its index.
  int addRule(std::string_view selector, std::string_view style, int index = -1);
  bool removeRule(size_t index);
  void setRuleValue(size_t index, std::string_view property, std::string_view value);
  void setRuleCssText(size_t index, std::string_view text);
  // The whole sheet as text, one rule a line: "FONT.a { BACKGROUND-COLOR: red }".
  std::string cssText() const;
  void setCssText(std::string_view css);
  Element* owner() const { return owner_; }
  bool disabled = false;

 private:
  friend class Element;
  // Writes the sheet back into its STYLE element so that the view and outerHTML see it.
  void changed();
  Element* owner_;
  std::vector<Rule> rules_;
};

// True when the element matches the selector list (type, #id, .class, descendant and child combinators,
// "*"); selectors with anything else (pseudo-classes, attributes) match nothing.
bool matchesSelector(const Element& element, std::string_view selectors);
// The cascaded value of a property for the element: inline style, then rules by specificity and order,
// then the presentational attributes the browser maps (bgcolor, color of FONT); inherited properties
// (color, font-*, visibility) from the parent. Null when nothing sets it.
std::optional<std::string> cascadedValue(const Element& element, std::string_view property);

// What a style sheet names, addresses as written (relative to the sheet): the sheets of its @import rules,
// and every url() of its rules (backgrounds, list images, fonts, cursors ...), each once, in order. Comments,
// fragments ("#id") and data: addresses are left out.
struct StyleSheetReferences {
  std::vector<std::string> imports;
  std::vector<std::string> resources;
};
StyleSheetReferences styleSheetReferences(std::string_view css);

}  // namespace tomelo::html
