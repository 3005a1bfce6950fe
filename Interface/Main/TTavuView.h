// TTavuView: the main view of the main document and the base of the four mode views.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TObjectModel;

class TLGUI_API TTavuView : public TView {
  DECLARE_DYNCREATE(TTavuView)
  DECLARE_MESSAGE_MAP()
 public:
  TTavuView();
  ~TTavuView() override;

  int getViewMode() const { return m_nViewMode; }
  int getViewID() const { return m_nViewID; }
  int getTitleID() const { return m_nTitleID; }

  virtual void stickerCommand(WORD colour);
  virtual void highlighterCommand(WORD colour);
  // Called by the frame on the new view before it has a window.
  virtual void takeOverFrom(TTavuView* previous);
  virtual void insertOsFiles(TObjectModel* chapterOrPage);
  virtual void insertUrlPage(TObjectModel* chapterOrPage);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  int m_nViewID = 0;
  int m_nTitleID = 0;
  int m_nViewMode = 0;
  DWORD* m_pHelpIDs = nullptr;
};
