// Typing into a form field: the caret moved by characters, text inserted and deleted in the document's value.
#include "Platform/Html/View/TextField.h"

#include <glib.h>

#include <charconv>

#include "Platform/Gui/WinUser.h"

namespace tomelo::html {
namespace {

// The cast keeps bytes above 0x7F from reaching tolower as negative numbers, for which its
// behaviour is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Steps back over a whole UTF-8 character, so that the caret never stops between its bytes: in
// "aé" (3 bytes), 3 gives 1.
size_t previous(const std::string& s, size_t at) {
  if (at == 0) return 0;
  const char* p = g_utf8_find_prev_char(s.c_str(), s.c_str() + at);
  return p ? size_t(p - s.c_str()) : 0;
}

size_t next(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  // GLib answers null once the step reaches the end of the text, so the last character leads to
  // s.size().
  const char* p = g_utf8_find_next_char(s.c_str() + at, s.c_str() + s.size());
  return p ? size_t(p - s.c_str()) : s.size();
}

}  // namespace

bool TextField::editable(const Element& e) {
  // The presence of either attribute counts, whatever its value: disabled="false" still locks the
  // field.
  if (e.hasAttribute("disabled") || e.hasAttribute("readonly")) return false;
  if (e.is("TEXTAREA")) return true;
  if (!e.is("INPUT")) return false;
  std::string type = lower(e.attributeOr("type", "text"));
  return type == "text" || type == "password";
}

void TextField::focus(Element& element) {
  element_ = Ref<Element>(&element);
  // value() reads through element_, so the element has to be set first. The copy is what changed()
  // compares with.
  original_ = value();
  caret_ = original_.size();
}

void TextField::blur() {
  element_ = Ref<Element>();
  caret_ = 0;
  original_.clear();
}

std::string TextField::value() const {
  if (!element_) return {};
  if (!element_->is("TEXTAREA")) return element_->attributeOr("value");
  std::string text;
  // Only direct text children count; text inside nested elements is not part of the value.
  for (const auto& c : element_->childNodes())
    if (c->isText()) text += c->data();
  return text;
}

// Needs a focused field: element_ is used unchecked, and key() and character() test it before they
// get here.
void TextField::setValue(const std::string& v) {
  if (!element_->is("TEXTAREA")) {
    element_->setAttribute("value", v);
    return;
  }
  while (!element_->childNodes().empty()) element_->removeChild(element_->childNodes().size() - 1);
  // An empty value leaves the TEXTAREA without children, which value() reads back as an empty
  // string.
  if (!v.empty()) element_->appendChild(element_->document()->createText(v));
}

void TextField::insert(const std::string& text) {
  std::string v = value();
  // A script may have shortened the value since the last key; an offset past its end would make
  // std::string::insert throw.
  caret_ = std::min(caret_, v.size());
  // A field's maxlength counts characters, as the user sees them.
  if (element_->is("INPUT")) {
    std::string limit = element_->attributeOr("maxlength");
    // Stays -1, meaning no limit, when the attribute is missing or does not start with a number.
    long max = -1;
    std::from_chars(limit.data(), limit.data() + limit.size(), max);
    // Text that does not fit is dropped whole, not cut: with maxlength 5 and "abc" in the field,
    // inserting "def" changes nothing.
    if (max >= 0 && g_utf8_strlen(v.c_str(), -1) + g_utf8_strlen(text.c_str(), -1) > max) return;
  }
  v.insert(caret_, text);
  caret_ += text.size();
  setValue(v);
}

void TextField::placeCaret(int x, const std::function<int(const std::string&)>& width) {
  if (!element_) return;
  std::string v = value();
  bool hidden = element_->is("INPUT") && lower(element_->attributeOr("type")) == "password";
  std::string shown;
  int before = 0;
  // Measures ever longer prefixes and stops at the first character whose middle lies right of x.
  // With prefix widths 10 and 20, x = 14 passes the first middle (5) but not the second (15), so
  // the caret lands between the two characters. The offset counts bytes of the real value, even
  // while bullets are measured.
  for (size_t at = 0; at < v.size();) {
    size_t after = next(v, at);
    shown += hidden ? std::string("\xE2\x80\xA2") : v.substr(at, after - at);
    int w = width(shown);
    if (x < (before + w) / 2) {
      caret_ = at;
      return;
    }
    before = w;
    at = after;
  }
  caret_ = v.size();
}

bool TextField::key(unsigned vk) {
  if (!element_) return false;
  std::string v = value();
  caret_ = std::min(caret_, v.size());
  switch (vk) {
    case VK_LEFT: caret_ = previous(v, caret_); return true;
    case VK_RIGHT: caret_ = next(v, caret_); return true;
    case VK_HOME: caret_ = 0; return true;
    case VK_END: caret_ = v.size(); return true;
    case VK_BACK: {
      // Nothing to delete, but the key still belongs to the field, so the answer is true.
      if (caret_ == 0) return true;
      size_t from = previous(v, caret_);
      v.erase(from, caret_ - from);
      caret_ = from;
      setValue(v);
      return true;
    }
    case VK_DELETE: {
      if (caret_ >= v.size()) return true;
      // The caret stays where it is, as the following text moves up to it: Delete at 1 in "aéb"
      // erases two bytes and leaves "ab".
      v.erase(caret_, next(v, caret_) - caret_);
      setValue(v);
      return true;
    }
    default: return false;
  }
}

bool TextField::character(char32_t c) {
  if (!element_) return false;
  if (c == '\r' || c == '\n') {
    // A single-line field declines Enter, leaving it to the caller; a TEXTAREA stores either code
    // as "\n".
    if (!element_->is("TEXTAREA")) return false;
    insert("\n");
    return true;
  }
  // Backspace also falls under 0x20, so as a character it is refused here; key() does the
  // deleting. Surrogates and values above 0x10FFFF fail the validation.
  if (c < 0x20 || c == 0x7F || !g_unichar_validate(gunichar(c))) return false;
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator, hence the explicit length below.
  char buffer[8];
  int n = g_unichar_to_utf8(gunichar(c), buffer);
  insert(std::string(buffer, size_t(n)));
  return true;
}

}  // namespace tomelo::html
