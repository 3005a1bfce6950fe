// Sends Simple MAPI messages through MAPI32.DLL, loaded at run time with its entries looked up by name.
#pragma once
#include "Platform/Mail/Mapi.h"

class TMAPIMessage;

enum E_MAPI_SENDER_RESULT {
  eMAPISenderDone = 0,
  eMAPISenderNotLoaded = 1,      // MAPI32.DLL is there but its entries could not be loaded
  eMAPISenderNoMAPI = 2,         // MAPI32.DLL is not there
  eMAPISenderNotLoggedOn = 3,
  eMAPISenderNoMessage = 4,
  eMAPISenderLogonFailed = 5,
  eMAPISenderSendFailed = 6,
  eMAPISenderLogoffFailed = 7,
};

// Use: construct, Logon, Send one message or more, Logoff. A sender owns its module and its
// session, so it cannot be copied.
class TMAPISender {
 public:
  TMAPISender();
  TMAPISender(const TMAPISender&) = delete;
  TMAPISender& operator=(const TMAPISender&) = delete;
  virtual ~TMAPISender();

  // An open session is logged off first.
  E_MAPI_SENDER_RESULT Logon(FLAGS flags);
  // A user who cancels the mail program's message is no failure.
  E_MAPI_SENDER_RESULT Send(TMAPIMessage* message, FLAGS flags);
  // A failed logoff keeps the session.
  E_MAPI_SENDER_RESULT Logoff();

  bool IsLoggedOn() const { return m_session != 0; }

  // 0 until the address book library has been loaded.
  static int gWABInitialized;

 protected:
  // 1 when loaded (or already), 0 when MAPI is missing or lacks an entry.
  int initializeModule();
  int uninitializeModule();

 private:
  E_MAPI_SENDER_RESULT notLoaded() const;
  static bool initializeWAB();

  bool m_loaded = false;
  HMODULE m_module = nullptr;
  LPMAPILOGON m_logon = nullptr;
  LPMAPISENDMAIL m_send = nullptr;
  LPMAPILOGOFF m_logoff = nullptr;
  FARPROC m_scMAPIXFromSMAPI = nullptr;
  LHANDLE m_session = 0;
};
