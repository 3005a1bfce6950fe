// The property object of a highlight: colour, frame address, text, and either a position or an occurrence.
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"

class THighlightProperties : public CComObjectRootEx<CComMultiThreadModel>, public IAnnotationProperties {
 public:
  BEGIN_COM_MAP(THighlightProperties)
    COM_INTERFACE_ENTRY(IAnnotationProperties)
  END_COM_MAP()

  // A new object with a reference for the caller.
  static HRESULT Create(IAnnotationProperties** out);

  STDMETHOD(GetManagerId)(GUID* id) override;
  STDMETHOD(GetString)(BSTR name, BSTR* value) override;
  STDMETHOD(SetString)(BSTR name, BSTR value) override;
  STDMETHOD(GetLong)(BSTR name, long* value) override;
  STDMETHOD(SetLong)(BSTR name, long value) override;
  STDMETHOD(Remove)() override;

 private:
  enum Mode : long { kOccurrence = 1, kPositional = 2 };
  CComBSTR* StringField(BSTR name);

  CComBSTR m_url, m_text, m_defaultText;
  long m_id = 0, m_color = 0, m_sentence = 0, m_word = 0, m_character = 0;
  long m_countOrIndex = 0;  // "count" when positional, "index" when by occurrence
  long m_mode = kPositional;
};
