// The chapter pagelet's tool bar: a button that shows or hides the table of contents' annotation marks and one that
// makes a new chapter when clicked or dragged onto the table of contents.
#pragma once

#include "Data/Models/TModelPtr.h"
#include "Interface/System/Pagelet/TPageletToolbar.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CTlChapterToc;
class TChapterToolbar;
class TPageModel;
class TPropertyObjectModel;

// Keeps the annotations button in step with the chapter's annotations and their visibility.
class TChapterToolbarListener : public TPropertyChangeListener {
 public:
  explicit TChapterToolbarListener(TChapterToolbar* toolbar) : m_toolbar(toolbar) {}
  void propertyChange(TPropertyChangeEvent* event) override;
  void forget() { m_toolbar = nullptr; }

 private:
  TChapterToolbar* m_toolbar;
};

class TChapterToolbar : public TPageletToolbar {
  DECLARE_DYNAMIC(TChapterToolbar)
  DECLARE_MESSAGE_MAP()
 public:
  enum { ID_ANNOTATIONS = 22019, ID_NEW_CHAPTER = 22020 };
  enum AnnotationState { NO_ANNOTATIONS = 0, HIDE_ANNOTATIONS = 1, SHOW_ANNOTATIONS = 2 };
  TChapterToolbar();
  ~TChapterToolbar() override;

  void setToc(CTlChapterToc* toc);
  CTlChapterToc* getToc() const { return m_toc; }
  void enableNewChapter(bool enable);
  void setAnnotationState(int state);
  TPageletButton* getAnnotationsButton() const { return m_annotations; }
  TPageletButton* getNewChapterButton() const { return m_newChapter; }
  virtual HRESULT CreateButtons();

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

 private:
  void listen(bool on);
  TModelPtr<TPageModel> m_chapter;
  TModelPtr<TPropertyObjectModel> m_properties;
  TChapterToolbarListener* m_listener;
  CTlChapterToc* m_toc = nullptr;
  TPageletButton* m_annotations = nullptr;
  TPageletButton* m_newChapter = nullptr;
};
