// The listeners a table of contents registers on its models: each turns model events into messages to its tree window.
#pragma once

#include "Data/Models/TModelPtr.h"
#include "Data/Models/TObjectModel.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/Win32/WinTypes.h"

// The messages a tree window receives; every model named in them carries one reference for the window.
enum : UINT {
  WM_TOC_REMOVE_PAGE = 0x0400 + 1,
  WM_TOC_ADD_PAGE = 0x0400 + 2,
  WM_TOC_ADD_ANNOTATION = 0x0400 + 3,
  WM_TOC_REMOVE_ANNOTATION = 0x0400 + 4,
  WM_TOC_SET_TITLE = 0x0400 + 5,
  WM_TOC_PAGE_DESTROYED = 0x0400 + 6,
  WM_TOC_BOOK_ADD_PAGE = 0x0400 + 7,
  WM_TOC_BOOK_REMOVE_PAGE = 0x0400 + 9,
  WM_TOC_BOOK_DESTROYED = 0x0400 + 10,
  WM_TOC_ANNOTATION_VISIBILITY = 0x0400 + 11,
};

class TTocListener : public TPropertyChangeListener {
 public:
  explicit TTocListener(HWND window) : m_window(window) {}

 protected:
  // Posts with a reference on each model; when the window cannot take the message the references go back.
  void post(UINT message, TObjectModel* wParamModel, TObjectModel* lParamModel);
  HWND m_window;
};

class TTocChapterListener : public TTocListener {
 public:
  TTocChapterListener(HWND window, TObjectModel* chapter) : TTocListener(window), m_chapter(chapter) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TModelPtr<TObjectModel> m_chapter;
};

class TTocBookListener : public TTocListener {
 public:
  using TTocListener::TTocListener;
  void propertyChange(TPropertyChangeEvent* event) override;
};

class TTocPageListener : public TTocListener {
 public:
  using TTocListener::TTocListener;
  void propertyChange(TPropertyChangeEvent* event) override;
};

class TTocPropertyListener : public TTocListener {
 public:
  TTocPropertyListener(HWND window, TObjectModel* model) : TTocListener(window), m_model(model) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TModelPtr<TObjectModel> m_model;
};
