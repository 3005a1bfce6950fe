// The text field being typed into: a focused INPUT or TEXTAREA of a live document, its caret, and what keys do to its value.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "Platform/Html/Dom.h"

namespace tomelo::html {

// The value lives in the document (INPUT: its value attribute; TEXTAREA: its text), so scripts and the page
// see every edit at once. The caret is a byte offset into the value, always on a character's first byte.
class TextField {
 public:
  // INPUT without a type or of type text or password, and TEXTAREA; neither disabled nor read-only.
  static bool editable(const Element& element);

  void focus(Element& element);  // the caret goes to the end
  void blur();
  Element* element() const { return element_.get(); }
  size_t caret() const { return caret_; }
  std::string value() const;
  // The value differs from the one the field had when it got the focus (or last took its change).
  bool changed() const { return element_ && value() != original_; }
  void takeChange() { original_ = value(); }

  // The caret at the character boundary nearest to x, pixels from the start of the text as `width`
  // measures a prefix of what the field shows (a password shows a bullet per character).
  void placeCaret(int x, const std::function<int(const std::string&)>& width);

  // Arrows, Home, End, Backspace and Delete; false for other keys (they are not the field's).
  bool key(unsigned virtualKey);
  // A typed character (a code point); false when the field does not take it (controls, a full field).
  bool character(char32_t c);
  // Text at the caret, as typed: nothing when it would make the field longer than its maxlength.
  void insert(const std::string& text);

 private:
  void setValue(const std::string& value);

  Ref<Element> element_;
  size_t caret_ = 0;
  std::string original_;
};

}  // namespace tomelo::html
