// The chapter controller: items turned into pages, the checks of protection and place, and the four edits.
#include "Control/TChapterControler.h"

#include "Control/ModelHandles.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TTrash.h"
#include "Data/Script/IScriptModelAccess.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"

using tlcontrol::checkedModel;
using tlcontrol::giveModel;

namespace {

// The book of a page or chapter is protected against changes. The book stays held by the
// caller for the rest of its edit: a book keeps its page list in step with its chapters only
// while a model of it lives.
bool bookIsProtected(TPageModel* page, TModelPtr<TBookModel>& book) {
  book.Attach(page->getBook());
  return book && isModifyProtected(book);
}

// The model a scripting object holds when it is a script page; S_OK and null when it is not.
HRESULT pageOfScriptObject(IDispatch* object, TPageModel** out) {
  if (!object) return S_OK;
  CComPtr<IUnknown> scriptPage;
  if (FAILED(object->QueryInterface(IID_IScriptPage, reinterpret_cast<void**>(&scriptPage))) || !scriptPage)
    return S_OK;
  CComPtr<IScriptModelAccess> access;
  if (FAILED(scriptPage->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) || !access)
    return S_OK;
  LONG_PTR handle = 0;
  if (access->GetModel(&handle) != S_OK) return S_OK;
  // The object added a reference for us; a number the registry does not know is never touched.
  if (!TMetaManager::checkModelPointerValidity(reinterpret_cast<const void*>(handle))) return E_FAIL;
  auto* model = reinterpret_cast<TObjectModel*>(handle);
  if (!model->isKindOf(T_PAGE_MODEL_NAME)) {
    model->release();
    return E_FAIL;
  }
  *out = static_cast<TPageModel*>(model);
  return S_OK;
}

}  // namespace

HRESULT TChapterControler::itemToPage(const VARIANT& item, TPageModel** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  LONG_PTR handle = 0;
  if (tlcontrol::pointerOfVariant(item, handle)) {
    TPageModel* page = checkedModel<TPageModel>(handle, T_PAGE_MODEL_NAME);
    if (!page) return E_FAIL;
    page->addRef();
    *out = page;
    return S_OK;
  }
  switch (item.vt) {
    case VT_BSTR:
      return createPageForUrl(CString(tomelo::com::toUtf8(std::u16string_view(item.bstrVal, SysStringLen(item.bstrVal))).c_str()),
                              out);
    case VT_DISPATCH:
      return pageOfScriptObject(item.pdispVal, out);
    default:
      return E_FAIL;
  }
}

HRESULT TChapterControler::createPageForUrl(const CString& url, TPageModel** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TModelPtr<TContentsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) return E_FAIL;
  // Id 0 asks for a new id: every call makes a separate version of the URL.
  TPelinorUrl internal(url, 0);
  TModelPtr<TContentModel> content;
  content.Attach(bag->getContentForUrl(internal.extendedUrlString(true)));
  TPageModel* page = nullptr;
  if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, false)) return E_FAIL;
  page->setContent(content, false);
  *out = page;
  return S_OK;
}

HRESULT TChapterControler::checkBound() { return m_chapter ? S_OK : E_FAIL; }

HRESULT TChapterControler::checkProtected(TModelPtr<TBookModel>& book) {
  return bookIsProtected(m_chapter, book) ? E_FAIL : S_OK;
}

HRESULT TChapterControler::existingPage(const VARIANT& item, TModelPtr<TPageModel>& page) {
  if (item.vt == VT_BSTR) return E_INVALIDARG;
  const HRESULT hr = itemToPage(item, &page);
  if (hr != S_OK) return hr;
  return page ? S_OK : E_FAIL;
}

HRESULT TChapterControler::checkPlace(LONG& index) {
  if (index == APPEND) index = m_chapter->getPageCount();
  TModelPtr<TPageModel> next;
  if (m_chapter->getPageAtPtr(index + 1, &next) == S_OK && next && !isPageMovable(next)) return E_FAIL;
  return S_OK;
}

STDMETHODIMP TChapterControler::Add(VARIANT item, LONG index, LONG_PTR* out) {
  HRESULT hr;
  TModelPtr<TBookModel> held;
  if (FAILED(hr = checkBound()) || FAILED(hr = checkProtected(held)) || FAILED(hr = checkPlace(index))) return hr;
  TModelPtr<TPageModel> page;
  hr = itemToPage(item, &page);
  if (hr < 0) return hr;
  if (!page) return E_FAIL;
  // Pages that stand somewhere already are moved or copied, never added twice.
  TModelPtr<TChapterModel> chapter;
  chapter.Attach(page->getChapter());
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (chapter || book) return E_FAIL;
  if (!m_chapter->insertPage(page, index + 1)) return E_FAIL;
  if (out) giveModel(page, out);
  return S_OK;
}

STDMETHODIMP TChapterControler::Copy(VARIANT item, LONG index, LONG_PTR* out) {
  if (!out) return E_INVALIDARG;
  HRESULT hr;
  TModelPtr<TBookModel> held;
  if (FAILED(hr = checkBound()) || FAILED(hr = checkProtected(held)) || FAILED(hr = checkPlace(index))) return hr;
  TModelPtr<TPageModel> page;
  if ((hr = existingPage(item, page)) != S_OK) return hr;
  if (!isPageCopyable(page)) return E_FAIL;
  TObjectModel* made = nullptr;
  if (page->clone(&made) != 0 || !made) return E_FAIL;
  TModelPtr<TPageModel> copy;
  if (!made->isKindOf(T_PAGE_MODEL_NAME)) {
    made->release();
    return E_FAIL;
  }
  copy.Attach(static_cast<TPageModel*>(made));
  if (!m_chapter->insertPage(copy, index + 1)) return E_FAIL;
  giveModel(copy, out);
  return S_OK;
}

STDMETHODIMP TChapterControler::Move(VARIANT item, LONG index) {
  HRESULT hr;
  TModelPtr<TBookModel> held;
  if (FAILED(hr = checkBound()) || FAILED(hr = checkProtected(held))) return hr;
  TModelPtr<TPageModel> page;
  if ((hr = existingPage(item, page)) != S_OK) return hr;
  if (static_cast<TPageModel*>(page) == static_cast<TPageModel*>(m_chapter)) return E_INVALIDARG;
  TModelPtr<TBookModel> source;
  if (bookIsProtected(page, source) || !isPageMovable(page)) return E_FAIL;
  if (FAILED(hr = checkPlace(index))) return hr;

  TModelPtr<TChapterModel> oldChapter;
  oldChapter.Attach(page->getChapter());
  int oldPosition = 1;
  LONG offset = 1;
  if (oldChapter) {
    oldChapter->getPagePositionPtr(page, &oldPosition);
    if (static_cast<TChapterModel*>(oldChapter) == static_cast<TChapterModel*>(m_chapter)) {
      if (oldPosition == index) return S_OK;
      // Taking the page out shifts the later entries up by one.
      if (oldPosition < index) offset = 0;
    }
    oldChapter->removePage(page);
  }
  if (m_chapter->insertPage(page, index + offset)) return S_OK;
  if (oldChapter) oldChapter->insertPage(page, oldPosition);
  return E_FAIL;
}

STDMETHODIMP TChapterControler::Remove(VARIANT item) {
  HRESULT hr;
  TModelPtr<TBookModel> held;
  if (FAILED(hr = checkBound()) || FAILED(hr = checkProtected(held))) return hr;
  TModelPtr<TPageModel> page;
  if ((hr = existingPage(item, page)) != S_OK) return hr;
  if (!isPageRemovable(page)) return E_FAIL;
  TTrash trash;
  if (FAILED(trash.putInTrash(page))) {
    // A page the trash will not take (one already in it) goes for good. It leaves the chapter
    // that really holds it, so that no chapter keeps an entry of a destroyed page.
    TModelPtr<TChapterModel> holder;
    holder.Attach(page->getChapter());
    if (holder) holder->removePage(page);
    page->destroy();
  }
  return S_OK;
}

STDMETHODIMP TChapterControler::SetChapter(LONG_PTR chapter) {
  if (!chapter) {
    m_chapter.Release();
    return S_OK;
  }
  TChapterModel* model = checkedModel<TChapterModel>(chapter, T_CHAPTER_MODEL_NAME);
  if (!model) return E_FAIL;
  m_chapter = model;
  return S_OK;
}

STDMETHODIMP TChapterControler::GetChapter(LONG_PTR* chapter) {
  if (!chapter) return E_INVALIDARG;
  giveModel(m_chapter, chapter);
  return S_OK;
}
