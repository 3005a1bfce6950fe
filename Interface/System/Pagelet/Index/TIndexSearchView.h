// TIndexSearchView and TIndexStatusView, with their thesaurus forms: the search form of the index pagelets and the progress of a running search.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "Collections/TLockedMap.h"
#include "Os/UserInterface/TLogicalWindow.h"

class CColorPaletteHook;
class CIconView;
class TIndexBrandingView;
class TPageModel;

enum : UINT {
  kQueryEditId = 17358,
  kSearchButtonId = 17359,
  kClearButtonId = 17360,
  kStopButtonId = 17361,
  kTitlesLabelId = 17363,
  kAnnotationsLabelId = 17364,
  kWholeWordLabelId = 17366,
  kWholeWordBoxId = 22042,
  kTitlesBoxId = 22043,
  kAnnotationsBoxId = 22044,
};

// The query, the three option boxes and the search and clear buttons; the request goes to the pagelet window.
class TIndexSearchView : public TWnd {
  DECLARE_MESSAGE_MAP()

 public:
  TIndexSearchView(CWnd* pagelet, TPageModel* index) : m_pagelet(pagelet), m_index(index) { setOpaque(false); }

  // Enables or disables the search and clear buttons; enabling puts the focus in the query.
  void enableSearch(bool enable);
  bool isChecked(UINT box) const;
  void setChecked(UINT box, bool checked);
  CString query() const;
  void start();
  void clear();
  // The look's check box of that id, null where the look has none.
  CIconView* checkBox(UINT id);
  TIndexBrandingView* brandingView() const { return m_branding; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnDraw(CDC* dc) override;

 protected:
  // The thesaurus form leaves the skin's check boxes as they are.
  virtual bool squaresCheckBoxes() const { return true; }
  // The index form brands its book; the thesaurus form is the library's and has none.
  virtual TIndexBrandingView* newBrandingView();
  virtual LPCSTR brandingName() const { return "Index Branding Control"; }
  void createBrandingView(CDC* dc);
  void restore();
  void updateSearchButton();
  CWnd* child(UINT id) const { return m_hWnd ? GetDlgItem(int(id)) : nullptr; }

  CWnd* m_pagelet;
  TPageModel* m_index;  // held by the pagelet
  // The boxes' states where the look has no check box of that id.
  std::map<UINT, bool> m_checked{{kWholeWordBoxId, false}, {kTitlesBoxId, true}, {kAnnotationsBoxId, true}};
  // The look's check boxes by control id; they go with their windows.
  TLockedMap<int, int, void*, void*> m_boxes;
  TIndexBrandingView* m_branding = nullptr;  // goes with its window
  CColorPaletteHook* m_paletteHook = nullptr;
  // The controls' objects; their windows go with this one's.
  std::vector<std::unique_ptr<CWnd>> m_controls;
};

class TThesaurusSearchView : public TIndexSearchView {
 public:
  using TIndexSearchView::TIndexSearchView;

 protected:
  bool squaresCheckBoxes() const override { return false; }
  TIndexBrandingView* newBrandingView() override;
  LPCSTR brandingName() const override { return "Branding Control"; }
};

// The progress bar, the stop button and the status text of a running search.
class TIndexStatusView : public TWnd {
  DECLARE_MESSAGE_MAP()

 public:
  explicit TIndexStatusView(CWnd* pagelet) : m_pagelet(pagelet) { setOpaque(false); }
  const CString& status() const { return m_status; }
  int position() const;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnStatusText(WPARAM wParam, LPARAM);
  LRESULT OnProgress(WPARAM wParam, LPARAM);
  void OnDraw(CDC* dc) override;
  bool ready() const { return m_progress != nullptr; }

 private:
  CWnd* m_pagelet;
  CString m_status;
  TProgressCtrl* m_progress = nullptr;
  CColorPaletteHook* m_paletteHook = nullptr;
  std::vector<std::unique_ptr<CWnd>> m_controls;
};

class TThesaurusStatusView : public TIndexStatusView {
 public:
  using TIndexStatusView::TIndexStatusView;
};
