// TTomeloKeyController: the three accelerator tables copied lazily from the resource chain and matched against key messages.
#include "Os/Utils/TTomeloKeyController.h"

#include <vector>

namespace {

// Tells whether a key message belongs to one of three accelerator tables. The tables are shared by
// all controllers and copied at the first test that finds them; destroying any controller empties
// them, and the next test loads them again.
constexpr UINT kProhibited = 165, kEdition = 138, kTableOfContents = 139;

struct Table {
  UINT id;
  bool loaded = false;
  std::vector<ACCEL> entries;
};

Table& table(UINT id) {
  static Table prohibited{kProhibited, false, {}}, edition{kEdition, false, {}}, toc{kTableOfContents, false, {}};
  return id == kProhibited ? prohibited : id == kEdition ? edition : toc;
}

HACCEL& tocHandle() {
  static HACCEL handle = nullptr;
  return handle;
}

void loadTables() {
  if (!AfxGetApp()) return;
  for (UINT id : {kProhibited, kEdition, kTableOfContents}) {
    Table& t = table(id);
    if (t.loaded) continue;
    LPCSTR name = MAKEINTRESOURCE(id);
    HACCEL accel = ::LoadAccelerators(AfxFindResourceHandle(name, RT_ACCELERATOR), name);
    if (!accel) continue;  // tried again at the next test
    if (id == kTableOfContents) tocHandle() = accel;
    // The call without a buffer only counts the entries; the second one copies them.
    const int count = ::CopyAcceleratorTable(accel, nullptr, 0);
    if (count > 0) {
      t.entries.resize(size_t(count));
      ::CopyAcceleratorTable(accel, t.entries.data(), count);
    }
    t.loaded = true;
  }
}

// A pressed key sets the top bit, giving 32768 or more; the toggle bit alone gives 1 and does not
// count.
bool isDown(int key) { return static_cast<unsigned short>(::GetKeyState(key)) >= 256; }

int matches(UINT id, const MSG* msg) {
  loadTables();
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
  const bool alt = isDown(VK_MENU), control = isDown(VK_CONTROL), shift = isDown(VK_SHIFT);
  for (const ACCEL& e : table(id).entries) {
    if (e.key != msg->wParam) continue;
    // Modifiers must agree exactly: an entry for Ctrl+C does not match while Shift is down too.
    if (((e.fVirt & FALT) != 0) == alt && ((e.fVirt & FCONTROL) != 0) == control && ((e.fVirt & FSHIFT) != 0) == shift)
      return TRUE;
  }
  return FALSE;
}

}  // namespace

TTomeloKeyController::~TTomeloKeyController() {
  for (UINT id : {kProhibited, kEdition, kTableOfContents}) {
    table(id).entries.clear();
    table(id).loaded = false;
  }
}

int TTomeloKeyController::IsProhibitedAccel(const MSG* msg) { return matches(kProhibited, msg); }
int TTomeloKeyController::IsEditionKey(const MSG* msg) { return matches(kEdition, msg); }
int TTomeloKeyController::IsTOCKey(const MSG* msg) { return matches(kTableOfContents, msg); }

// Loads nothing itself, so it answers 0 until one of the tests above has obtained the handle.
int TTomeloKeyController::TranslateTOCAccelerator(HWND wnd, MSG* msg) {
  return tocHandle() ? ::TranslateAccelerator(wnd, tocHandle(), msg) : 0;
}
