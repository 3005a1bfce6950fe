// Submitting a form of a live document: which controls go along, and the urlencoded text they make.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Html/Dom.h"

namespace tomelo::html {

// A form as it is sent: the action as written (the caller resolves it), the method, the fields encoded as
// application/x-www-form-urlencoded (UTF-8, a blank as "+", line breaks as CR LF) and the target frame.
struct FormSubmission {
  std::string action;
  bool post = false;
  std::string data;
  std::string target;
};

// The FORM a control lies in, or null.
Element* formOf(Element& control);
// The OPTIONs of a SELECT, those in OPTGROUPs included, in document order.
void optionsOf(Element& select, std::vector<Element*>& out);
// INPUT of type submit or image, and BUTTON of type submit (its default).
bool isSubmitButton(const Element& element);
// The named, enabled controls of the form in document order: text-like INPUTs, checked check boxes and
// radio buttons ("on" without a value), the selected options of SELECTs, TEXTAREAs, and of the buttons
// only the submitter (an image button sends its name with ".x" and ".y": where in it the click fell).
FormSubmission formSubmission(Element& form, const Element* submitter, int x = 0, int y = 0);
std::string urlEncode(std::string_view text);

}  // namespace tomelo::html
