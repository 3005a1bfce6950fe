// TWebBrowserPageletCtrl and TPropertyPageletCtrl: the creatable pagelets' own steps; the author page made on first load, its title and its listener.
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TTomeloKeyController.h"

// Supplies the browser pagelet's own control steps and, on top of them, a pagelet that shows a
// book's author page. The property pagelet gives its page a title, fills it with the internal
// author page when it has no content, and then loads like any browser pagelet. A listener on the
// book and on its author properties reloads it when a name changes. Pagelet and listener point at
// each other, so the listener's back pointer is cleared before the pagelet lets it go.
IMPLEMENT_DYNCREATE(TWebBrowserPageletCtrl, TBaseWebBrowserPageletCtrl)
IMPLEMENT_DYNCREATE(TPropertyPageletCtrl, TPageletCtrl)

namespace {
// ExchangeVersion reads the high word as major and the low word as minor, so this is version 1.0.
constexpr DWORD kVersion = 0x10000;
constexpr UINT kPropertyPageTitle = 590;
constexpr int kAuthorPage = 10015;
constexpr const char kAuthorProperties[] = "Author Properties";
}  // namespace

TWebBrowserPageletCtrl::TWebBrowserPageletCtrl() = default;

void TWebBrowserPageletCtrl::DoPropExchange(CPropExchange* px) {
  ExchangeVersion(px, kVersion);
  TPageletCtrl::DoPropExchange(px);
}

// An editing key goes to the focused child through the window's dialog handling.
BOOL TWebBrowserPageletCtrl::PreTranslateMessage(MSG* msg) {
  // Such a key is not offered to the base class, even when there is no window and the result is
  // false.
  if (msg && TTomeloKeyController::IsEditionKey(msg)) return m_hWnd && ::IsDialogMessage(m_hWnd, msg);
  return TPageletCtrl::PreTranslateMessage(msg);
}

// ---- the property pagelet ----

TPropertyPageletCtrl::~TPropertyPageletCtrl() {
  if (m_authorListener) {
    // Cleared before invalidate, so that an event still on its way finds null in propertyChange
    // and returns.
    m_authorListener->m_pagelet = nullptr;
    m_authorListener->invalidate();
  }
}

HRESULT TPropertyPageletCtrl::OnNewPageModel() {
  TWebBrowserPageletCtrl::OnNewPageModel();
  if (!m_pageModel) return S_OK;
  CString title;
  {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    // An empty string counts as a failed load, so the page gets the fixed English title instead of
    // none.
    if (!TLLoadString(kPropertyPageTitle, title) || title.IsEmpty()) {
      TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "Interface/System/Pagelet/TPropertyPageletCtl",
                  243, "The IDS_PROPERTY_PAGE_TITLE string resource couldn't be loaded, using default title");
      title = "Author's Page";
    }
  }
  m_pageModel->setTitle(title);
  return S_OK;
}

// Content must be on the page before the base class loads it, so a missing one is made first. A
// page that already has content keeps it, and if no content can be made the base load still runs.
HRESULT TPropertyPageletCtrl::Load() {
  if (m_pageModel) {
    TModelPtr<TContentModel> content;
    content.Attach(m_pageModel->getContent());
    if (!content) {
      CString page;
      page.Format("internal://neutral/%d", kAuthorPage);
      TModelPtr<TContentsBagModel> bag;
      if (TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false) && bag) {
        TPelinorUrl internal(page, 0);
        content.Attach(bag->getContentForUrl(internal.extendedUrlString(true)));
        if (content) m_pageModel->setContent(content, false);
      }
    }
  }
  return TWebBrowserPageletCtrl::Load();
}

void TPropertyPageletCtrl::addListeners() {
  // In these two modes neither the base class nor this one starts listening.
  if (m_mode == 0 || m_mode == 24) return;
  TWebBrowserPageletCtrl::addListeners();
  if (!m_pageModel) return;
  // A repeated call replaces the listener; the old one loses its pagelet, so its events no longer
  // reload anything.
  if (TAuthorPropertiesListener* old = std::exchange(m_authorListener, nullptr)) {
    old->m_pagelet = nullptr;
    old->invalidate();
  }
  m_authorListener = new TAuthorPropertiesListener(this);
  TModelPtr<TBookModel> book;
  book.Attach(m_pageModel->getBook());
  if (!book) return;
  book->addPropertyChangeListener(m_authorListener);
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty(kAuthorProperties));
  // A book without author properties gets an empty set stored at once, so there is an object to
  // listen to before the first field is written.
  if (!author && TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true) && author)
    book->putProperty(kAuthorProperties, author);
  if (author) author->addPropertyChangeListener(m_authorListener);
}

void TPropertyPageletCtrl::removeListeners() {
  // The member is emptied first, so a second call, or the destructor, finds nothing left to
  // detach.
  if (TAuthorPropertiesListener* listener = std::exchange(m_authorListener, nullptr)) {
    listener->m_pagelet = nullptr;
    TModelPtr<TBookModel> book;
    if (m_pageModel) book.Attach(m_pageModel->getBook());
    if (book) {
      book->removePropertyChangeListener(listener);
      TModelPtr<TPropertyObjectModel> author;
      author.Attach(book->getProperty(kAuthorProperties));
      if (author) author->removePropertyChangeListener(listener);
    }
    // Comes after the listener has been taken off the book and the author properties, both of
    // which need the pointer.
    listener->invalidate();
  }
  // The base class goes last, the reverse of addListeners.
  TWebBrowserPageletCtrl::removeListeners();
}

void TPropertyPageletCtrl::DoPropExchange(CPropExchange* px) {
  ExchangeVersion(px, kVersion);
  TWebBrowserPageletCtrl::DoPropExchange(px);
}

void TAuthorPropertiesListener::propertyChange(TPropertyChangeEvent* event) {
  if (!m_pagelet || !event || !event->getPropertyName()) return;
  const CString name = event->getPropertyName();
  // For a put-field event the new string holds the field's key, not its value: writing "Name"
  // reloads, writing another field does not.
  const bool authorName = name == TPropertyObjectModel::T_PUT_FIELD_PROPERTY && event->getNewString() &&
                          CString(event->getNewString()) == "Name";
  if (authorName || name == TMediumModel::T_SET_NAME_PROPERTY) m_pagelet->Reload(0);
}
