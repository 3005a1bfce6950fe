// The shell "New" helper: the templates, application names and icons of file extensions, and the default handler of an extension swapped to the pad and back.
#pragma once
#include "Collections/TLockedMap.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

// The "New" template of one extension, its application's display name and large icon.
class CShellNewItem {
 public:
  CShellNewItem() = default;
  CShellNewItem(const CShellNewItem&) = delete;
  CShellNewItem& operator=(const CShellNewItem&) = delete;
  virtual ~CShellNewItem();

  // The template file's full path: the file name when it is one, else under the user's Templates folder;
  // null (message 1057 reported) while that folder cannot be read.
  LPCSTR GetFullFileName();

  CString m_szProgID;
  CString m_szDisplayName;
  CString m_szExtension;  // with its leading dot
  HICON m_hIcon = nullptr;  // owned
  bool m_bNullFile = false;
  CString m_szOther;      // always empty
  CString m_szFileName;   // the "FileName" value of the ShellNew key
  CString m_szFullFileName;
  CString m_szData;       // always empty: a "Data" value is not kept

  // The Templates folder, read once it can be; tests forget it.
  static void ForgetTemplatesFolder();
};

// Every helper works on the program-wide tables that TLCommon makes at its start and releases at its stop.
class TExtensionToShellNewHelper {
 public:
  enum { kTakeOver = 0, kGiveBack = 1 };

  TExtensionToShellNewHelper() = default;
  virtual ~TExtensionToShellNewHelper() = default;

  // Mode 0 swaps the extension's default handler (HKLM\SOFTWARE\Classes) to the pad type, the old one kept as
  // "Tomelo Swap"; mode 1 restores it and takes the entry at `position` (the first when none) off the swapped
  // list. False, traced, when the registry refuses; false without a trace when the pad is in place already.
  virtual bool SwapDefaultHandler(int mode, const CString& extension, POSITION position);
  // The item of the extension in any case, the extension examined first when the scan has not run.
  virtual CShellNewItem* GetItemForExtension(const CString& extension);
  // Over all items (after the full scan); the caller deletes the iterator. Null before TLCommon starts.
  virtual TPtrIterator* GetItems();
  // The full scan, traced with the number of items; false when TLCommon has not started.
  virtual bool init();

  // The same slot under the name the library's start and stop use.
  bool SwapDefaultClass(int mode, const CString& extension, POSITION position) {
    return SwapDefaultHandler(mode, extension, position);
  }

  // The extensions the browser shows in place and those of the types the program's filters convert.
  void ScanExtensions();
  // Examines one extension, once per process: a swap left by an earlier run is undone, an item entered.
  bool FillMapExtToShellNew(const CString& extension);

  static TStringToPtrHashTable* s_pMapExtToShellNew;
  static CMapStringToString* s_pExaminedExtensions;
  static CStringList* s_pTakenOverExtensions;
  static bool s_bScanned;

  static const char kProgramClass[];  // "TomeloPad.Document"
  static const char kSwapValue[];     // "Tomelo Swap"

 protected:
  CShellNewItem* ReadShellNewKey(HKEY key, const CString& progId, const CString& extension);
  CShellNewItem* GetAppDataFromShellNew(const CString& progId, const CString& extension);
  bool GetTemplateDataFromShellNew(HKEY parent, CShellNewItem* item);
  bool GetAppIcon(const CString& progId, CString& file, int& index);
};
