// The chapter pagelet's tool bar: a button that shows or hides the table of contents' annotation marks and one that
// makes a new chapter when clicked or dragged onto the table of contents.
#include "Interface/System/Pagelet/TChapterToolbar.h"

#include <cstring>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/System/Pagelet/CTlChapterToc.h"

namespace {

// Serves both as the key of the stored value and as the field name that propertyChange looks for
// in put-field events.
constexpr char kAnnotationVisibility[] = "Annotation_Visibility";
constexpr DWORD kAnnotationsHelp = 0x80870001;
constexpr int kImageSize = 50;

// The mode of each state is its enabled flag.
const TPageletButtonState kAnnotationStates[] = {
    {FALSE, 0, 21419, 21420, 0, 1097, 0, TChapterToolbar::ID_ANNOTATIONS, kAnnotationsHelp},
    {TRUE, 1, 21335, 21336, 301, WM_TOC_HIDE_ANNOTATIONS, 243, TChapterToolbar::ID_ANNOTATIONS, kAnnotationsHelp},
    {TRUE, 1, 21337, 21338, 300, WM_TOC_SHOW_ANNOTATIONS, 243, TChapterToolbar::ID_ANNOTATIONS, kAnnotationsHelp},
};
// The index is the enabled flag: 0 is the disabled state and 1 the enabled one, which is what
// enableNewChapter passes to setState.
const TPageletButtonState kNewChapterStates[] = {
    {FALSE, 0, 21344, 21345, 310, WM_TOC_NEW_CHAPTER, 242, 0, 0},
    {TRUE, 1, 21343, 21346, 310, WM_TOC_NEW_CHAPTER, 242, 0, 0},
};

// A null name matches nothing, so an event without a name or new string falls through every test.
bool named(const char* name, const char* constant) { return name && std::strcmp(name, constant) == 0; }

bool visibilityOf(TPropertyObjectModel* properties, bool& visible) {
  visible = false;
  return properties && properties->getBool(kAnnotationVisibility, visible);
}

}  // namespace

IMPLEMENT_DYNAMIC(TChapterToolbar, TPageletToolbar)

BEGIN_MESSAGE_MAP(TChapterToolbar, TPageletToolbar)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TChapterToolbar::TChapterToolbar() : m_listener(new TChapterToolbarListener(this)) {}

// OnDestroy and the destructor both end the listener. The exchange lets whichever runs first take
// it, and the other then finds null. After forget() a late event returns at once instead of
// reaching a toolbar that is gone.
TChapterToolbar::~TChapterToolbar() {
  if (TChapterToolbarListener* listener = std::exchange(m_listener, nullptr)) {
    listen(false);
    listener->forget();
    listener->invalidate();
  }
}

// Works on the chapter and properties held at the moment of the call, so it has to be switched off
// before either member is replaced and on again afterwards. Either model may be null.
void TChapterToolbar::listen(bool on) {
  if (!m_listener) return;
  for (TObjectModel* model : {static_cast<TObjectModel*>(m_chapter), static_cast<TObjectModel*>(m_properties)}) {
    if (!model) continue;
    if (on)
      model->addPropertyChangeListener(m_listener);
    else
      model->removePropertyChangeListener(m_listener);
  }
}

// Moves the bar to another table of contents, or to none when toc is null. Listening stops first,
// while m_chapter and m_properties still name the old models.
void TChapterToolbar::setToc(CTlChapterToc* toc) {
  listen(false);
  m_toc = toc;
  // Buttons made before the table of contents existed serve it from now on.
  for (TPageletButton* button : {m_annotations, m_newChapter})
    if (button) button->setTargetWnd(toc ? toc->GetSafeHwnd() : nullptr);
  m_chapter = toc ? toc->GetChapter() : nullptr;
  // Released before the chapter test, so that a table of contents without a chapter does not leave
  // the previous chapter's properties behind.
  m_properties.Release();
  if (!m_chapter) return;
  m_properties.Attach(m_chapter->getDefaultProperty(true));
  listen(true);
}

// Returning -1 makes the window's creation fail, so a bar missing either button never comes into
// being.
int TChapterToolbar::OnCreate(LPCREATESTRUCT cs) {
  if (TPageletToolbar::OnCreate(cs) == -1) return -1;
  return FAILED(CreateButtons()) ? -1 : 0;
}

HRESULT TChapterToolbar::CreateButtons() {
  // Null when the bar is made before its table of contents; setToc gives the buttons their target
  // later.
  HWND target = m_toc ? m_toc->GetSafeHwnd() : nullptr;
  auto make = [&](TPageletButton* button, const TPageletButtonState* states, size_t count, TPageletButton* neighbour,
                  UINT id) -> TPageletButton* {
    // States are added in table order, so a state's position is the number setState takes. The
    // rows of kAnnotationStates must therefore stay in the order of AnnotationState.
    for (size_t i = 0; i < count; ++i) button->addState(states[i]);
    CRect place;
    placeButton(button, place, 1, neighbour, kImageSize, kImageSize);
    button->setLogicalRect(place);
    // A button whose window fails deletes itself with it.
    if (!button->Create(nullptr, "", WS_CHILD | WS_VISIBLE, LPtoDP(place), this, id)) return nullptr;
    button->setTargetWnd(target);
    addButton(button);
    return button;
  };
  // The first button has no neighbour; the second is placed relative to it, so this order matters.
  m_annotations = make(new TPageletButton, kAnnotationStates, std::size(kAnnotationStates), nullptr, ID_ANNOTATIONS);
  if (!m_annotations) return E_FAIL;
  m_newChapter = make(new TPageletDragButton(TOleDataObject::CF_TOMELO_NEWCHAPTER), kNewChapterStates,
                      std::size(kNewChapterStates), m_annotations, ID_NEW_CHAPTER);
  if (!m_newChapter) return E_FAIL;
  int state = NO_ANNOTATIONS;
  if (m_toc && m_toc->GetAnnotationCount() != 0) {
    bool visible = false;
    // The state names what a click will do, not what is shown now. With 3 annotations and a stored
    // true the button offers HIDE_ANNOTATIONS (1); with 3 and no stored value it offers
    // SHOW_ANNOTATIONS (2); with none it stays at NO_ANNOTATIONS (0).
    state = visibilityOf(m_properties, visible) && visible ? HIDE_ANNOTATIONS : SHOW_ANNOTATIONS;
  }
  m_annotations->setState(state);
  // Starts enabled; the owner can turn it off through enableNewChapter once the bar exists.
  m_newChapter->setState(1);
  return S_OK;
}

void TChapterToolbar::setAnnotationState(int state) {
  if (m_annotations) m_annotations->setState(state);
}

void TChapterToolbar::enableNewChapter(bool enable) {
  if (m_newChapter) m_newChapter->setState(enable ? 1 : 0);
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  UpdateBackground(&client);
  // RDW_UPDATENOW repaints before the call returns, so the new button state shows without waiting
  // for the next paint message.
  RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void TChapterToolbar::OnDestroy() {
  if (TChapterToolbarListener* listener = std::exchange(m_listener, nullptr)) {
    listen(false);
    listener->forget();
    listener->invalidate();
  }
  TPageletToolbar::OnDestroy();
}

void TChapterToolbarListener::propertyChange(TPropertyChangeEvent* event) {
  if (!m_toolbar || !isValid() || !event) return;
  const char* name = event->getPropertyName();
  CTlChapterToc* toc = m_toolbar->getToc();
  // The count comes from the table of contents, not from the event, and is 0 when there is none.
  const int count = toc ? toc->GetAnnotationCount() : 0;
  if (named(name, TPageModel::T_ADD_ANNOTATION_PROPERTY) || named(name, TChapterModel::T_ADD_PAGE_PROPERTY) ||
      named(name, TChapterModel::T_INSERT_PAGE_PROPERTY)) {
    // Adding a page that brings no annotations to an empty chapter leaves the count at 0 and the
    // button as it was.
    if (count > 0) m_toolbar->setAnnotationState(TChapterToolbar::HIDE_ANNOTATIONS);
  } else if (named(name, TPageModel::T_REMOVE_ANNOTATION_PROPERTY) || named(name, TChapterModel::T_REMOVE_PAGE_PROPERTY) ||
             named(name, TChapterModel::T_REMOVE_PAGE_AT_PROPERTY)) {
    // Going from 2 annotations to 1 changes nothing; only when the last one goes is the button
    // disabled.
    if (count < 1) m_toolbar->setAnnotationState(TChapterToolbar::NO_ANNOTATIONS);
  } else if (named(name, TPropertyObjectModel::T_PUT_FIELD_PROPERTY) && named(event->getNewString(), kAnnotationVisibility)) {
    // For a put-field event the new string holds the name of the field, so the value itself has to
    // be read back from the source.
    auto* properties = dynamic_cast<TPropertyObjectModel*>(event->getSource());
    if (!properties) return;
    bool visible = false;
    visibilityOf(properties, visible);
    m_toolbar->setAnnotationState(visible ? TChapterToolbar::HIDE_ANNOTATIONS : TChapterToolbar::SHOW_ANNOTATIONS);
  }
}
