// The MAPI sender: loading MAPI32.DLL and its entries, and the logon, send and logoff codes.
#include "Os/Utils/TMAPISender.h"

#include <string>

#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TMAPIMessage.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"

// Drives Simple MAPI through function pointers taken from MAPI32.DLL. The constructor loads the
// library and looks up its entries; a failure there is not reported at once but comes back as the
// notLoaded() code from Logon, Send or Logoff. Logon stores the session that Send needs and Logoff
// clears. The destructor closes an open session before it unloads the module. gWABInitialized is
// shared by all senders: once the address book library has loaded, later senders skip it, and
// after a failure the next sender tries again.
int TMAPISender::gWABInitialized = 0;

namespace {

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library named by the registry is loaded only from the program folder: the registry must
// not make the program run code from anywhere else. A bare name is only looked for there.
bool loadableFromRegistry(const CString& path) {
  return !path.IsEmpty() && (path[0] != '/' || tomelo::win32::IsFileInsideFolder(std::string(path),
                                                                                 tomelo::win32::ProgramFolder()));
}

}  // namespace

TMAPISender::TMAPISender() {
  if (gWABInitialized == 0 && initializeWAB()) gWABInitialized = 1;
  initializeModule();
}

TMAPISender::~TMAPISender() {
  // Logoff has to come first, because m_logoff points into the module that the next call releases.
  if (m_loaded && m_session) Logoff();
  uninitializeModule();
}

E_MAPI_SENDER_RESULT TMAPISender::notLoaded() const {
  return TMAPIHelpers::CheckMAPIAvailable() ? eMAPISenderNotLoaded : eMAPISenderNoMAPI;
}

E_MAPI_SENDER_RESULT TMAPISender::Logon(FLAGS flags) {
  if (!m_loaded) return notLoaded();
  if (m_session) {
    E_MAPI_SENDER_RESULT off = Logoff();
    // When the old session cannot be closed it is kept, and no new one is opened.
    if (off != eMAPISenderDone) return off;
  }
  LHANDLE session = 0;
  if (m_logon(0, nullptr, nullptr, flags, 0, &session) != SUCCESS_SUCCESS || !session) return eMAPISenderLogonFailed;
  m_session = session;
  return eMAPISenderDone;
}

E_MAPI_SENDER_RESULT TMAPISender::Send(TMAPIMessage* message, FLAGS flags) {
  if (!m_loaded) return notLoaded();
  if (!m_session) return eMAPISenderNotLoggedOn;
  if (!message) return eMAPISenderNoMessage;
  ULONG result = m_send(m_session, 0, message->GetMapiMessage(), flags, 0);
  return result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT ? eMAPISenderDone : eMAPISenderSendFailed;
}

E_MAPI_SENDER_RESULT TMAPISender::Logoff() {
  if (!m_loaded) return notLoaded();
  if (!m_session) return eMAPISenderDone;
  if (m_logoff(m_session, 0, 0, 0) != SUCCESS_SUCCESS) return eMAPISenderLogoffFailed;
  m_session = 0;
  return eMAPISenderDone;
}

int TMAPISender::initializeModule() {
  if (m_loaded) return 1;
  if (!TMAPIHelpers::CheckMAPIAvailable()) return 0;
  m_module = LoadLibrary(TMAPIHelpers::kLibraryName);
  if (!m_module) return 0;
  m_logon = entry<LPMAPILOGON>(m_module, "MAPILogon");
  m_send = entry<LPMAPISENDMAIL>(m_module, "MAPISendMail");
  m_logoff = entry<LPMAPILOGOFF>(m_module, "MAPILogoff");
  m_scMAPIXFromSMAPI = GetProcAddress(m_module, "ScMAPIXFromSMAPI");
  // The three entries are needed together: if one is missing the module is released again.
  // ScMAPIXFromSMAPI may be null without stopping the load.
  if (m_logon && m_send && m_logoff) {
    m_loaded = true;
    return 1;
  }
  uninitializeModule();
  return 0;
}

int TMAPISender::uninitializeModule() {
  if (m_module) FreeLibrary(m_module);
  // Entries of a released module must not be called, so they are nulled with it; a second call
  // then finds nothing to free.
  m_module = nullptr;
  m_logon = nullptr;
  m_send = nullptr;
  m_logoff = nullptr;
  m_scMAPIXFromSMAPI = nullptr;
  m_loaded = false;
  return 1;
}

bool TMAPISender::initializeWAB() {
  TRegKey key;
  CString path;
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\WAB\\DLLPath", KEY_QUERY_VALUE) != ERROR_SUCCESS ||
      key.QueryDefaultValue(path) != ERROR_SUCCESS || !loadableFromRegistry(path))
    return false;
  return LoadLibrary(path) != nullptr;  // stays loaded for the life of the process
}
