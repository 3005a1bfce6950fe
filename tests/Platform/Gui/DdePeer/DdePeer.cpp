// A second process for the DDE tests: finds a window of another process or sends it an execute command.
//   dde_peer find CLASS     minimises and restores the window; exit 0 when both reached it, 2 when none
//   dde_peer exec SERVICE TOPIC TEXT   exit 0 when the server acknowledged, 3 when refused
#include <cstdio>
#include <cstring>

#include "Platform/Gui/Dde.h"

namespace {
HDDEDATA CALLBACK clientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "find") == 0) {
    HWND w = FindWindow(argv[2], nullptr);
    if (!w) return 2;
    if (!IsWindow(w)) return 4;
    ShowWindow(w, SW_MINIMIZE);
    if (!IsIconic(w)) return 4;
    ShowWindow(w, SW_RESTORE);
    return IsIconic(w) ? 5 : 0;
  }
  if (argc == 5 && strcmp(argv[1], "exec") == 0) {
    DWORD inst = 0;
    if (DdeInitialize(&inst, clientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 6;
    HSZ service = DdeCreateStringHandle(inst, argv[2], CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(inst, argv[3], CP_WINANSI);
    HCONV conv = DdeConnect(inst, service, topic, nullptr);
    int code = 3;
    if (conv) {
      DWORD result = 0;
      code = DdeClientTransaction(reinterpret_cast<LPBYTE>(argv[4]), strlen(argv[4]) + 1, conv, nullptr, 0,
                                  XTYP_EXECUTE, 5000, &result)
                 ? 0
                 : 7;
      DdeDisconnect(conv);
    }
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);
    return code;
  }
  fprintf(stderr, "usage: dde_peer find CLASS | exec SERVICE TOPIC TEXT\n");
  return 1;
}
