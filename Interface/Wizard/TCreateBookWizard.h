// TCreateBookWizard: the entries of the book wizards that the main window's commands start, one driver a run.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Mfc/CString.h"

class CStringArray;
class TBookModel;
class TDragAndDropPageData;
class TPtrArray;

// The wizards themselves are not part of this library yet: each entry is recorded with its
// argument and answers what the installed answerer says (false without one), so that the
// windows that start them can be driven.
class TLGUI_API TCreateBookWizard {
 public:
  TCreateBookWizard();
  ~TCreateBookWizard();
  TCreateBookWizard(const TCreateBookWizard&) = delete;
  TCreateBookWizard& operator=(const TCreateBookWizard&) = delete;

  bool createBookFromScratch();
  int createBookFromOsFiles(CStringArray* paths);
  bool createBookFromOsDrop(HDROP drop);
  bool createBookFromSurfbookOsFolder(LPCSTR address);
  bool createBookFromPageFile(TDragAndDropPageData* pages, int copy);
  bool importBookFromOsFile(LPCSTR path);
  bool exportBookFromBook(TPtrArray* books);
  bool exportSendBookFromBook(TPtrArray* books);
  bool publishBookFromBook(TPtrArray* books);
  bool changeBookProperties(TBookModel* book);
  static bool ResolveLNK(CString& path);
  static bool ExpandDroppedDirLink(HDROP drop, HGLOBAL* expanded);

  // One entry as it was called: its name and its argument as text (paths, names of books
  // joined by "|", "null").
  struct Call {
    std::string entry;
    std::string argument;
  };
  using Answerer = std::function<bool(const Call&)>;
  static void setAnswerer(Answerer answerer);
  static const std::vector<Call>& calls();
  static void clearCalls();

 private:
  static bool record(const char* entry, std::string argument);
};
