// ISimplePublisher: the Web-book publisher's dispatch interface, read by property to check the system before a publish.
#pragma once
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/Unknown.h"

TOMELO_GUID(CLSID_SimplePublisher, "98189382-6EC0-11D3-AB6C-9628EC3FD23A");
TOMELO_INTERFACE_IID(ISimplePublisher, "98189381-6EC0-11D3-AB6C-9628EC3FD23A");

// A dispinterface: its members are reached through Invoke only.
struct ISimplePublisher : IDispatch {
  enum : DISPID {
    DISPID_LastErrorString = 2,  // BSTR
    DISPID_LastErrorCode = 3,    // long
    DISPID_IsTomeloCode = 4,     // BOOL: the last code is one of the publisher's own
    DISPID_CheckSystem = 8,      // BOOL: the system's publishing components are usable
  };
};
