// TSearchPane: the pane above the browser where words to find are typed, with the look's search buttons.
#pragma once
#include "Os/UserInterface/TLogicalWindow.h"

struct IPageletSearch;

// Sent to the parent when a child pane of the pagelet's stack goes away (wParam: the pane).
#define WM_PAGELET_CHILDGONE (WM_USER + 357)

class TSearchPane : public TWnd {
  DECLARE_MESSAGE_MAP()
 public:
  enum : UINT { kEditId = 17357, kCloseId = 22035, kFirstId = 22036, kPreviousId = 22037, kNextId = 22038, kLastId = 22039 };

  TSearchPane() = default;
  // The pagelet outlives its pane: no reference is kept.
  void setSearch(IPageletSearch* search) { m_search = search; }
  void setText(const CString& text);
  CString getText() const;
  TEdit* getEdit() const { return m_edit; }

  void OnDraw(CDC* dc) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnClose();
  void OnFirst() { search(1); }
  void OnPrevious() { search(2); }
  void OnNext() { search(3); }
  void OnLast() { search(4); }
  void OnEditKillFocus() {}

 protected:
  // Sets the pagelet's search mode and finds the field's text with it.
  void search(long mode);

  IPageletSearch* m_search = nullptr;
  TEdit* m_edit = nullptr;
};
