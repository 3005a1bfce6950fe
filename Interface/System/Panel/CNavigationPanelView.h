// CNavigationPanelView, CSharePanelView, CShelfPanelView: the panel pages that only forward commands: the view
// modes and online, sending and publishing books, and the two shelves.
#pragma once
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CResInfo.h"

// Three panel pages whose button descriptions are members constructed with a name and turned into
// buttons in OnCreate. The navigation and share pages override OnCommand to send clicks on, and
// their notification overrides keep the buttons in step with the online state, the view mode, the
// book and the selection. The shelf page adds a second description for its shelves and needs no
// handler beyond creation.
class TLGUI_API CNavigationPanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CNavigationPanelView(int width = 0, int height = 0, int backgroundId = 0)
      : CPanelView(width, height, backgroundId) {}

  void OnOnlineChanged(bool online) override;
  void OnViewModeChanged(int mode) override;
  void OnBookChanged(TBookModel* oldBook, TBookModel* newBook) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs);

 protected:
  CResButtonInfo m_buttons{"PANEL_PAGE_3"};
};

class TLGUI_API CSharePanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CSharePanelView(int width = 0, int height = 0, int backgroundId = 0) : CPanelView(width, height, backgroundId) {}

  void OnBookChanged(TBookModel* oldBook, TBookModel* newBook) override;
  // Reached through CPanelFrame::ChangeBookSelection, which tells each existing page the number of
  // selected books.
  void OnBookSelectionChanged(int count) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int OnCreate(LPCREATESTRUCT cs);

 protected:
  CResButtonInfo m_buttons{"PANEL_PAGE_4"};
};

class TLGUI_API CShelfPanelView : public CPanelView {
  DECLARE_MESSAGE_MAP()
 public:
  CShelfPanelView(int width = 0, int height = 0, int backgroundId = 0) : CPanelView(width, height, backgroundId) {}
  int OnCreate(LPCREATESTRUCT cs);

 protected:
  CResButtonInfo m_buttons{"PANEL_PAGE_2"};
  CResShelfInfo m_shelves{"PANEL_SHELF"};
};
