// The browser pagelet's highlighter: the selection highlighted or erased by the page's highlighter manager, and the page's highlight models kept in step with the manager's list.
#include <map>
#include <string>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Dom/TLDom.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/EnumUnknown.h"

using tomelo::pagelet::textOf;

namespace {
// Carries a highlight or erase request to the browser's highlighter manager, then makes the page's
// highlight models agree with what the manager lists. highlightSelection checks that the document
// is ready, opens a transaction, lets the manager change the selection and passes the frame it
// reports to synchronizeHighlighters. That method pairs listed entries with models by id, turns
// entries without an id into new models and removes models whose id did not turn up. The property
// bag carries the colour to the manager.
constexpr int kNotComplete = 1135;
// This value is taken out of the colour range: a caller passing 255 gets an erase, not a highlight
// of that colour.
constexpr LONG kErase = 255;

// What a manager fills for a new highlight: strings and longs by name, nothing behind them.
class TWBPropertyBag : public IAnnotationProperties {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The out pointer is already null here, so a refused interface leaves the caller nothing to
    // release.
    if (iid != IID_IUnknown && iid != IID_IAnnotationProperties) return E_NOINTERFACE;
    *ppv = static_cast<IAnnotationProperties*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count goes into a local because m_refs no longer exists once the object has deleted
    // itself.
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return ULONG(left);
  }
  STDMETHODIMP GetManagerId(GUID* id) override {
    if (!id) return E_INVALIDARG;
    *id = IID_IHighlighterManager;
    return S_OK;
  }
  STDMETHODIMP GetString(BSTR name, BSTR* value) override {
    if (!value) return E_INVALIDARG;
    auto found = m_strings.find(textOf(name));
    // S_FALSE passes a SUCCEEDED test although value was not written, so callers must set their
    // variable beforehand.
    if (found == m_strings.end()) return S_FALSE;
    *value = SysAllocString(found->second);
    return S_OK;
  }
  STDMETHODIMP SetString(BSTR name, BSTR value) override {
    m_strings[textOf(name)] = CComBSTR(value);
    return S_OK;
  }
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    if (!value) return E_INVALIDARG;
    auto found = m_longs.find(textOf(name));
    if (found == m_longs.end()) return S_FALSE;
    *value = found->second;
    return S_OK;
  }
  STDMETHODIMP SetLong(BSTR name, long value) override {
    m_longs[textOf(name)] = value;
    return S_OK;
  }
  STDMETHODIMP Remove() override { return S_OK; }

 private:
  // Private, so the bag can only live on the heap and ends through Release.
  virtual ~TWBPropertyBag() = default;
  // Starts at 1 for the creator, who must take that reference over with Attach; a plain assignment
  // would add a second one.
  LONG m_refs = 1;
  std::map<CString, CComBSTR> m_strings;
  std::map<CString, long> m_longs;
};

// A null return can come with a success code: the frame gave a manager, but not one with the
// highlighter interface. Callers test both.
CComPtr<IHighlighterManager> highlighterOf(IWebBrowserTreeRoot* frame, HRESULT* result) {
  CComPtr<IAnnotationManager> manager;
  *result = frame ? frame->CreateManagerForType(CComBSTR(u"Highlighter"), &manager) : E_FAIL;
  return CComQIPtr<IHighlighterManager>(manager.p);
}
}  // namespace

STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletHighlighter::Highlight(LONG color) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletHighlighter)
  return pThis->highlightSelection(color, 78);
}

// The default goes to the manager as an explicit colour 0, not as a missing property.
STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletHighlighter::HighlightDefault() {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletHighlighter)
  return pThis->highlightSelection(0, 105);
}

HRESULT TBaseWebBrowserPageletCtrl::highlightSelection(LONG color, int line) {
  if (!m_topDocumentComplete) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TErr::trace(TErr::D_BOX, TErr::G_INF, kNotComplete, "Interface/System/Pagelet/WebBrowser/TWBPageletCtl_Highlighter",
                line);
    return E_FAIL;
  }
  if (!m_treeRoot) return E_FAIL;
  HRESULT asked = S_OK;
  CComPtr<IHighlighterManager> manager = highlighterOf(m_treeRoot, &asked);
  if (FAILED(asked)) return asked;
  if (!manager) return asked;
  CComPtr<IAnnotationProperties> properties;
  properties.Attach(new TWBPropertyBag);
  // Spans the manager's change and the model changes that follow it. The commit is reached
  // whatever synchronizeHighlighters returns.
  tldata::UpdateTransaction transaction;
  showAnnotations(FALSE);
  CComPtr<IWebBrowserTreeRoot> frame;
  if (color == kErase) {
    manager->UnhighlightSelection(&frame);
  } else {
    properties->SetLong(CComBSTR(u"color"), color);
    manager->HighlightSelection(properties, &frame, TRUE);
  }
  // A manager that names no frame worked on the top document.
  const HRESULT result = synchronizeHighlighters(frame ? frame.p : m_treeRoot.p);
  transaction.commit();
  return result;
}

// Every highlight model starts as stale and is struck off when the manager lists its id. With
// models 11 and 12 and a list of 12 and a new entry, 12 is struck off, the new entry gets a model,
// and 11 is removed at the end.
HRESULT TBaseWebBrowserPageletCtrl::synchronizeHighlighters(IWebBrowserTreeRoot* frame) {
  if (!m_pageModel) return S_OK;
  std::map<long, TModelPtr<TAnnotationModel>> stale;
  TModelIterator* all = m_pageModel->getAnnotations();
  while (all && all->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(all->nextElement());
    auto* annotation = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(entry));
    // The bag's id is a long, so the database object is narrowed to 32 bits to give a comparable
    // key.
    if (annotation && annotation->isKindOf(T_HIGHLIGHTER_MODEL_NAME))
      stale[long(LONG(reinterpret_cast<uintptr_t>(annotation->getDBObject())))] = annotation;
  }
  delete all;
  HRESULT asked = S_OK;
  CComPtr<IHighlighterManager> manager = highlighterOf(frame, &asked);
  CComPtr<IEnumUnknown> listed;
  // Without a list nothing is known about the models, so they stay; going on would remove them all
  // as stale.
  if (!manager || FAILED(manager->EnumAnnotations(&listed)) || !listed) return S_OK;
  for (;;) {
    CComPtr<IUnknown> item;
    if (listed->Next(1, &item, nullptr) != S_OK || !item) break;
    CComQIPtr<IAnnotationProperties> object(item);
    // A new highlight's bag holds no id yet: it reads as 0.
    long id = 0;
    if (!object) continue;
    object->GetLong(CComBSTR(u"id"), &id);
    if (id != 0) {
      stale.erase(id);
      continue;
    }
    // A piece the manager made: it becomes a model of the page, and the manager lists it again by its new id.
    TModelPtr<THighlighterModel> made;
    if (!TMetaManager::createModelInstance(T_HIGHLIGHTER_MODEL_NAME, &made, true) || !made) break;
    m_pageModel->addAnnotation(made);
    storeAnnotationProperties(object, made);
    manager->UpdateAnnotationList(object, nullptr);
    // The list has just changed, so it is read again from the start. Ids met twice do no harm, as
    // erasing an absent key does nothing. The loop relies on the new entry now reading a nonzero
    // id; otherwise it would get another model.
    listed->Reset();
  }
  for (auto& [id, model] : stale) m_pageModel->removeAnnotation(model);
  return S_OK;
}
