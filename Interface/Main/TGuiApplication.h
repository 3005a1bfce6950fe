// TGuiApplication: what TLGui's windows ask of the program's application object (closing, help paths, the Shift+F1 flag).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

struct HELPINFO;

// The program's application derives from it besides the class library's application; TLGui finds
// it through AfxGetApp, so that a library without the program (a test) simply has none.
class TLGUI_API TGuiApplication {
 public:
  virtual ~TGuiApplication();

  // Posts WM_CLOSE to the main window.
  virtual void CloseMainWindow() = 0;
  // The current language's HTML Help file, and the second help file.
  virtual CString GetHelpFilePath() = 0;
  virtual CString GetSecondHelpFilePath() = 0;
  // "<help file>::/<topics file>": the pop-up texts of the controls.
  virtual CString GetPopupHelpPath() = 0;
  // Set by the message pre-translation when F1 is pressed with Shift held.
  virtual bool IsShiftF1() = 0;
  virtual void ClearShiftF1() = 0;
  // The program's start switches EXPORTNOBRANDING and EXPORTNOAUTHORPHOTO: book archives then go without the
  // branding, or without the author's photo. Off unless the program was started with them.
  virtual bool IsExportNoBranding() { return false; }
  virtual bool IsExportNoAuthorPhoto() { return false; }

  // The running application's services, or null.
  static TGuiApplication* Get();
};

// The window whose context help is pending: the main frame keeps the help information in which a
// hooked window's hit test records itself.
class TLGUI_API IHelpInfoOwner {
 public:
  virtual ~IHelpInfoOwner();
  virtual HELPINFO* GetPendingHelpInfo() = 0;
};
