// TChapterPageletCtrl: the pagelet of a chapter page: its tool bar on top, the chapter's table of contents in the
// middle and the book's banner at the bottom.
#pragma once

#include "Interface/System/Pagelet/TPageletCtrl.h"

class CTlChapterToc;
class TChapterToolbar;

class TChapterPageletCtrl : public TPageletCtrl {
  DECLARE_DYNCREATE(TChapterPageletCtrl)
  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
 public:
  enum { TOOLBAR_HEIGHT = 60 };
  TChapterPageletCtrl();
  ~TChapterPageletCtrl() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  void DoPropExchange(CPropExchange* px) override;
  void OnModeChange(long) override {}
  HRESULT OnNewBackWnd(HWND background) override;
  HRESULT PrintPage(long) override { return E_NOTIMPL; }
  HRESULT Load() override;

  CTlChapterToc* getToc() const { return m_toc; }
  TChapterToolbar* getToolBar() const { return m_toolBar; }
  // The banner's window; none until the branding view exists.
  CWnd* getBanner() const { return m_banner; }

  class XPageletToolBarControl : public IPageletToolBarControl {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(get_ToolBarVisible)(LONG* visible) override;
    STDMETHOD(HideToolBar)() override;
    STDMETHOD(ShowToolBar)() override;
  } m_xPageletToolBarControl;

  class XChapterPageletExtension : public IChapterPageletExtension {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Extend)() override;
  } m_xChapterPageletExtension;

 protected:
  void CreateToc();
  void CreateToolBar();
  void CreateBanner();
  // Gives the child its logical place and answers the device rectangle to create it in.
  CRect placeChild(TWnd* child, const CRect& logical);
  void OnWindowPosChanged(WINDOWPOS*) { Default(); }

  CTlChapterToc* m_toc = nullptr;
  TChapterToolbar* m_toolBar = nullptr;
  CWnd* m_banner = nullptr;
  HWND m_backgroundWnd = nullptr;
  unsigned m_created : 2;
};
