// The gallery's script pieces over a library made or opened in the home, with the program's servers registered.
#include "tests/Gallery/ScriptPieces.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"

namespace {

// Cuts the program's path before its last slash, so /opt/t/gallery gives /opt/t.
std::string programFolder() {
  char path[4096] = {};
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.rfind('/'));
}

// An unregistered ProgID and a failed creation both give an empty pointer, which is what the
// callers test.
CComPtr<IScriptEngine> newEngine() {
  CComPtr<IScriptEngine> engine;
  CLSID clsid{};
  if (CLSIDFromProgID(u"Tomelo.Script.Engine", &clsid) != S_OK) return engine;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                   IID_IScriptEngine, reinterpret_cast<void**>(&engine));
  return engine;
}

}  // namespace

// Starts the layers from the bottom up: engine, data, COM, servers, database, context and first
// shelf. The caller must ask ok(), because a database that does not open is reported only there.
GalleryLibrary::GalleryLibrary() {
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  CoInitialize(nullptr);
  if (CWinApp* app = AfxGetApp()) app->SetRegistryKey("Tomelo");
  if (!AfxGetModuleState()->m_pOccManager) AfxEnableControlContainer();  // the progress pane is a control
  // The progress pane too, whose window a script's imports show.
  for (const char* server : {"TLScript.so", "TLControl.so", "TLNet.so", "ProgressPane.so"})
    tomelo::com::registerServerModule(programFolder() + "/" + server, true);
  // Success is a range, not one value: results up to E_INIT_DB_OPENED pass, so the order of the
  // enumeration matters here.
  ok_ = TGlobalsDB::initDB() <= E_INIT_DB_OPENED;
  if (!ok_) return;
  TContextModel::initGlobalContext();
  ensureShelf();
}

// Undoes the constructor in reverse. The context and the database are closed only if they were
// opened, while COM and the three starts are undone in either case.
GalleryLibrary::~GalleryLibrary() {
  if (ok_) {
    TContextModel::exitGlobalContext();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }
  CoUninitialize();
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
}

// One bookcase with one shelf when the library has none.
void GalleryLibrary::ensureShelf() {
  // Covers everything below; the early returns leave without a commit, and only a shelf and a case
  // that are both made and linked reach it.
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  TModelPtr<TGenericContainerModel> library;
  // The cast gives null for a model that is no container, which the test below catches as it does
  // a missing one.
  library.Attach(dynamic_cast<TGenericContainerModel*>(
      TMetaManager::createModelInstance(CString(T_MEDIA_LIBRARY_MODEL_NAME), false)));
  // A library that has a case already stays as it is, so opening it again adds nothing.
  if (!library || library->getContainerCount() > 0) return;
  TModelPtr<TGenericContainerModel> bookCase, shelf;
  bookCase.Attach(dynamic_cast<TGenericContainerModel*>(
      TMetaManager::createModelInstance(CString(T_MEDIA_CASE_MODEL_NAME), true)));
  shelf.Attach(dynamic_cast<TGenericContainerModel*>(
      TMetaManager::createModelInstance(CString(T_MEDIA_SHELF_MODEL_NAME), true)));
  if (!bookCase || !shelf) return;
  TModelPtr<TGenericContainerModel> previous;
  // The shelf goes into the case first, so the case is complete when it enters the library.
  previous.Attach(bookCase->addContainer(shelf, 0));
  previous.Attach(library->addContainer(bookCase, 0));
  level.commit();
}

// The file is read before the library is opened, so a missing or unreadable one gives 2 without
// touching the home. A library that does not open, a missing engine and a result other than S_OK
// give 1.
int scriptPiece(const std::vector<std::string>& args, bool dump) {
  if (args.size() < 2) return 2;
  std::ifstream in(args[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", args[1].c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  GalleryLibrary library;
  if (!library.ok()) return 1;
  CComPtr<IScriptEngine> engine = newEngine();
  // Stands when no engine could be made; the dump then prints 0x80004005.
  HRESULT hr = E_FAIL;
  if (engine) {
    CComBSTR script(tomelo::com::toUtf16(text.str()).c_str());
    hr = engine->Execute(script);
  }
  // Released before the boxes are listed, so one shown while the engine goes away is listed too.
  engine.Release();
  if (dump) {
    for (const tomelo::headless::ModalRecord& r : tomelo::headless::Recorded())
      if (r.kind == "MessageBox") std::printf("box\t%s\t%s\t0x%X\n", r.caption.c_str(), r.text.c_str(), r.style);
    std::printf("result 0x%08X\n", unsigned(hr));
  }
  return hr == S_OK ? 0 : 1;
}

// Gives 1 when the library, the engine or the console window is missing; otherwise 0, however the
// console was closed.
int consolePiece(bool dump) {
  GalleryLibrary library;
  if (!library.ok()) return 1;
  CComPtr<IScriptEngine> engine = newEngine();
  HWND console = nullptr;
  if (!engine || engine->ShowConsole(&console) != S_OK || !console) return 1;
  if (dump) {
    dumpTree(console, 0);
  } else {
    MSG msg;
    // The console may hide instead of being destroyed when it is closed, so the loop watches its
    // visibility.
    while (::IsWindowVisible(console) && ::GetMessage(&msg, nullptr, 0, 0)) {
      // Handles dialog keys such as Tab; a message it takes must not be dispatched again.
      if (::IsDialogMessage(console, &msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  // The console goes before the library and the engine's module.
  ::DestroyWindow(console);
  return 0;
}
