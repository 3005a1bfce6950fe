// The script objects of a page's annotations: stickers and highlighters, each with the common annotation
// members and its own, joined into one name space for IDispatch clients.
#pragma once

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"

const tomelo::com::DispatchTable<IScriptAnnotation>& scriptAnnotationTable();
const tomelo::com::DispatchTable<IScriptSticker>& scriptStickerTable();
const tomelo::com::DispatchTable<IScriptHighlighter>& scriptHighlighterTable();

// The members every annotation object shares, over the annotation model of the object.
class TScriptAnnotationPart
    : public tomelo::com::DispatchImpl<TScriptAnnotationPart, IScriptAnnotation, scriptAnnotationTable> {
 public:
  STDMETHODIMP get_page(IDispatch** out) override;
  STDMETHODIMP put_page(IDispatch* page) override;
  STDMETHODIMP get_color(LONG* out) override;
  STDMETHODIMP put_color(LONG color) override;
  STDMETHODIMP get_text(BSTR* out) override;
  STDMETHODIMP put_text(BSTR text) override;
  STDMETHODIMP get_url(BSTR* out) override;
  STDMETHODIMP put_url(BSTR url) override;
  STDMETHODIMP get_id(BSTR* out) override;

 protected:
  virtual TAnnotationModel* annotation() const = 0;
};

class TScriptSticker;
class TScriptHighlighter;
using TScriptStickerJoin = tomelo::com::JoinedDispatchImpl<TScriptSticker, &scriptAnnotationTable, &scriptStickerTable>;
using TScriptHighlighterJoin =
    tomelo::com::JoinedDispatchImpl<TScriptHighlighter, &scriptAnnotationTable, &scriptHighlighterTable>;

class TScriptSticker : public CComObjectRoot,
                       public TScriptStickerJoin,
                       public tomelo::com::DispatchImpl<TScriptSticker, IScriptSticker, scriptStickerTable>,
                       public TScriptAnnotationPart,
                       public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptSticker)
    COM_INTERFACE_ENTRY2(IDispatch, TScriptStickerJoin)
    COM_INTERFACE_ENTRY(IScriptSticker)
    COM_INTERFACE_ENTRY(IScriptAnnotation)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<TScriptStickerJoin*>(this); }

  STDMETHODIMP get_x(LONG* out) override;
  STDMETHODIMP put_x(LONG value) override;
  STDMETHODIMP get_y(LONG* out) override;
  STDMETHODIMP put_y(LONG value) override;
  STDMETHODIMP get_width(LONG* out) override;
  STDMETHODIMP put_width(LONG value) override;
  STDMETHODIMP get_height(LONG* out) override;
  STDMETHODIMP put_height(LONG value) override;

 protected:
  TAnnotationModel* annotation() const override;

 private:
  TStickerModel* sticker() const;
  // Replaces one coordinate (0 x or width, 1 y or height) of the position or the size.
  HRESULT putCoordinate(bool size, int which, LONG value);
  HRESULT getCoordinate(bool size, int which, LONG* out);
};

class TScriptHighlighter : public CComObjectRoot,
                           public TScriptHighlighterJoin,
                           public tomelo::com::DispatchImpl<TScriptHighlighter, IScriptHighlighter, scriptHighlighterTable>,
                           public TScriptAnnotationPart,
                           public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptHighlighter)
    COM_INTERFACE_ENTRY2(IDispatch, TScriptHighlighterJoin)
    COM_INTERFACE_ENTRY(IScriptHighlighter)
    COM_INTERFACE_ENTRY(IScriptAnnotation)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<TScriptHighlighterJoin*>(this); }

  STDMETHODIMP get_sentence(LONG* out) override { return getField("sentence", out); }
  STDMETHODIMP put_sentence(LONG value) override { return putField("sentence", value); }
  STDMETHODIMP get_word(LONG* out) override { return getField("word", out); }
  STDMETHODIMP put_word(LONG value) override { return putField("word", value); }
  STDMETHODIMP get_character(LONG* out) override { return getField("character", out); }
  STDMETHODIMP put_character(LONG value) override { return putField("character", value); }
  STDMETHODIMP get_count(LONG* out) override { return getField("count", out); }
  STDMETHODIMP put_count(LONG value) override { return putField("count", value); }

 protected:
  TAnnotationModel* annotation() const override;

 private:
  // The highlighter's default property object, made when missing and kept.
  TPropertyObjectModel* fields();
  HRESULT getField(const char* name, LONG* out);
  HRESULT putField(const char* name, LONG value);

  TModelPtr<TPropertyObjectModel> m_fields;
};

// The sticker object (keyword stickers included) or the highlighter object of the model, bound with SetModel,
// one reference; null for any other annotation.
IDispatch* WrapAnnotation(TAnnotationModel* annotation);
