// The fields of a submitted form in document order, encoded the way forms are sent.
#include "Platform/Html/View/FormSubmit.h"

#include <cstdio>

#include "Platform/Html/Markup.h"

namespace tomelo::html {
namespace {

// The cast to unsigned char keeps bytes above 0x7F inside the range tolower accepts.
std::string lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Without a type attribute a BUTTON counts as "submit" and everything else as "text", so a bare
// INPUT reaches the last branch of formSubmission().
std::string typeOf(const Element& e) { return lower(e.attributeOr("type", e.is("BUTTON") ? "submit" : "text")); }

// Line breaks of a value go as CR LF, whatever the text held.
std::string crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // The LF of a CR LF pair is skipped here, else "a\r\nb" would go out with two breaks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string textOf(const Element& e) {
  std::string text;
  for (const auto& c : e.childNodes())
    if (c->isText()) text += c->data();
  return text;
}

}  // namespace

// Appends without clearing `out`; the recursion into groups keeps their options in place among the
// others.
void optionsOf(Element& select, std::vector<Element*>& out) {
  for (const auto& c : select.childNodes()) {
    Element* child = c->asElement();
    if (child && child->is("OPTION")) out.push_back(child);
    else if (child && child->is("OPTGROUP")) optionsOf(*child, out);
  }
}

Element* formOf(Element& control) {
  for (Element* e = control.parentElement(); e; e = e->parentElement())
    if (e->is("FORM")) return e;
  return nullptr;
}

bool isSubmitButton(const Element& e) {
  if (e.is("BUTTON")) return typeOf(e) == "submit";
  return e.is("INPUT") && (typeOf(e) == "submit" || typeOf(e) == "image");
}

std::string urlEncode(std::string_view text) {
  std::string out;
  // Bytes are taken unsigned so that %02X gives exactly two digits: UTF-8 C3 A9 becomes "%C3%A9".
  for (unsigned char c : text) {
    if (isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

FormSubmission formSubmission(Element& form, const Element* submitter, int x, int y) {
  FormSubmission s;
  s.action = form.attributeOr("action");
  s.post = lower(form.attributeOr("method")) == "post";
  s.target = form.attributeOr("target");
  // Name and value are encoded before they are joined, so a "&" or "=" inside them cannot pass for
  // a separator. Line breaks are made CR LF first, while they are still plain characters.
  auto add = [&](const std::string& name, const std::string& value) {
    if (!s.data.empty()) s.data += '&';
    s.data += urlEncode(name) + '=' + urlEncode(crlf(value));
  };
  for (Node* n : form.document()->allElements()) {
    Element* e = n->asElement();
    if (!e || !e->isInside(&form) || e == &form || e->hasAttribute("disabled")) continue;
    std::string name = e->attributeOr("name");
    // Controls without a name are left out, except image buttons, which still send their bare "x"
    // and "y".
    if (name.empty() && !(e->is("INPUT") && typeOf(*e) == "image")) continue;
    if (e->is("TEXTAREA")) {
      add(name, textOf(*e));
    } else if (e->is("SELECT")) {
      std::vector<Element*> all;
      optionsOf(*e, all);
      bool multiple = e->hasAttribute("multiple"), any = false;
      // Without "multiple" the first option marked selected wins and later ones are passed over.
      for (Element* o : all)
        if (o->hasAttribute("selected") && (multiple || !any)) {
          add(name, o->hasAttribute("value") ? o->attributeOr("value") : innerText(*o));
          any = true;
        }
      // A single-choice list with nothing selected sends its first option; a multiple one sends
      // nothing.
      if (!any && !multiple && !all.empty())
        add(name, all[0]->hasAttribute("value") ? all[0]->attributeOr("value") : innerText(*all[0]));
    } else if (e->is("BUTTON")) {
      if (e == submitter) add(name, e->attributeOr("value"));
    } else if (e->is("INPUT")) {
      std::string type = typeOf(*e);
      if (type == "checkbox" || type == "radio") {
        if (e->hasAttribute("checked")) add(name, e->hasAttribute("value") ? e->attributeOr("value") : "on");
      } else if (type == "submit") {
        if (e == submitter) add(name, e->attributeOr("value", "Submit Query"));
      } else if (type == "image") {
        if (e == submitter) {
          // Name "go" clicked at 3, 5 gives "go.x=3&go.y=5".
          std::string prefix = name.empty() ? "" : name + ".";
          add(prefix + "x", std::to_string(x));
          add(prefix + "y", std::to_string(y));
        }
      } else if (type != "button" && type != "reset" && type != "file") {
        add(name, e->attributeOr("value"));
      }
    }
  }
  return s;
}

}  // namespace tomelo::html
