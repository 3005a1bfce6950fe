// TBrowseDir: files and folders of the file system made into pages and chapters of a book.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

class TChapterModel;
class TPageModel;
class TProgressOutputCallbackData;
struct IChapterControler;

// A folder becomes a chapter of its name, its sub-folders sub-chapters (to the maximum depth), each
// file a page of its "file://" address; shortcuts give their target file or address. Every insertion
// goes through the chapter controller, so protected books and fixed pages are respected.
class TLGUI_API TBrowseDir {
 public:
  TBrowseDir();

  void SetCallback(TProgressOutputCallbackData* callback) { m_pCallback = callback; }
  // How many levels of folder chapters may be made; 0: no limit.
  void SetMaxDepth(int depth) { m_nMaxDepth = depth; }
  void Reset();

  // Imports the file or folder at path into target (a chapter, or a page before which the pages go);
  // makeFolderChapter makes a chapter for a folder itself; position: a 0-based place in the chapter,
  // -2 the end, -1 the current book's selection. S_OK; S_FALSE when the depth limit stopped the walk;
  // STG_E_FILENOTFOUND when the path or a folder's content cannot be listed; else the controller's
  // refusal.
  long Run(const char* path, TPageModel* target, int makeFolderChapter, long position);

 private:
  // The address of a file: "file://" and its path, a shortcut's target or an Internet shortcut's URL;
  // false when the file is to be skipped.
  static bool makeAddress(CString& path, bool isLink);
  static bool addressOfLink(CString& path);
  static bool addressOfInternetShortcut(CString& path);
  void reportProgress(const char* path);

  TProgressOutputCallbackData* m_pCallback = nullptr;
  int m_nMaxDepth = 0;
  int m_nDepth = 0;
  int m_nCount = 0;
  int m_nLast = 0;
  DWORD m_dwState = 0;
};
