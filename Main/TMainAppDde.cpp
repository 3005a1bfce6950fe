// TMainApp's DDE server: the shell's open, print and print-to commands on the service "Tomelo", topic "System".
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Main/TMainApp.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/Bstr.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "Platform/MfcWin/AfxOleDoc.h"

namespace {
// Carries a document path from a second instance, or from the shell, to the running program over
// DDE. On the server side DdeCallback accepts the conversation and copies the command, and
// onDdeExecute parses it and sends the path to the active view. On the client side handOffDocument
// opens a DDE instance of its own and writes the same open command that the parser reads, so the
// two must change together. The server's instance and string handles live from initDdeServer to
// exitDdeServer.
constexpr DWORD kExecuteBuffer = 4096;
constexpr DWORD kHandOffTimeout = 5000;

// After the prefix, the text up to the next double quote; false when there is none.
bool quoted(const std::string& text, size_t from, std::string* argument, size_t* end) {
  // In [open("/a/b.txt")] with from = 7 the closing quote is at 15: the argument is the 8
  // characters between, and end is left on the quote itself.
  const size_t close = text.find('"', from);
  if (close == std::string::npos) return false;
  *argument = text.substr(from, close - from);
  *end = close;
  return true;
}

// DdeInitialize requires a callback, but a client that just sends a command has nothing to answer.
HDDEDATA CALLBACK handOffCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }
}  // namespace

bool TMainApp::initDdeServer() {
  // APPCMD_FILTERINITS holds back connection requests until a service name is registered, so both
  // string handles exist before the first request comes.
  if (DdeInitialize(&ddeInstance, &TMainApp::DdeCallback, APPCMD_FILTERINITS, 0) != DMLERR_NO_ERROR) {
    ddeInstance = 0;
    return false;
  }
  ddeService = DdeCreateStringHandle(ddeInstance, "Tomelo", CP_WINANSI);
  ddeTopic = DdeCreateStringHandle(ddeInstance, "System", CP_WINANSI);
  DdeNameService(ddeInstance, ddeService, nullptr, DNS_REGISTER);
  return true;
}

bool TMainApp::exitDdeServer() {
  if (!ddeInstance) return false;
  bool freed = true;
  if (ddeService) {
    freed = DdeFreeStringHandle(ddeInstance, ddeService) != FALSE;
    ddeService = nullptr;
  }
  if (ddeTopic) {
    // The call stands left of freed so that the topic is released even when releasing the service
    // failed.
    freed = DdeFreeStringHandle(ddeInstance, ddeTopic) != FALSE && freed;
    ddeTopic = nullptr;
  }
  // After a failure ddeInstance is kept, so a further call can try again; the handles are already
  // null and are skipped then.
  if (!freed || !DdeUninitialize(ddeInstance)) return false;
  ddeInstance = 0;
  return true;
}

HDDEDATA CALLBACK TMainApp::DdeCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                        ULONG_PTR) {
  // Notification types have the highest class bit and expect no answer; connect and execute lie
  // below it.
  if (type >= XCLASS_NOTIFICATION) return nullptr;
  TMainApp* app = GetMainApp();
  if (!app) return nullptr;
  // On connect hsz1 is the topic and hsz2 the service. DDE string handles ignore case, so the
  // client's "system" matches "System".
  if (type == XTYP_CONNECT)
    return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, app->ddeTopic) == 0 &&
                                              DdeCmpStringHandles(hsz2, app->ddeService) == 0
                                          ? 1
                                          : 0);
  if (type == XTYP_EXECUTE) {
    char buffer[kExecuteBuffer];
    // With 20 bytes copied the zero goes to index 20; with a full 4096 it replaces the byte at
    // 4095.
    const DWORD got = DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), kExecuteBuffer, 0);
    // A command without a zero in the buffer is cut before its last byte.
    buffer[got < kExecuteBuffer ? got : kExecuteBuffer - 1] = '\0';
    app->onDdeExecute(buffer);
  }
  return nullptr;
}

void TMainApp::onDdeExecute(const char* command) {
  enum { kOpen, kPrint, kPrintTo } kind;
  // A null command becomes empty text, which matches none of the prefixes.
  const std::string text = command ? command : "";
  size_t start;
  if (text.compare(0, 7, "[open(\"") == 0) {
    kind = kOpen, start = 7;
  } else if (text.compare(0, 8, "[print(\"") == 0) {
    kind = kPrint, start = 8;
  } else if (text.compare(0, 10, "[printto(\"") == 0) {
    kind = kPrintTo, start = 10;
  } else {
    return;
  }
  std::string path;
  size_t rest;
  if (!quoted(text, start, &path, &rest)) return;
  if (kind == kPrintTo) {
    // Three more arguments, each after the separator '","': printer, driver and port.
    std::string argument;
    // In each round rest is on the closing quote of the argument before, where the three-character
    // separator begins. A missing argument drops the whole command.
    for (int i = 0; i < 3; i++) {
      if (text.compare(rest, 3, "\",\"") != 0 || !quoted(text, rest + 3, &argument, &rest)) return;
    }
  }
  if (kind != kOpen) return;  // printing from the shell is accepted and ignored

  CWnd* main = GetMainWnd();
  if (!main || !main->m_hWnd) return;
  ::ShowWindow(main->m_hWnd, ::IsIconic(main->m_hWnd) ? SW_RESTORE : SW_SHOW);
  auto* frame = dynamic_cast<CFrameWnd*>(main);
  CView* view = frame ? frame->GetActiveView() : nullptr;
  // Without a view window nobody would free the BSTR, so the path is dropped before one is
  // allocated.
  if (!view || !view->m_hWnd) return;
  ::SendMessage(view->m_hWnd, WM_OPEN_DOCUMENT_PATH, 0, reinterpret_cast<LPARAM>(CString(path.c_str()).AllocSysString()));
  // Under user control the program stays open after COM clients have released their objects.
  if (!AfxOleGetUserCtrl()) AfxOleSetUserCtrl(TRUE);
  m_nCmdShow = -1;
}

void TMainApp::handOffDocument(const TMainCommandLineInfo& info) {
  if (info.m_strFileName.IsEmpty()) return;
  std::string path = static_cast<LPCSTR>(info.m_strFileName);
  // The running instance may have another working directory, so the path is completed here: a.txt
  // in /home/u becomes /home/u/a.txt.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    path = std::string(cwd) + "/" + path;
  }
  // The command has no escape for a quote: such a path would end the argument early.
  if (path.find('"') != std::string::npos) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "The document %1 is not opened: its path holds a double quote.",
             path.c_str());
    return;
  }
  DWORD instance = 0;
  if (DdeInitialize(&instance, handOffCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return;
  HSZ service = DdeCreateStringHandle(instance, "Tomelo", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(instance, "system", CP_WINANSI);
  if (HCONV conv = DdeConnect(instance, service, topic, nullptr)) {
    std::string command = "[open(\"" + path + "\")]";
    DWORD result = 0;
    // The size includes the terminating zero. The call waits up to 5000 milliseconds for the
    // server.
    DdeClientTransaction(reinterpret_cast<LPBYTE>(command.data()), static_cast<DWORD>(command.size() + 1), conv,
                         nullptr, 0, XTYP_EXECUTE, kHandOffTimeout, &result);
    DdeDisconnect(conv);
  }
  DdeFreeStringHandle(instance, service);
  DdeFreeStringHandle(instance, topic);
  DdeUninitialize(instance);
}
