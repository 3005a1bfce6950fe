// CProgressPane: the wrapper through which every part of the program drives the progress pane control.
#pragma once
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Variant.h"
#include "Platform/MfcWin/AfxWin.h"

struct IDispatch;

TOMELO_GUID(CLSID_ProgressPane, "FA5D1516-FE3F-11D2-8B42-00A0244E2DEF");

// The control is hosted as a child of the caller's window through CWnd::CreateControl (a caller without a
// window, such as work started before the main window, gets a hidden window of the wrapper's own), and each
// operation is one property access or method call on its dispatch interface. When the control cannot be
// made (its server is not installed, or the program hosts no controls) Create answers 0 and every
// operation does nothing (getters answer 0 or an empty text, nothing is cancelled), so that callers that go
// on without a progress display lose nothing.
class CProgressPane : public CWnd {
  DECLARE_DYNCREATE(CProgressPane)

 public:
  CProgressPane() = default;
  ~CProgressPane() override;

  static const CLSID& GetClsid() { return CLSID_ProgressPane; }

  BOOL Create(LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, CFile* persist = nullptr,
              BOOL storage = FALSE, BSTR licenseKey = nullptr);
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  // Ends the control (and its dialog) with the window.
  BOOL DestroyWindow() override;

  short GetLower();
  void SetLower(short value);
  short GetUpper();
  void SetUpper(short value);
  short GetPosition();
  void SetPosition(short value);
  CString GetComment();
  void SetComment(LPCSTR text);
  CString GetTitle();
  void SetTitle(LPCSTR text);
  CString GetStep();
  void SetStep(LPCSTR text);
  CString GetCancel();
  void SetCancel(LPCSTR text);
  int IsProcessCanceled();
  int ChangeAnimation(long number);

 private:
  HRESULT invoke(LONG id, WORD flags, VARIANT* argument, VARIANT* result);
  void putShort(LONG id, short value);
  short getShort(LONG id);
  void putText(LONG id, LPCSTR text);
  CString getText(LONG id);

  IDispatch* m_control = nullptr;
  CWnd* m_pHost = nullptr;  // the wrapper's own parent when the caller gave none
};
