// A link into a frame of a stored frameset: every frameset around the target frame is saved into the
// "Network" cache under the new version id, its target frame pointing at the link.
#include "Dom/TFrameTargetVisitor.h"

#include "Dom/DomHelpers.h"
#include "Dom/TDomHtmlWriter.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"

// Learns the address of a target frame during the walk and stores changed copies of framesets in
// the cache. Setup gives the address, or VisitDocument and VisitFrame fill it in when a name
// matches. A frameset that closes after that goes through StoreFrameset, which saves it with a
// TFrameSrcVisitor. That second visitor supplies each frame's src and puts the new address where
// the old one stood. Both visitors need their Setup before use.
HRESULT DocumentBaseUrl(IHTMLDocument2* document, CString& url) {
  if (!document) return E_INVALIDARG;
  CComPtr<IHTMLLocation> location;
  HRESULT hr = document->get_location(&location);
  if (FAILED(hr)) return hr;
  if (!location) return E_FAIL;
  CComBSTR href;
  if (FAILED(hr = location->get_href(&href))) return hr;
  // From here on the location stands as the answer, so a page without a usable BASE still ends in
  // S_OK.
  url = CString(static_cast<LPCWSTR>(href.m_str));
  CComPtr<IHTMLElementCollection> all;
  CComPtr<IDispatch> tagged;
  if (FAILED(document->get_all(&all)) || !all || FAILED(all->tags(CComVariant(u"BASE"), &tagged)) || !tagged)
    return S_OK;
  CComQIPtr<IHTMLElementCollection> bases(tagged.p);
  CComPtr<IDispatch> first;
  if (!bases || FAILED(bases->item(CComVariant(0), CComVariant(), &first)) || !first) return S_OK;
  CComQIPtr<IHTMLBaseElement> base(first.p);
  CComBSTR baseHref;
  if (!base || FAILED(base->get_href(&baseHref)) || !baseHref || !baseHref.Length()) return S_OK;
  // The href of a BASE may be relative; only the first BASE counts.
  TUrl resolved(TUrl(url), CString(static_cast<LPCWSTR>(baseHref.m_str)));
  url = resolved.extendedUrlString();
  return S_OK;
}

void TFrameTargetVisitor::Setup(BSTR name, const CString& newFrameAddress, LONG newId, const CString& targetAddress) {
  m_name = name;
  m_newFrame = newFrameAddress;
  m_newId = newId;
  m_target = targetAddress;
}

// An exact match, case included. A null m_name matches nothing, while a null name counts as an
// empty one.
bool TFrameTargetVisitor::NameIs(BSTR name) const {
  if (!m_name) return false;
  return std::u16string_view(m_name.m_str) == std::u16string_view(name ? name : u"");
}

STDMETHODIMP TFrameTargetVisitor::VisitDocument(IHTMLDocument2* document, VARIANT) {
  CComQIPtr<IHTMLDocument2> html(document);
  if (!html) return E_INVALIDARG;
  CComPtr<IHTMLWindow2> window;
  CComBSTR name;
  if (FAILED(html->get_parentWindow(&window)) || !window || FAILED(window->get_name(&name))) return E_FAIL;
  // S_FALSE is a success code, so the walk goes on to the next frame.
  if (!NameIs(name)) return S_FALSE;
  return DocumentBaseUrl(html, m_target);
}

// Phase 1 names the frame; the result of a frame visit is not used by the walk.
STDMETHODIMP TFrameTargetVisitor::VisitFrame(IHTMLWindow2* frame, long phase, VARIANT) {
  // The walk calls VisitDocument only for documents without frames, so a target that holds a
  // frameset itself is matched here.
  if (phase != 1 || !frame) return E_NOTIMPL;
  CComBSTR name;
  if (FAILED(frame->get_name(&name)) || !NameIs(name)) return E_NOTIMPL;
  CComPtr<IHTMLDocument2> document;
  if (FAILED(frame->get_document(&document)) || !document) return E_NOTIMPL;
  return DocumentBaseUrl(document, m_target);
}

STDMETHODIMP TFrameTargetVisitor::VisitFrameset(IHTMLDocument2* document, long phase, VARIANT) {
  CComQIPtr<IHTMLDocument2> html(document);
  if (!html) return E_INVALIDARG;
  // Phase 1 comes before the frames are visited, when a named target is not yet known, so storing
  // waits for phase 2.
  if (!(phase & 2)) return E_NOTIMPL;
  if (m_target.IsEmpty()) return E_FAIL;
  return StoreFrameset(html);
}

HRESULT TFrameTargetVisitor::StoreFrameset(IHTMLDocument2* document) {
  CString base;
  HRESULT hr = DocumentBaseUrl(document, base);
  if (FAILED(hr)) return hr;
  TUrl storage(base);
  // The copy is stored under the frameset's address with the new id. An address without extended
  // info gets one made with 0, whatever m_newId holds.
  if (auto* info = dynamic_cast<TPelinorUrlInfo*>(storage.getExtendedInfo())) {
    info->setId(m_newId);
  } else {
    TPelinorUrlInfo withoutId(0);
    storage.setExtendedInfo(&withoutId);
  }
  const CString address = storage.extendedUrlString();

  CComPtr<IPelinorCache> cache;
  if (FAILED(hr = GetCache(u"Network", &cache))) return hr;
  CComPtr<IPelinorCacheEntry> entry;
  if (FAILED(hr = cache->CreateEntry(tldom::bstrOf(address), &entry))) return hr;
  if (!entry) return E_FAIL;
  CComBSTR file;
  // From here on each failure removes the entry again, so no uncommitted one stays behind.
  if (FAILED(hr = entry->GetLocalFile(&file)) || !file) {
    entry->Remove();
    return FAILED(hr) ? hr : E_FAIL;
  }
  CComObject<TFrameSrcVisitor>* frames = nullptr;
  if (FAILED(hr = CComObject<TFrameSrcVisitor>::CreateInstance(&frames))) {
    entry->Remove();
    return hr;
  }
  CComPtr<IDomFrameVisitor> keep(frames);
  frames->Setup(base, TUrl(m_target).simpleUrlString(), m_newFrame);
  hr = SaveDocument(document, file, frames, tldom::emptyVariant());
  // SaveDocument can answer S_FALSE with its file already removed, and SUCCEEDED would let that
  // pass. A failed Commit leaves hr at S_OK, which becomes E_FAIL below.
  if (hr == S_OK && SUCCEEDED(entry->Commit())) {
    m_state = 1;
    return S_OK;
  }
  entry->Remove();
  return hr == S_OK ? E_FAIL : hr;
}

void TFrameSrcVisitor::Setup(const CString& base, const CString& oldFrame, const CString& newFrame) {
  m_base = base;
  m_old = oldFrame;
  m_new = newFrame;
}

STDMETHODIMP TFrameSrcVisitor::WriteHeadPart(IHTMLElement*, long, ISequentialStream*, VARIANT) { return E_NOTIMPL; }

STDMETHODIMP TFrameSrcVisitor::GetFrameSrc(IHTMLElement* frame, BSTR* src, VARIANT) {
  if (!src) return E_INVALIDARG;
  CComQIPtr<IHTMLFrameBase> element(frame);
  CComBSTR own;
  if (!element || FAILED(element->get_src(&own))) return E_FAIL;
  TUrl resolved(TUrl(m_base), CString(static_cast<LPCWSTR>(own.m_str ? own.m_str : u"")));
  // The comparison uses the simple form, so m_old must arrive in that form, as StoreFrameset
  // passes it. The other frames get their resolved address instead of a relative one.
  if (resolved.simpleUrlString() == m_old) {
    m_replaced = true;
    *src = m_new.AllocSysString();
  } else {
    *src = resolved.extendedUrlString().AllocSysString();
  }
  return S_OK;
}
