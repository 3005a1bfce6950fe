// The highlight's property bag: names compared exactly, the mode switched by the names written.
#include "Dom/THighlightProperties.h"

#include <memory>

namespace {

// Stores a highlight's values under string names. Text fields are found through StringField, while
// numbers also depend on a mode that says whether the highlight is recorded by position or by
// occurrence. SetLong switches the mode as it writes. GetLong answers S_FALSE for names of the
// other mode, so a caller can tell the two kinds apart by asking for "index".
bool is(BSTR name, std::u16string_view wanted) { return name && std::u16string_view(name) == wanted; }

}  // namespace

HRESULT THighlightProperties::Create(IAnnotationProperties** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<THighlightProperties>* object = nullptr;
  HRESULT hr = CComObject<THighlightProperties>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // CreateInstance gives no reference; this one passes to the caller.
  object->AddRef();
  *out = object;
  return S_OK;
}

STDMETHODIMP THighlightProperties::GetManagerId(GUID* id) {
  if (!id) return E_INVALIDARG;
  *id = IID_IHighlighterManager;
  return S_OK;
}

// CComBSTR overloads & to yield a BSTR*, so std::addressof is needed to get at the object itself.
// Null means an unknown name, which the callers turn into S_FALSE.
CComBSTR* THighlightProperties::StringField(BSTR name) {
  if (is(name, u"text")) return std::addressof(m_text);
  if (is(name, u"defaultText")) return std::addressof(m_defaultText);
  if (is(name, u"url")) return std::addressof(m_url);
  return nullptr;
}

// value receives a copy that the caller frees; an unknown name leaves it untouched.
STDMETHODIMP THighlightProperties::GetString(BSTR name, BSTR* value) {
  if (!value) return E_INVALIDARG;
  CComBSTR* field = StringField(name);
  if (!field) return S_FALSE;
  *value = field->Copy();
  return S_OK;
}

STDMETHODIMP THighlightProperties::SetString(BSTR name, BSTR value) {
  CComBSTR* field = StringField(name);
  if (!field) return S_FALSE;
  *field = value;
  return S_OK;
}

STDMETHODIMP THighlightProperties::GetLong(BSTR name, long* value) {
  if (!value) return E_INVALIDARG;
  long* field = nullptr;
  if (is(name, u"id")) field = &m_id;
  else if (is(name, u"color")) field = &m_color;
  else if (m_mode == kPositional && is(name, u"sentence")) field = &m_sentence;
  else if (m_mode == kPositional && is(name, u"word")) field = &m_word;
  else if (m_mode == kPositional && is(name, u"character")) field = &m_character;
  else if (m_mode == kPositional && is(name, u"count")) field = &m_countOrIndex;
  else if (m_mode == kOccurrence && is(name, u"index")) field = &m_countOrIndex;
  if (!field) return S_FALSE;
  *value = *field;
  return S_OK;
}

STDMETHODIMP THighlightProperties::SetLong(BSTR name, long value) {
  struct Name {
    const char16_t* text;
    long THighlightProperties::*field;
    long mode;  // 0: the mode stays
  };
  static const Name names[] = {
      {u"sentence", &THighlightProperties::m_sentence, kPositional},
      {u"word", &THighlightProperties::m_word, kPositional},
      {u"character", &THighlightProperties::m_character, kPositional},
      {u"count", &THighlightProperties::m_countOrIndex, kPositional},
      {u"index", &THighlightProperties::m_countOrIndex, kOccurrence},
      {u"id", &THighlightProperties::m_id, 0},
      {u"color", &THighlightProperties::m_color, 0},
  };
  for (const auto& n : names) {
    if (!is(name, n.text)) continue;
    this->*n.field = value;
    // "count" and "index" share one field. Index 3 followed by count 5 leaves 5 there, and "index"
    // then answers S_FALSE. Writing only "sentence" after index 3 makes that 3 readable as
    // "count".
    if (n.mode) m_mode = n.mode;
    return S_OK;
  }
  return S_FALSE;
}

// A highlight is never closed from the page.
STDMETHODIMP THighlightProperties::Remove() { return S_OK; }
