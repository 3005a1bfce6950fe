// THtmlView: the window that hosts one browser control and hands its events to one listener; THtmlViewListener, that listener's interface; storeAnnotationProperties.
#pragma once
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/MfcWin/AfxOcc.h"

class TAnnotationModel;
struct IAnnotationProperties;

#ifndef DISPID_PROPERTYCHANGE
#define DISPID_PROPERTYCHANGE 112
#endif
#ifndef DISPID_ONVISIBLE
#define DISPID_ONVISIBLE 254
#define DISPID_ONTOOLBAR 255
#define DISPID_ONMENUBAR 256
#define DISPID_ONSTATUSBAR 257
#define DISPID_ONFULLSCREEN 258
#define DISPID_ONTHEATERMODE 260
#endif

// Every event of a hosted browser, for the top document and each frame; texts arrive as UTF-8.
class THtmlViewListener {
 public:
  virtual ~THtmlViewListener() = default;
  virtual void OnProgressChange(long progress, long maximum) = 0;
  virtual void OnDownloadBegin() = 0;
  virtual void OnDownloadComplete() = 0;
  virtual void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrame,
                                 VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel) = 0;
  virtual void OnNavigateComplete2(IDispatch* browser, VARIANT* url) = 0;
  virtual void OnDocumentComplete(IDispatch* browser, VARIANT* url) = 0;
  virtual void OnStatusTextChange(LPCSTR text) = 0;
  virtual void OnCommandStateChange(long command, BOOL enabled) = 0;
  virtual void OnTitleChange(LPCSTR title) = 0;
  virtual void OnPropertyChange(LPCSTR name) = 0;
  virtual void OnNewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) = 0;
  virtual void OnQuit() = 0;
  virtual void OnVisible(BOOL visible) = 0;
  virtual void OnToolBar(BOOL shown) = 0;
  virtual void OnMenuBar(BOOL shown) = 0;
  virtual void OnStatusBar(BOOL shown) = 0;
  virtual void OnFullScreen(BOOL full) = 0;
  virtual void OnTheaterMode(BOOL theater) = 0;
};

class THtmlView : public TWnd {
  DECLARE_DYNAMIC(THtmlView)
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
 public:
  THtmlView();
  ~THtmlView() override;

  // Makes the window and the browser control filling it; FALSE, and no window, when the control fails.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void setListener(THtmlViewListener* listener) { m_listener = listener; }
  THtmlViewListener* getListener() const { return m_listener; }

  // postLength 0: the length of postData as text.
  void navigate(LPCSTR url, long flags, LPCSTR targetFrame, LPCSTR headers, LPCSTR postData, long postLength);
  void stop();
  HRESULT getDocument(IDispatch** document);
  IWebBrowser2* getBrowser() const { return m_browser; }
  void setSilent(bool silent);
  bool isSilent() const { return m_silent != 0; }
  void setRegisterAsBrowser(bool on);
  void setRegisterAsDropTarget(bool on);
  COleControlSite* getControlSite() { return m_controlWnd.m_pCtrlSite; }
  CWnd* getControlWnd() { return &m_controlWnd; }
  // 1 without the print dialog, 2 with it, anything else the browser's default.
  bool print(long mode);

  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override;

 protected:
  // Every navigate goes through here first.
  virtual void OnNavigating(BSTR url) {}

  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();

  // The event forwarders of the sink map.
  void EvStatusTextChange(LPCSTR text);
  void EvDownloadComplete();
  void EvCommandStateChange(long command, BOOL enabled);
  void EvDownloadBegin();
  void EvProgressChange(long progress, long maximum);
  void EvPropertyChange(LPCSTR name);
  void EvTitleChange(LPCSTR title);
  void EvBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                         VARIANT* headers, VARIANT_BOOL* cancel);
  void EvNewWindow2(IDispatch** browser, VARIANT_BOOL* cancel);
  void EvNavigateComplete2(IDispatch* browser, VARIANT* url);
  void EvQuit();
  void EvVisible(BOOL on);
  void EvToolBar(BOOL on);
  void EvMenuBar(BOOL on);
  void EvStatusBar(BOOL on);
  void EvFullScreen(BOOL on);
  void EvDocumentComplete(IDispatch* browser, VARIANT* url);
  void EvTheaterMode(BOOL on);

  IWebBrowser2* m_browser = nullptr;  // counted
  CWnd m_controlWnd;
  THtmlViewListener* m_listener = nullptr;
  COccManager* m_pOccManager = nullptr;
  unsigned m_silent : 2;
};

// Colour, URL, text and the four position longs of a highlight's properties into its model; E_FAIL when the
// model's default property object cannot be had (after colour, URL and text are stored).
HRESULT storeAnnotationProperties(IAnnotationProperties* source, TAnnotationModel* target);
