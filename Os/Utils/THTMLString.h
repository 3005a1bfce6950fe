// HTML pages made from a template of the resource packs, or a given text, with numbered inserts.
#pragma once
#include <type_traits>

#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Text.h"

class THTMLString : public CString {
 public:
  THTMLString() = default;
  THTMLString(const THTMLString&) = default;
  THTMLString& operator=(const THTMLString&) = default;

  // The template of type HTML with that identifier, formatted once with the arguments (texts,
  // or numbers with "%1!d!"). FALSE when no pack holds it; a formatter failure throws the class
  // library's memory exception.
  template <class... A>
  int Format(unsigned long id, const A&... args) {
    const auto packed = tomelo::MakeMessageArgs(pass(args)...);
    return FormatWith(id, tomelo::MessageArgs(packed));
  }
  // In the standard form a template names the ten standard values %1 to %10 (look, language and
  // neutral pack addresses, help, program folder, short version, Web address, full version) and
  // the caller's arguments %11 to %20.
  template <class... A>
  int StdFormat(unsigned long id, const A&... args) {
    const auto packed = tomelo::MakeMessageArgs(pass(args)...);
    return StdFormatWith(id, tomelo::MessageArgs(packed));
  }
  template <class... A>
  int StdFormat(LPCSTR text, const A&... args) {
    const auto packed = tomelo::MakeMessageArgs(pass(args)...);
    return StdFormat(text, tomelo::MessageArgs(packed));
  }

  int FormatWith(unsigned long id, tomelo::MessageArgs args);
  int StdFormatWith(unsigned long id, tomelo::MessageArgs args);

  // Frees the standard values; the next standard formatting builds them again.
  static void PurgeInternal();

 protected:
  int StdFormat(LPCSTR text, tomelo::MessageArgs args);

 private:
  static void InitInternal();
  static CString FormatInternal(LPCSTR text, tomelo::MessageArgs args);
  static bool LoadTemplate(unsigned long id, CString& text);

  template <class T>
  static decltype(auto) pass(const T& value) {
    if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, LPCSTR>)
      return static_cast<LPCSTR>(value);
    else
      return (value);
  }
};
