// TGlobals: the default preferences written when missing, and the user's default folders.
#include "Main/TGlobals.h"

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Win32/ShellFolders.h"

namespace {

void defaultString(LPCSTR section, LPCSTR name, LPCSTR value) {
  TPreferences prefs(section);
  CString present;
  if (prefs.GetString(name, present) != 0) prefs.SetString(name, CString(value));
}

void defaultInt(LPCSTR section, LPCSTR name, int value) {
  TPreferences prefs(section);
  int present;
  if (prefs.GetInt(name, present) != 0) prefs.SetInt(name, value);
}

// The folder of the word index: the older "location" when "AbsolutePath" is missing, else the
// user's application data; an empty one becomes the "Index" sub-folder of the program's data.
void defaultIndexFolder() {
  TPreferences indexer("Indexer");
  CString path;
  if (indexer.GetString("AbsolutePath", path) != 0) {
    if (indexer.GetString("location", path) != 0) {
      path = TAppInfo().GetOSUserAppDataPath();
      TPath::AddPath(path, "Index");
    }
    indexer.SetString("AbsolutePath", path);
  }
  if (!path.IsEmpty()) return;
  // Nothing per-user is written beside the program: its "Index" folder lives in the user's data.
  char data[MAX_PATH] = "";
  path = SHGetSpecialFolderPathA(nullptr, data, CSIDL_APPDATA, FALSE) ? CString(data) + "/Tomelo"
                                                                      : TSystemInfo::GetTempPathA();
  TPath::RemoveBackslash(path);
  indexer.SetString("AbsolutePath", path + "/Index/");
}

}  // namespace

void TGlobals::initDefaultPreferences() {
  const char display[] = "Interface\\Display";
  defaultString(display, "MultiFrame", "false");
  defaultInt(display, "GDI Minimum", 14);
  defaultString(display, "default", "Tomelo.Pagelet.WebBrowser.1");
  defaultString(display, "webbrowser", "Tomelo.Pagelet.WebBrowser.1");
  defaultString(display, "index", "Tomelo.Pagelet.Index.1");
  defaultString(display, "thesaurus", "Tomelo.Pagelet.Thesaurus.1");
  defaultString(display, "chapter", "Tomelo.Pagelet.Chapter.1");
  defaultString(display, "property", "Tomelo.Pagelet.Property.1");
  TLanguage::InitPreference();
  defaultIndexFolder();
  defaultString("Indexer", "dbName", "NetworkFileIndex");
  defaultInt("Indexer", "AutomaticIndexation", 1);
  defaultInt("Stretcher", "Book", 0);
  defaultInt("Stretcher", "BookStand", 0);
}

void TGlobals::initDefaultFolders() {
  TAppInfo info;
  for (const CString& folder : {info.GetDefaultExportPath(), info.GetDefaultImportPath(), info.GetDefaultPhotoPath(),
                                info.GetDefaultNewDocumentPath()})
    if (!folder.IsEmpty()) TPath::CreateDirectoryA(folder);
}
