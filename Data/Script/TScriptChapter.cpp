// The chapter object: the page members that make sense for a chapter, its pages, and page edits through the
// chapter controller.
#include "Data/Script/TScriptChapter.h"

#include "Control/TLControl.h"
#include "Data/Script/Media/Books/Pages/TScriptPage.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Data/Script/TScriptObjects.h"

using namespace tlscript;

// Serves a chapter to scripts as a page-like object that also lists and edits its own pages. Calls
// arrive through the dispatch table, and chapter() turns the bound model into a TChapterModel, or
// null when that fails. Title, book, position and id then go to static helpers of TScriptPage,
// while members that make no sense for a chapter read as empty or are refused. Edits run through a
// controller that controlerFor makes and binds, and the pages collection reads the chapter model
// afresh on each access.
const tomelo::com::DispatchTable<IScriptChapter>& scriptChapterTable() {
  using namespace tomelo::com;
  // Built on the first call and shared by the chapter objects. An omitted position reaches add,
  // copy and move as -2, which is passed on unchanged to TScriptPageEdits.
  static const DispatchTable<IScriptChapter> table{
      TLSCRIPT_PAGE_TABLE,
      getter(u"pages", 0xFF, &IScriptChapter::get_pages),
      method(u"add", 0xFB, &IScriptChapter::add, required(u"item"), optional(u"position", LONG(-2))),
      method(u"copy", 0xFC, &IScriptChapter::copy, required(u"item"), optional(u"position", LONG(-2))),
      method(u"move", 0xFD, &IScriptChapter::move, required(u"item"), optional(u"position", LONG(-2))),
      method(u"remove", 0xFE, &IScriptChapter::remove),
  };
  return table;
}

// Null both when no model is bound and when the bound model is of another class, so callers need
// only one test.
TChapterModel* TScriptChapter::chapter() const { return m_model ? dynamic_cast<TChapterModel*>(model()) : nullptr; }

STDMETHODIMP TScriptChapter::get_url(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Success with a null BSTR, which COM treats as an empty string: a script reads an empty url
  // instead of getting an error. Writing one is refused in put_url.
  return S_OK;
}
STDMETHODIMP TScriptChapter::get_extendedUrl(BSTR* out) { return get_url(out); }
STDMETHODIMP TScriptChapter::put_url(BSTR) { return DISP_E_MEMBERNOTFOUND; }
STDMETHODIMP TScriptChapter::get_mime(BSTR* out) {
  // The out value is cleared even though the call fails, so a caller that frees it regardless
  // finds null there.
  if (out) *out = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptChapter::get_Source(BSTR* out) {
  if (out) *out = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptChapter::get_annotations(IDispatch** out) {
  if (out) *out = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptChapter::get_annotation(BSTR, IDispatch** out) {
  if (out) *out = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptChapter::removeAnnotation(BSTR) { return DISP_E_MEMBERNOTFOUND; }
STDMETHODIMP TScriptChapter::containsAnnotation(BSTR, LONG* result) {
  // The answer is an error either way; a null result pointer merely gets the argument error first,
  // and *result is not written.
  return result ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
}

// This and the following one-line members share their code with the page object and pass chapter()
// on unchecked, so the helpers of TScriptPage have to cope with null.
STDMETHODIMP TScriptChapter::get_book(IDispatch** out) { return TScriptPage::bookOf(chapter(), out); }
STDMETHODIMP TScriptChapter::get_chapter(IDispatch** out) { return TScriptPage::chapterOf(chapter(), out); }
STDMETHODIMP TScriptChapter::get_title(BSTR* out) { return TScriptPage::titleOf(chapter(), out); }
STDMETHODIMP TScriptChapter::put_title(BSTR title) { return TScriptPage::setTitleOf(chapter(), title); }
STDMETHODIMP TScriptChapter::get_position(LONG* out) { return TScriptPage::positionOf(chapter(), out); }
STDMETHODIMP TScriptChapter::get_id(BSTR* out) { return TScriptPage::identifierOf(chapter(), out); }
STDMETHODIMP TScriptChapter::SetId(BSTR id, LONG* done) { return TScriptPage::setIdentifierOf(chapter(), id, done); }
STDMETHODIMP TScriptChapter::get_number(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return E_NOTIMPL;  // as a page's
}

// Makes a free-standing page or chapter model and returns its script object. It does not touch
// this chapter, so the result becomes one of its pages only by a later add.
STDMETHODIMP TScriptChapter::create(BSTR kind, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const CString name = textOf(kind);
  // Case does not matter: "Page" and "PAGE" both select the page model. Other kinds end in
  // E_NOTIMPL.
  const char* model = name.CompareNoCase("page") == 0      ? T_PAGE_MODEL_NAME
                      : name.CompareNoCase("chapter") == 0 ? T_CHAPTER_MODEL_NAME
                                                           : nullptr;
  if (!model) return E_NOTIMPL;
  CComBSTR modelName(tomelo::com::toUtf16(model).c_str());
  return CreateAndWrapModel(modelName, out, nullptr);
}

STDMETHODIMP TScriptChapter::get_pages(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!chapter()) return E_FAIL;
  return giveObject<TScriptChapterPagesArray>(chapter(), out);
}

namespace {

// A new chapter controller bound to the chapter; E_FAIL when none can be made.
HRESULT controlerFor(TChapterModel* chapter, CComPtr<IChapterControler>& controler) {
  if (!chapter) return E_FAIL;
  IChapterControler* made = nullptr;
  // A success code without an object counts as failure too, so Attach below gets a real pointer.
  if (FAILED(tlcontrol::createChapterControler(nullptr, &made)) || !made) return E_FAIL;
  // Attach takes over the reference that came with the new controller; an assignment would add a
  // second one and leak it.
  controler.Attach(made);
  // The controller is already stored when binding fails, so the caller must go by the HRESULT and
  // not by the pointer.
  return controler->SetChapter(tlcontrol::modelHandle(chapter));
}

}  // namespace

STDMETHODIMP TScriptChapter::add(VARIANT item, LONG position, IDispatch** out) {
  // The edit helper lives for this one call and gets controlerFor as its factory, so the chapter
  // object keeps no controller between edits. Without a chapter the factory answers E_FAIL.
  return TScriptPageEdits<IChapterControler, TChapterModel>(&controlerFor, chapter()).add(item, position, out);
}
STDMETHODIMP TScriptChapter::copy(VARIANT item, LONG position, IDispatch** out) {
  return TScriptPageEdits<IChapterControler, TChapterModel>(&controlerFor, chapter()).copy(item, position, out);
}
STDMETHODIMP TScriptChapter::move(VARIANT item, LONG position) {
  return TScriptPageEdits<IChapterControler, TChapterModel>(&controlerFor, chapter()).move(item, position);
}
STDMETHODIMP TScriptChapter::remove(VARIANT item) {
  return TScriptPageEdits<IChapterControler, TChapterModel>(&controlerFor, chapter()).remove(item);
}

const tomelo::com::DispatchTable<IChapterPagesArray>& chapterPagesArrayTable() {
  // Empty on purpose: the collection has no fixed members of its own beyond what TScriptArray
  // supplies.
  static const tomelo::com::DispatchTable<IChapterPagesArray> table{};
  return table;
}

HRESULT TScriptChapterPagesArray::get_length(long* length) {
  if (!length) return E_INVALIDARG;
  auto* chapter = dynamic_cast<TChapterModel*>(model());
  *length = chapter ? chapter->getPageCount() : 0;
  return S_OK;
}

HRESULT TScriptChapterPagesArray::ArrayGet(int index, VARIANT* result) {
  auto* chapter = dynamic_cast<TChapterModel*>(model());
  if (!chapter || index < 0 || index >= chapter->getPageCount()) return DISP_E_MEMBERNOTFOUND;
  TModelPtr<TPageModel> page;
  // Scripts count from 0 and the model from 1. With three pages, index 2 asks the model for page
  // 3, and index 3 was already turned away above. A return of 0 means success here.
  if (chapter->getPageAtPtr(index + 1, &page) != 0 || !page) return DISP_E_MEMBERNOTFOUND;
  VariantInit(result);
  IDispatch* object = nullptr;
  HRESULT hr = WrapModel(page, &object);
  // Compared with S_OK and not tested with FAILED, so that a success code such as S_FALSE does not
  // pass on a null object.
  if (hr != S_OK) return DISP_E_MEMBERNOTFOUND;
  result->vt = VT_DISPATCH;
  // The reference from WrapModel moves into the VARIANT; whoever clears the VARIANT releases it.
  result->pdispVal = object;
  return S_OK;
}
