// A server module whose registration fails and which has no unregistration entry, for the registration tests.
#include "Platform/Com/Unknown.h"

STDAPI DllRegisterServer() { return SELFREG_E_CLASS; }
