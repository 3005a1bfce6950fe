// TDHTMLExportManager: a page's highlights restored into its loaded documents before they are saved, and what the manager learned written back.
#include <map>
#include <string>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {

// Carries a page's highlights into its loaded documents before they are saved. For each highlight,
// restoreHighlights has a property bag filled from the model, hands it to the highlighter manager
// obtained from the browser tree, and copies the bag back into the model when its id then reads 0.
// The bag is reference counted and starts with one reference, which makeAnnotationProperties
// passes to its caller. The names used as keys, the four position names among them, are shared by
// both copying directions and must stay the same in each.
const char* const kPosition[4] = {"sentence", "word", "character", "count"};

// The property object of one highlight: its texts and numbers by name, for the highlighter manager.
class THighlightBag final : public IAnnotationProperties {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IAnnotationProperties) return E_NOINTERFACE;
    *object = static_cast<IAnnotationProperties*>(this);
    // The pointer handed out is a reference of its own, which the receiver gives back with
    // Release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  // A constant answer, which restoreHighlights compares with the same identifier before it asks
  // the root for a manager.
  STDMETHODIMP GetManagerId(GUID* id) override {
    if (!id) return E_POINTER;
    *id = IID_IHighlighterManager;
    return S_OK;
  }
  STDMETHODIMP GetString(BSTR name, BSTR* value) override {
    if (!name || !value) return E_POINTER;
    const auto found = texts.find(tomelo::com::toUtf8(name));
    // S_FALSE is still a success code and leaves the output untouched, so a caller must compare
    // with S_OK, as textOf and numberOf do; SUCCEEDED would take a missing name for a found one.
    if (found == texts.end()) return S_FALSE;
    *value = CComBSTR(found->second.c_str()).Detach();
    return S_OK;
  }
  STDMETHODIMP SetString(BSTR name, BSTR value) override {
    if (!name) return E_POINTER;
    // A null value is stored as an empty text, so the name then counts as present.
    texts[tomelo::com::toUtf8(name)] = value ? tomelo::com::toUtf8(value) : std::string();
    return S_OK;
  }
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    if (!name || !value) return E_POINTER;
    const auto found = numbers.find(tomelo::com::toUtf8(name));
    if (found == numbers.end()) return S_FALSE;
    *value = found->second;
    return S_OK;
  }
  STDMETHODIMP SetLong(BSTR name, long value) override {
    if (!name) return E_POINTER;
    numbers[tomelo::com::toUtf8(name)] = value;
    return S_OK;
  }
  STDMETHODIMP Remove() override { return S_OK; }

 private:
  // Private, so that the bag can be neither deleted directly nor placed on the stack; Release is
  // the way it ends.
  ~THighlightBag() = default;
  // The creator owns this first reference and needs no AddRef.
  ULONG references = 1;
  std::map<std::string, std::string> texts;
  std::map<std::string, long> numbers;
};

void setText(IAnnotationProperties* properties, const char* name, const CString& value) {
  properties->SetString(CComBSTR(name), CComBSTR(static_cast<LPCSTR>(value)));
}

CString textOf(IAnnotationProperties* properties, const char* name) {
  CComBSTR value;
  if (properties->GetString(CComBSTR(name), &value) != S_OK || !value) return CString();
  return CString(value.ToUtf8().c_str());
}

// A missing number and a stored 0 read alike here, so an absent "id" passes the zero test of
// restoreHighlights too.
long numberOf(IAnnotationProperties* properties, const char* name) {
  long value = 0;
  return properties->GetLong(CComBSTR(name), &value) == S_OK ? value : 0;
}

}  // namespace

HRESULT TDHTMLExportManager::fillHighlightProperties(TObjectModel* model, IAnnotationProperties* properties) {
  auto* highlighter = static_cast<THighlighterModel*>(model);
  properties->SetLong(CComBSTR("color"), long(highlighter->getColor()));
  setText(properties, "url", highlighter->getContentUrl());
  setText(properties, "text", highlighter->getTextContent());
  TModelPtr<TPropertyObjectModel> stored;
  stored.Attach(highlighter->getDefaultProperty(true));
  if (!stored) return E_FAIL;
  LONG value = 0;
  // The field type of "sentence" decides for all four positions: when it is LONG, each readable
  // one is copied; otherwise the bag gets the begin index under "index" instead.
  if (stored->getFieldType("sentence") == "LONG") {
    for (const char* name : kPosition)
      if (stored->getLong(name, value)) properties->SetLong(CComBSTR(name), value);
  } else {
    properties->SetLong(CComBSTR("index"), highlighter->getIndexBegin());
  }
  return S_OK;
}

HRESULT TDHTMLExportManager::makeAnnotationProperties(TObjectModel* model, IAnnotationProperties** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* highlighter = static_cast<TAnnotationModel*>(model);
  IAnnotationProperties* properties = new THighlightBag;
  // On failure the first reference is given back here, which destroys the bag, and the caller's
  // pointer stays null.
  if (FAILED(fillHighlightProperties(model, properties))) {
    properties->Release();
    return E_FAIL;
  }
  setText(properties, "url", highlighter->getContentUrl());
  setText(properties, "text", highlighter->getTextContent());
  properties->SetLong(CComBSTR("color"), long(highlighter->getColor()));
  // The persistent range lies below 4 GiB: the identity fits 32 bits.
  properties->SetLong(CComBSTR("id"), long(uint32_t(reinterpret_cast<uintptr_t>(model->getDBObject()))));
  *out = properties;
  return S_OK;
}

// The way back: names the bag lacks arrive as 0 or as an empty text and replace what the model
// held.
HRESULT TDHTMLExportManager::copyHighlightPropertiesToModel(IAnnotationProperties* properties, TObjectModel* model) {
  auto* highlighter = static_cast<TAnnotationModel*>(model);
  highlighter->setColor(DWORD(numberOf(properties, "color")));
  highlighter->setContentUrl(textOf(properties, "url"));
  highlighter->setTextContent(textOf(properties, "text"));
  TModelPtr<TPropertyObjectModel> stored;
  stored.Attach(model->getDefaultProperty(true));
  // Colour, address and text are already changed when this failure is returned; just the positions
  // are left out.
  if (!stored) return E_FAIL;
  for (const char* name : kPosition) stored->putLong(name, numberOf(properties, name));
  return S_OK;
}

void TDHTMLExportManager::restoreHighlights(IWebBrowserTreeRoot* root, void* context) {
  auto* page = static_cast<TDHTMLPageContext*>(context);
  if (!root || !page || !page->page || !page->manager) return;
  TExportData* request = page->manager->getRequest();
  // A missing request counts as wanting the highlights.
  if (request && !request->includeHighlighters) return;
  TModelIterator* annotations = page->page->getAnnotations();
  if (!annotations) return;
  while (annotations->hasMoreElements()) {
    TObjectModel* annotation = annotations->nextElement();
    if (!annotation) continue;
    CComPtr<IAnnotationProperties> properties;
    GUID manager{};
    CComPtr<IAnnotationManager> highlighter;
    if (annotation->isKindOf(T_HIGHLIGHTER_MODEL_NAME) &&
        SUCCEEDED(makeAnnotationProperties(annotation, &properties)) && SUCCEEDED(properties->GetManagerId(&manager)) &&
        manager == IID_IHighlighterManager &&
        SUCCEEDED(root->CreateManagerForType(CComBSTR("Highlighter"), &highlighter)) && highlighter) {
      CComPtr<IHighlighterManager> restorer;
      if (SUCCEEDED(highlighter->QueryInterface(IID_IHighlighterManager, reinterpret_cast<void**>(&restorer))) &&
          restorer)
        restorer->RestoreHighlight(properties, TRUE);
      // The id was filled from the database object's address, so 0 means it was reset in the
      // meantime. With an unchanged, nonzero id the model is left alone.
      if (numberOf(properties, "id") == 0) copyHighlightPropertiesToModel(properties, annotation);
    }
    // Each annotation taken from the iterator is released at the end of its turn; a new early exit
    // from the loop body would have to do the same.
    annotation->release();
  }
  // The iterator itself belongs to this method, so every return added after it is obtained must
  // delete it.
  delete annotations;
}
