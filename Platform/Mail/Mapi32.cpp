// MAPI32.DLL: Simple MAPI over xdg-email, which opens the user's mail program on a new message with its recipients and files.
//
// The user's mail program stands in for the system's mail dialog: sending a message opens it
// on a new message that the user sends (or drops) there, so MAPI_DIALOG changes nothing.
// xdg-email is started with an argument vector, never through a shell; every text goes as the
// value of an option, so no recipient, subject or file name can become an option of its own.
// Without xdg-email on PATH there is no mail program: DllMain refuses the load, and the
// program sees MAPI as not installed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Mail/Mapi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Programs.h"

#define MAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string findMailProgram() { return tomelo::win32::FindProgram("xdg-email"); }

// The address of a recipient as xdg-email takes it: the address without its "SMTP:" type, or
// else the name, which the user's mail program resolves.
std::string recipientText(const MapiRecipDesc& r) {
  std::string address = r.lpszAddress ? r.lpszAddress : "";
  if (address.compare(0, 5, "SMTP:") == 0 || address.compare(0, 5, "smtp:") == 0) address.erase(0, 5);
  if (!address.empty()) return address;
  return r.lpszName ? r.lpszName : "";
}

bool readableFile(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

// The arguments after the program's name; a MAPI code when the message cannot be given.
ULONG buildArguments(const MapiMessage& m, std::vector<std::string>& args) {
  args = {"--utf8"};
  for (ULONG i = 0; i < m.nRecipCount; ++i) {
    const MapiRecipDesc& r = m.lpRecips[i];
    const char* option = r.ulRecipClass == MAPI_TO ? "--to" : r.ulRecipClass == MAPI_CC ? "--cc"
                         : r.ulRecipClass == MAPI_BCC ? "--bcc" : nullptr;
    if (r.ulRecipClass == MAPI_ORIG) continue;
    if (!option) return MAPI_E_BAD_RECIPTYPE;
    std::string text = recipientText(r);
    if (text.empty()) return MAPI_E_INVALID_RECIPS;
    args.insert(args.end(), {option, text});
  }
  // xdg-email takes an empty value for a syntax error: empty texts are left out.
  if (m.lpszSubject && *m.lpszSubject) args.insert(args.end(), {"--subject", m.lpszSubject});
  if (m.lpszNoteText && *m.lpszNoteText) args.insert(args.end(), {"--body", m.lpszNoteText});
  for (ULONG i = 0; i < m.nFileCount; ++i) {
    const MapiFileDesc& f = m.lpFiles[i];
    if (!readableFile(f.lpszPathName)) return MAPI_E_ATTACHMENT_NOT_FOUND;
    args.insert(args.end(), {"--attach", f.lpszPathName});
  }
  return SUCCESS_SUCCESS;
}

// Keeps this module loaded to the end of the process, whatever FreeLibrary is called.
void pinModule() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&pinModule), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Runs the mail program until it has opened the new message. Some programs keep xdg-email
// waiting until the mail client itself ends; after a few seconds without an answer the message
// counts as handed over, and the program is left to end on its own.
ULONG runMailProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  // The mail client may outlive the program: it gets none of the program's standard streams.
  tomelo::win32::ProgramStreams streams;
  streams.detached = true;
  const pid_t pid = tomelo::win32::StartProgram(all, streams);
  if (pid < 0) return MAPI_E_FAILURE;
  constexpr int kPolls = 100;  // of 50 ms each
  for (int i = 0; i < kPolls; ++i) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
    if (done < 0 && errno != EINTR) return MAPI_E_FAILURE;
    usleep(50 * 1000);
  }
  pinModule();  // the thread below runs code of this module: it must never be unloaded
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return SUCCESS_SUCCESS;
}

struct Sessions {
  std::mutex lock;
  std::set<LHANDLE> open;
  LHANDLE next = 1;
};

Sessions& sessions() {
  static Sessions* s = new Sessions;  // never destroyed: callers may log off during exit
  return *s;
}

bool isOpen(LHANDLE session) {
  std::lock_guard<std::mutex> guard(sessions().lock);
  return sessions().open.count(session) != 0;
}

}  // namespace

MAPI_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason != DLL_PROCESS_ATTACH || !findMailProgram().empty();
}

MAPI_EXPORT ULONG MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE session) {
  if (!session) return MAPI_E_FAILURE;
  std::lock_guard<std::mutex> guard(sessions().lock);
  *session = sessions().next++;
  sessions().open.insert(*session);
  return SUCCESS_SUCCESS;
}

// A session of 0 logs on for the one message, as Simple MAPI allows.
MAPI_EXPORT ULONG MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage message, FLAGS, ULONG) {
  if (session != 0 && !isOpen(session)) return MAPI_E_INVALID_SESSION;
  if (!message) return MAPI_E_INVALID_MESSAGE;
  if (message->nRecipCount && !message->lpRecips) return MAPI_E_INVALID_RECIPS;
  if (message->nFileCount && !message->lpFiles) return MAPI_E_ATTACHMENT_NOT_FOUND;
  std::vector<std::string> args;
  if (ULONG rc = buildArguments(*message, args)) return rc;
  std::string program = findMailProgram();
  return program.empty() ? MAPI_E_FAILURE : runMailProgram(program, args);
}

MAPI_EXPORT ULONG MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
  std::lock_guard<std::mutex> guard(sessions().lock);
  return sessions().open.erase(session) ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}
