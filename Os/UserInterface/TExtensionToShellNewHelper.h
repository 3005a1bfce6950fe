// The shell "New" helper: the templates of file extensions, and the default class of an extension taken over and given back.
#pragma once
#include "Collections/TLockedMap.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/CString.h"

// The shell "New" template of one extension: how a new file of it is made, and its description.
class CShellNewItem {
 public:
  CShellNewItem() = default;
  CShellNewItem(const CShellNewItem&) = delete;
  CShellNewItem& operator=(const CShellNewItem&) = delete;
  virtual ~CShellNewItem() = default;

  CString m_szExtension;    // in lower case, with its point
  CString m_szClass;        // the class the extension belongs to
  CString m_szDescription;  // the class's name for people
  CString m_szKind;         // "NullFile", "FileName", "Data" or "Command"
  CString m_szValue;        // the template file, data or command of that kind
};

// Every helper works on the same program-wide tables, which TLCommon makes at its start and
// releases at its stop; helpers may be made and deleted at any time.
class TExtensionToShellNewHelper {
 public:
  enum { kTakeOver = 0, kGiveBack = 1 };

  TExtensionToShellNewHelper() = default;
  virtual ~TExtensionToShellNewHelper() = default;

  // Takes the extension's default class over for the program (the old one kept as its value
  // "Tomelo Swap", the extension appended to the taken-over list), or gives it back (the element
  // at `position` taken off that list). False, with a logged warning, when the registry refuses,
  // and without one when the class is the program's already.
  virtual bool SwapDefaultClass(int mode, const CString& extension, POSITION position);
  // The template of an extension (any case), or null.
  virtual CShellNewItem* GetItem(const CString& extension);
  // Over a copy of the items; the caller deletes it.
  virtual TPtrIterator* CreateItemIterator();
  // Examines the extensions the browser shows in place and those of the types the program's
  // filter converts, and logs how many templates are known; the program's start-up calls it once.
  // False when the program-wide tables do not exist (TLCommon not started).
  virtual bool init();

  // Examines each extension not examined yet: a "Tomelo Swap" left by an earlier run goes back
  // as its default class, and a usable template enters the map.
  void FillMapExtToShellNew(const CStringArray& extensions);

  // The program-wide tables: the extension's items (the map owns them), the examined extensions
  // and the taken-over ones in the order of taking over. Null before TLCommon starts.
  static TStringToPtrHashTable* s_pMapExtToShellNew;
  static CMapStringToString* s_pExaminedExtensions;
  static CStringList* s_pTakenOverExtensions;

  static const char kProgramClass[];  // "TomeloPad.Document"
  static const char kSwapValue[];     // "Tomelo Swap"

 private:
  void examine(const CString& extension);
};
