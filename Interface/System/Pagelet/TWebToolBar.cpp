// TWebToolBar: the browser pagelet's buttons, their states from the page, its annotations and its content, and their listener.
#include "Interface/System/Pagelet/TWebToolBar.h"

#include <algorithm>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComText.h"

namespace {
// Builds the row of page buttons and keeps them in step with the page model. createButtons picks
// the first states when the window is created, so setPagelet has to run before that to supply the
// pagelet and the model. Later model changes reach the listener, which only posts a message to the
// tool bar's window; the handlers then read the model again and set the state. Listener and tool
// bar point at each other, and the tool bar clears the listener's pointer when it is destroyed.
constexpr UINT kUpdateFile = WM_USER + 1;
constexpr UINT kVisibilityChanged = WM_USER + 2;
constexpr UINT kAnnotationAdded = WM_USER + 3;
constexpr UINT kAnnotationRemoved = WM_USER + 4;
constexpr const char kVisibility[] = "Annotation_Visibility";
constexpr int kButtonSize = 50;
constexpr LONG kLocalFileChanged = 4;
constexpr LONG kCachedCopyCurrent = 3;

// The order is fixed by updateAnnotationButton: 0 when there is nothing to show or hide, 1 while
// annotations are visible (its command hides them), 2 while they are hidden (its command shows
// them).
constexpr TPageletButtonState kAnnotationStates[] = {
    {FALSE, 0, 21419, 21420, 0, 0, 0, 22019, 0x80870001},
    {TRUE, 1, 21335, 21336, 301, WM_WBTOOLBAR_HIDEANNOTATIONS, 243, 22019, 0x80870001},
    {TRUE, 1, 21337, 21338, 300, WM_WBTOOLBAR_SHOWANNOTATIONS, 243, 22019, 0x80870001},
};
// Indexed by createButtons: 0 without available content, 1 for a changed local file or an unknown
// freshness, 2 when the cached copy is current. All three send the same command.
constexpr TPageletButtonState kRefreshStates[] = {
    {TRUE, 1, 21526, 21527, 302, WM_WBTOOLBAR_REFRESH, 257, 22021, 0x80870003},
    {TRUE, 1, 21528, 21529, 302, WM_WBTOOLBAR_REFRESH, 239, 22021, 0x80870003},
    {TRUE, 1, 21530, 21531, 302, WM_WBTOOLBAR_REFRESH, 239, 22021, 0x80870003},
};
// Indexed by updateFileButton: 0 has no command, 1 opens the page's file, 2 opens the book's
// properties. Reordering the rows would attach the wrong command to a state.
constexpr TPageletButtonState kFileStates[] = {
    {TRUE, 0, 21569, 21587, 320, 0, 241, 22023, 0x80870005},
    {TRUE, 1, 21569, 21587, 320, WM_WBTOOLBAR_OPENFILE, 241, 22023, 0x80870005},
    {TRUE, 1, 21568, 21588, 320, WM_WBTOOLBAR_BOOKPROPERTIES, 241, 22023, 0x80870005},
};
constexpr TPageletButtonState kStopState = {TRUE, 1, 21566, 21567, 321, WM_WBTOOLBAR_STOP, 240, 0, 0};

template <size_t N>
void addStates(TPageletButton* button, const TPageletButtonState (&states)[N]) {
  // States are numbered by the order in which they are added, which is what setState relies on.
  for (const TPageletButtonState& state : states) button->addState(state);
}
}  // namespace

BEGIN_MESSAGE_MAP(TWebToolBar, TPageletToolbar)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(kUpdateFile, OnContentChanged)
  ON_MESSAGE(kVisibilityChanged, OnAnnotationsChanged)
  ON_MESSAGE(kAnnotationAdded, OnAnnotationsChanged)
  ON_MESSAGE(kAnnotationRemoved, OnAnnotationRemoved)
END_MESSAGE_MAP()

TWebToolBar::TWebToolBar() : m_listener(new TWebToolBarListener(this)) {}

TWebToolBar::~TWebToolBar() {
  // Does something only if OnDestroy has not already let the listener go, for example when the
  // window was never created.
  if (TWebToolBarListener* listener = std::exchange(m_listener, nullptr)) {
    listener->m_owner = nullptr;
    listener->invalidate();
  }
}

// Registers the listener on the page, for content and annotation changes, and on its default
// properties, for the visibility switch. With a null pagelet both pointers are cleared and nothing
// is registered.
void TWebToolBar::setPagelet(TBaseWebBrowserPageletCtrl* pagelet) {
  m_pagelet = pagelet;
  m_pageModel = pagelet ? pagelet->getModel() : nullptr;
  if (!m_pageModel || !m_listener) return;
  m_pageModel->addPropertyChangeListener(m_listener);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  if (defaults) defaults->addPropertyChangeListener(m_listener);
}

int TWebToolBar::OnCreate(LPCREATESTRUCT cs) {
  if (TPageletToolbar::OnCreate(cs) == -1) return -1;
  // The result is not passed on: a row that ends early still leaves a working tool bar window,
  // whereas -1 would make its creation fail.
  createButtons();
  return 0;
}

void TWebToolBar::OnDestroy() {
  if (m_pagelet && m_listener) {
    if (m_pageModel) {
      // The listener has to come off while the model pointer is still set; the pointers are
      // cleared further down.
      m_pageModel->removePropertyChangeListener(m_listener);
      TModelPtr<TPropertyObjectModel> defaults;
      defaults.Attach(m_pageModel->getDefaultProperty(false));
      if (defaults) defaults->removePropertyChangeListener(m_listener);
    }
    m_listener->m_owner = nullptr;
    std::exchange(m_listener, nullptr)->invalidate();
  }
  m_pageModel = nullptr;
  m_pagelet = nullptr;
  // With these null, a later show, hide or update call returns at its first check.
  m_fileButton = nullptr;
  m_refreshButton = nullptr;
  m_stopButton = nullptr;
  m_annotationButton = nullptr;
  TPageletToolbar::OnDestroy();
}

// The window is created with an empty rectangle and gets its place from setLogicalRect once the
// button has joined the tool bar. The neighbour is the button it is placed next to, null for the
// first on a side.
bool TWebToolBar::makeButton(TPageletButton* button, UINT id, bool visible, int side, TPageletButton* neighbour) {
  CRect rect;
  placeButton(button, rect, side, neighbour, kButtonSize, kButtonSize);
  const DWORD style = WS_CHILD | (visible ? WS_VISIBLE : 0);
  if (!button->Create(nullptr, "", style, CRect(0, 0, 0, 0), this, id)) return false;
  // The button's commands go to the pagelet's window, not to the tool bar.
  if (m_pagelet) button->setTargetWnd(m_pagelet->m_hWnd);
  addButton(button);
  button->setLogicalRect(rect);
  return true;
}

// A button whose window fails ends the row: the buttons made so far stay.
HRESULT TWebToolBar::createButtons() {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  // Covers all model reads made while the buttons are built.
  tldata::LibraryTransaction transaction(TDBManager::READ_MODE);
  auto* annotation = new TPageletButton;
  addStates(annotation, kAnnotationStates);
  if (!makeButton(annotation, kAnnotationButtonId, true, 1, nullptr)) return E_FAIL;
  // Stored only after the window exists, so the update methods never see a button whose creation
  // failed.
  m_annotationButton = annotation;
  updateAnnotationButton(m_pageModel && m_pageModel->getAnnotationCount() != 0);

  auto* refresh = new TPageletButton;
  addStates(refresh, kRefreshStates);
  // The state kept when there is content but the check fails or gives another value. A freshness
  // of 3 turns it into 2; a freshness of 4 leaves it at 1.
  int state = 1;
  if (!m_pagelet || !m_pagelet->isContentAvailable()) {
    state = 0;
  } else if (TModelPtr<TContentModel> content; m_pageModel && (content.Attach(m_pageModel->getContent()), content)) {
    LONG freshness = 0;
    if (SUCCEEDED(CacheCheckUrlFreshness(tomelo::com::toUtf16(static_cast<LPCSTR>(content->getUrl())).c_str(),
                                         &freshness))) {
      if (freshness == kLocalFileChanged) state = 1;
      else if (freshness == kCachedCopyCurrent) state = 2;
    }
  }
  if (!makeButton(refresh, kRefreshButtonId, true, 0, nullptr)) return E_FAIL;
  m_refreshButton = refresh;
  refresh->setState(state);

  auto* file = new TPageletIconButton;
  addStates(file, kFileStates);
  if (!makeButton(file, kFileButtonId, true, 0, refresh)) return E_FAIL;
  m_fileButton = file;
  // A defined start, because updateFileButton returns without touching the button when the model,
  // the pagelet or the main window is missing.
  file->setState(0);
  updateFileButton();

  auto* stop = new TPageletButton;
  stop->addState(kStopState);
  // Made invisible; showStopButton and hideStopButton switch it later without moving the others.
  if (!makeButton(stop, kStopButtonId, false, 0, file)) return E_FAIL;
  m_stopButton = stop;
  stop->setState(0);
  return S_OK;
}

void TWebToolBar::showStopButton() {
  // The window is checked too, since ShowWindow needs a live handle.
  if (m_stopButton && m_stopButton->m_hWnd) m_stopButton->ShowWindow(SW_SHOW);
}

void TWebToolBar::hideStopButton() {
  if (!m_stopButton || !m_stopButton->m_hWnd) return;
  m_stopButton->ShowWindow(SW_HIDE);
  // The hidden button leaves its area to be repainted, which matters only while the tool bar
  // itself is on screen.
  if (isVisible()) m_stopButton->UpdateBackground();
}

// Pass false when the page has no annotations; the stored visibility is then not read at all.
void TWebToolBar::updateAnnotationButton(BOOL enabled) {
  if (!m_annotationButton) return;
  if (!enabled || !m_pageModel) {
    m_annotationButton->setState(0);
    return;
  }
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  // Stays false when there are no default properties, which gives state 2, the one that offers to
  // show the annotations.
  bool visible = false;
  if (defaults) defaults->getBool(kVisibility, visible);
  m_annotationButton->setState(visible ? 1 : 2);
}

// Works out the state from nothing and sets it once at the end, so any test that fails on the way
// leaves state 0. The model is read inside one read transaction.
void TWebToolBar::updateFileButton() {
  if (!m_fileButton || !m_pageModel || !m_pagelet || !AfxGetMainWnd()) return;
  tldata::LibraryTransaction transaction(TDBManager::READ_MODE);
  TModelPtr<TBookModel> book;
  book.Attach(m_pageModel->getBook());
  // System books and books protected against changes get neither command, the same test
  // editBookProperties makes.
  const bool writable = book && !isSystemBook(book) && !isModifyProtected(book);
  int state = 0;
  // Checked before the content, so a property page offers the book's properties even if its
  // content is a local file.
  if (writable && TBookUtils::isPageProperty(m_pageModel)) {
    state = 2;
  } else if (writable && m_pagelet->isContentAvailable()) {
    TModelPtr<TContentModel> content;
    content.Attach(m_pageModel->getContent());
    CString url = content ? content->getUrl() : CString();
    if (!url.IsEmpty()) {
      TUrl u(url);
      u.canonicalize(TUrl::kCanonicalFlags);
      if (u.getProtocol().CompareNoCase("file") == 0) {
        CString path = u.getFile();
        // ReverseFind gives -1 when nothing is found, so max picks the last separator of either
        // kind.
        const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
        const int dot = path.ReverseFind('.');
        // A dot in a folder name is no extension: in "C:\docs.v2\readme" the dot is at 7 and the
        // slash at 10, so the result is empty. For "C:\docs\a.TXT" it is ".TXT", lowered on the
        // next line.
        CString extension = dot > slash ? path.Mid(dot) : CString();
        extension.MakeLower();
        TExtensionToShellNewHelper helper;
        // Only an extension the helper knows leads to state 1; the item is used while the helper
        // is still in scope.
        CShellNewItem* item = extension.IsEmpty() ? nullptr : helper.GetItemForExtension(extension);
        if (item) {
          // The icon belongs to state 1, so it is set before that state is chosen.
          m_fileButton->setStateIcon(1, item->m_hIcon);
          state = 1;
        }
      }
    }
  }
  m_fileButton->setState(state);
  if (m_fileButton->m_hWnd) m_fileButton->Invalidate();
}

LRESULT TWebToolBar::OnContentChanged(WPARAM, LPARAM) {
  updateFileButton();
  return 0;
}

LRESULT TWebToolBar::OnAnnotationsChanged(WPARAM, LPARAM) {
  updateAnnotationButton(TRUE);
  return 0;
}

LRESULT TWebToolBar::OnAnnotationRemoved(WPARAM, LPARAM) {
  // Only the removal of the last annotation disables the button: going from 3 to 2 changes
  // nothing.
  if (m_pageModel && m_pageModel->getAnnotationCount() == 0) updateAnnotationButton(FALSE);
  return 0;
}

void TWebToolBarListener::propertyChange(TPropertyChangeEvent* event) {
  // Null once the tool bar has let the listener go; the window is checked as well, because the
  // messages are posted to it.
  TWebToolBar* owner = m_owner;
  if (!owner || !event || !event->getPropertyName() || !owner->m_hWnd) return;
  const CString name = event->getPropertyName();
  // Posting lets the model finish its change first; the button is updated when the window gets to
  // the message.
  if (name == TPageModel::T_SET_CONTENT_PROPERTY) owner->PostMessage(kUpdateFile, 0, 0);
  // A put-field event is told apart by its key, the new string: only "Annotation_Visibility"
  // matters here, and other fields are ignored.
  if (name != TPropertyObjectModel::T_PUT_FIELD_PROPERTY) {
    if (name == TPageModel::T_ADD_ANNOTATION_PROPERTY) owner->PostMessage(kAnnotationAdded, 0, 0);
    else if (name == TPageModel::T_REMOVE_ANNOTATION_PROPERTY) owner->PostMessage(kAnnotationRemoved, 0, 0);
  } else if (event->getNewString() && CString(event->getNewString()) == kVisibility) {
    owner->PostMessage(kVisibilityChanged, 0, 0);
  }
}
