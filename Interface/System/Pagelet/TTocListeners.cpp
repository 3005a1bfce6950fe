// The listeners a table of contents registers on its models: each turns model events into messages to its tree window.
#include "Interface/System/Pagelet/TTocListeners.h"

#include <cstring>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Platform/Gui/WinUser.h"

namespace {

// Turns property changes of books, chapters, pages and property objects into messages posted to
// the tree window. Each listener compares the event's name as text, takes the model from the
// event's old value, new value or source, or from its own member, and hands it to the shared post.
// That adds a reference which travels with the message, so the window must release it after
// handling. Listeners that are no longer valid ignore their events.
bool named(const char* name, const char* constant) { return std::strcmp(name, constant) == 0; }

// The cast is unchecked, so it suits only events whose old or new value really is a TObjectModel
// pointer.
TObjectModel* modelOf(void* value) { return static_cast<TObjectModel*>(value); }

// Gives null when the source is not a model; the message then carries 0 in that place.
TObjectModel* sourceOf(TPropertyChangeEvent* event) { return dynamic_cast<TObjectModel*>(event->getSource()); }

// A missing event or name becomes an empty text, so strcmp is not handed a null pointer.
const char* nameOf(TPropertyChangeEvent* event) {
  return event && event->getPropertyName() ? event->getPropertyName() : "";
}

}  // namespace

void TTocListener::post(UINT message, TObjectModel* wParamModel, TObjectModel* lParamModel) {
  // The references are taken before posting, because a window on another thread could handle the
  // message and release them before PostMessage returns.
  if (wParamModel) wParamModel->addRef();
  if (lParamModel) lParamModel->addRef();
  if (::PostMessage(m_window, message, reinterpret_cast<WPARAM>(wParamModel), reinterpret_cast<LPARAM>(lParamModel)))
    return;
  // A window already gone would never release them.
  if (wParamModel) wParamModel->release();
  if (lParamModel) lParamModel->release();
}

void TTocChapterListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid()) return;
  const char* name = nameOf(event);
  if (named(name, TChapterModel::T_REMOVE_PAGE_PROPERTY) || named(name, TChapterModel::T_REMOVE_PAGE_AT_PROPERTY) ||
      named(name, TIndexModel::T_INDEX_REMOVE_PAGE_PROPERTY)) {
    // A removed page comes in the event's old value, an added one in its new value.
    post(WM_TOC_REMOVE_PAGE, nullptr, modelOf(event->getOldValue()));
  } else if (named(name, TChapterModel::T_ADD_PAGE_PROPERTY) || named(name, TChapterModel::T_INSERT_PAGE_PROPERTY)) {
    // Additions bubbling up from a sub-chapter belong to that chapter's own listener.
    TObjectModel* source = sourceOf(event);
    // For a page added to a sub-chapter the source is that sub-chapter, not m_chapter, so nothing
    // is posted here.
    if (source && source == static_cast<TObjectModel*>(m_chapter)) post(WM_TOC_ADD_PAGE, source, modelOf(event->getNewValue()));
  } else if (named(name, TPageModel::T_ADD_ANNOTATION_PROPERTY)) {
    // The message names the source that raised the event, not the annotation that was added.
    post(WM_TOC_ADD_ANNOTATION, nullptr, sourceOf(event));
  } else if (named(name, TPageModel::T_REMOVE_ANNOTATION_PROPERTY)) {
    post(WM_TOC_REMOVE_ANNOTATION, nullptr, sourceOf(event));
  }
}

void TTocBookListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid()) return;
  const char* name = nameOf(event);
  if (named(name, TBookModel::T_ADD_PAGE_PROPERTY) || named(name, TBookModel::T_INSERT_PAGE_PROPERTY)) {
    post(WM_TOC_BOOK_ADD_PAGE, nullptr, modelOf(event->getNewValue()));
  } else if (named(name, TBookModel::T_REMOVE_PAGE_PROPERTY)) {
    post(WM_TOC_BOOK_REMOVE_PAGE, nullptr, modelOf(event->getOldValue()));
  } else if (named(name, TObjectModel::T_WANT_TO_BE_DESTROYED)) {
    // The model about to go is read from the old value, not from the event's source.
    post(WM_TOC_BOOK_DESTROYED, nullptr, modelOf(event->getOldValue()));
  }
}

void TTocPageListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid()) return;
  const char* name = nameOf(event);
  if (named(name, TPageModel::T_SET_TITLE_PROPERTY)) {
    // The new title is not sent; the message carries only the model whose title changed.
    post(WM_TOC_SET_TITLE, nullptr, sourceOf(event));
  } else if (named(name, TObjectModel::T_WANT_TO_BE_DESTROYED)) {
    post(WM_TOC_PAGE_DESTROYED, nullptr, modelOf(event->getOldValue()));
  }
}

void TTocPropertyListener::propertyChange(TPropertyChangeEvent* event) {
  if (!isValid()) return;
  // The changed field's name arrives as the event's new string and may be null, so it is tested
  // before the comparison.
  const char* field = event ? event->getNewString() : nullptr;
  if (named(nameOf(event), TPropertyObjectModel::T_PUT_FIELD_PROPERTY) && field &&
      named(field, "Annotation_Visibility")) {
    // The message names the model given at construction, not the event's source.
    post(WM_TOC_ANNOTATION_VISIBILITY, nullptr, m_model);
  }
}
