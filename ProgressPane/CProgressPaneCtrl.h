// CProgressPaneCtrl: the progress pane control, whose own window draws nothing and whose dialog runs on a thread of its own.
#pragma once
#include "Platform/MfcWin/AfxCtl.h"

class CDlgThread;

// Every property reaches the dialog's controls by messages sent across threads; the control keeps only
// the dialog's window and thread, never the thread's object, which deletes itself when the thread ends.
// Without a dialog (it could not be made) puts change nothing and gets answer 0 or an empty text.
class CProgressPaneCtrl : public COleControl {
  DECLARE_DYNCREATE(CProgressPaneCtrl)
 public:
  static constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                                       OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
  static constexpr DWORD kPropertiesVersion = 0x10000;

  CProgressPaneCtrl();
  ~CProgressPaneCtrl() override;

  DWORD GetMiscStatus() override { return kMiscStatus; }
  UINT GetUserTypeNameID() override;
  void DoPropExchange(CPropExchange* px) override;
  BOOL CreateControlWindow(HWND parent, const CRect& position, LPCRECT clip = nullptr) override;
  const CLSID* GetPropPageIDs(ULONG& count) override;
  const tomelo::com::DispatchNames* GetDispatchNames() const override;
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                         UINT* argErr) override;

  // _DProgressPane.
  STDMETHODIMP get_Lower(short* value);
  STDMETHODIMP put_Lower(short value);
  STDMETHODIMP get_Upper(short* value);
  STDMETHODIMP put_Upper(short value);
  STDMETHODIMP get_Position(short* value);
  STDMETHODIMP put_Position(short value);
  STDMETHODIMP get_Comment(BSTR* value);
  STDMETHODIMP put_Comment(BSTR value);
  STDMETHODIMP get_Title(BSTR* value);
  STDMETHODIMP put_Title(BSTR value);
  STDMETHODIMP get_Step(BSTR* value);
  STDMETHODIMP put_Step(BSTR value);
  STDMETHODIMP get_Cancel(BSTR* value);
  STDMETHODIMP put_Cancel(BSTR value);
  STDMETHODIMP IsProcessCanceled(VARIANT_BOOL* canceled);
  STDMETHODIMP ChangeAnimation(LONG animation, VARIANT_BOOL* changed);

  // The dialog's window (null before the control's window or without a dialog) and its thread.
  HWND GetDialogWindow() const { return m_hDialog; }
  DWORD GetDialogThreadId() const { return m_nDialogThreadId; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  DECLARE_MESSAGE_MAP()

 private:
  HWND item(int id) const;
  void range(short* low, short* high) const;
  void setRange(short low, short high);
  HRESULT text(HWND window, BSTR* value) const;
  void setText(HWND window, BSTR value);
  // Marks the control modified and lets the calling thread take the messages waiting for it.
  void afterChange();

  CDlgThread* m_pDlgThread = nullptr;  // not to be used once the thread runs
  HWND m_hDialog = nullptr;
  DWORD m_nDialogThreadId = 0;
  BOOL m_bCanceled = FALSE;
};
