// The small COM objects that document completion hands to others: the stretch's continue callback, the no-cache page's destroy callback and the resource visitor.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Dom/TLDom.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/Object.h"

class TBaseWebBrowserPageletCtrl;
class TPageModel;

// Keeps the thread's messages moving between the steps of a stretch; a close, a main-window request
// (WM_USER+240) or the pagelet's destroy request ends the stretch and is posted again for after it.
class TDomContinueCallback : public IDomContinueCallback {
 public:
  TDomContinueCallback(IDispatch* document, TBaseWebBrowserPageletCtrl* owner) : m_document(document), m_owner(owner) {}
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(ShouldContinue)(IUnknown* element, BOOL* goOn) override;

  void cancel() { m_cancelled = true; }
  bool isCancelled() const { return m_cancelled; }

 private:
  ULONG m_refs = 1;
  bool m_cancelled = false;
  CComPtr<IDispatch> m_document;
  TBaseWebBrowserPageletCtrl* m_owner;
};

// Gives a no-cache page a new version of its address when the book's host lets go of its callbacks.
class TNoCacheDestroyCallback : public IPageletDestroyCallback {
 public:
  explicit TNoCacheDestroyCallback(TPageModel* page) : m_page(page) {}
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(OnDestroyPage)() override { return S_FALSE; }
  STDMETHOD(OnDestroyBook)() override;

 private:
  ULONG m_refs = 1;
  TModelPtr<TPageModel> m_page;
};

// Records below the page's content every picture, embedded object and frame its documents use. The walk's
// argument is the address of a stack of contents whose last one is the content of the document visited.
class TPageResourceVisitor : public IDomElementVisitor {
 public:
  explicit TPageResourceVisitor(const CString& topUrl) : m_url(topUrl) {}
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(VisitDocument)(IHTMLDocument2* document, VARIANT param) override;
  STDMETHOD(VisitFrame)(IHTMLWindow2* frame, long phase, VARIANT param) override;
  STDMETHOD(VisitFrameset)(IHTMLDocument2*, long, VARIANT) override { return E_NOTIMPL; }

 private:
  ULONG m_refs = 1;
  CString m_url;
};
