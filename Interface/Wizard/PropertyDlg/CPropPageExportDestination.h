// CPropPageExportDestination: the file the export writes: a default path made from the books' names in the
// remembered export folder, the extension kept to the export's form, and the checks of a typed path.
#pragma once
#include "Interface/Wizard/CPropPageIndirect.h"

class TLGUI_API CPropPageExportDestination : public CPropPageIndirect {
  DECLARE_DYNAMIC(CPropPageExportDestination)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 137, IDC_PATH = 1069, IDC_BROWSE = 1070 };
  // The file-dialog filters of the two forms (description, "|", "*" and the extension, "|"), the dialog's title,
  // the questions of a missing folder and of an existing file, the summary line and the step.
  enum { IDS_FILTER_ARCHIVE = 77, IDS_FILTER_WEB_BOOK = 78, IDS_BROWSE_TITLE = 111, IDS_ASK_OVERWRITE = 112,
         IDS_ASK_MAKE_FOLDER = 118, IDS_SUMMARY = 49, IDS_STEP = 527 };
  // The boxes: no path, a path that cannot be, a relative path made absolute, a folder or no file name, the
  // desktop used instead, the extension corrected, a root without a drive.
  enum { IDM_EMPTY = 1033, IDM_BAD_PATH = 1087, IDM_MADE_ABSOLUTE = 1090, IDM_NO_FILE_NAME = 1084,
         IDM_ON_DESKTOP = 1114, IDM_EXTENSION_FIXED = 1117, IDM_NO_DRIVE = 1120 };

  explicit CPropPageExportDestination(CPropSheetTavu* sheet, UINT templateId = IDD);

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void ApplyDefaults() override;
  BOOL ValidateData() override;
  void StoreData() override;
  void AppendSummary(CString& summary) override;
  bool AppendStepLine(int& number, CString& list) override;
  void OnBrowse();

  // The remembered export folder joined with the books' default name and the form's extension, made unique.
  CString MakeDefaultPath();
  // Gives path the extension (compared without regard to case): "a.txt" becomes "a.abc", "a.abc.zip" "a.abc" and
  // "a.txt.zip" "a.txt.abc" for ".abc". True when the path changed.
  static bool FixExtension(CString& path, LPCSTR extension);
  // " (1)", " (2)" … before the extension until the path names nothing.
  static void MakeUnique(CString& path);
  // The extension of a filter text: what follows "|*" up to the next "|" (".abc" for "Files|*.abc|").
  static CString ExtensionOfFilter(const CString& filter);
  // The filter and the extension of a form; empty for a form the page does not know.
  static CString FilterOf(int format);
  static CString ExtensionOf(int format);

 private:
  CString editText();
  void showPath(const CString& path);
  // A refusal: the box, the edit focused on the path.
  BOOL refuse(int id, LPCSTR argument = nullptr);
};
