// The application's services as TLGui finds them.
#include "Interface/Main/TGuiApplication.h"

#include "Platform/Mfc/WinApp.h"

TGuiApplication::~TGuiApplication() = default;

TGuiApplication* TGuiApplication::Get() { return dynamic_cast<TGuiApplication*>(AfxGetApp()); }

IHelpInfoOwner::~IHelpInfoOwner() = default;
