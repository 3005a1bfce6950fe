// TBookFinish: the end of a Web book's installation: its place, the reader-variables script, shortcuts and the book opened.
#pragma once
#include <string>

#include "Tools/readerhelpers/TReaderOptions.h"

// The "End of Extraction" dialog's state: both boxes checked at start, the edit field holding the
// proposed name; clicking the desktop box puts that name back. Escape and the close box do nothing.
struct TFinishDialog {
  bool desktopChecked = true;
  bool openChecked = true;
  std::string editText;
  bool editEnabled = true;
  void clickDesktop(const std::string& proposed) {
    desktopChecked = !desktopChecked;
    editEnabled = desktopChecked;
    editText = proposed;
  }
};

class TBookFinish {
 public:
  TBookFinish();
  TReaderOptions& options() { return values; }

  // The reader's branding: SKU and partner of the branding object of an installed program; false
  // without one. Tests put their own in.
  typedef bool (*BrandingReader)(std::string& sku, std::string& partner);
  static void setBrandingReader(BrandingReader reader);

  // Install folder joined with each relative path; a path with ".." or a leading "/" gives none.
  void makeDerivedPaths();
  void recordInstallDirectory() const;
  // The script at the reader-script path, made anew; values escaped for their string literals.
  void writeReaderScript() const;
  // The link to the start page in folder, named name (or fallback) plus " (n)" when taken; its path.
  std::string makeShortcut(const std::string& folder, const std::string& name, const char* fallback) const;
  // "Finish" in the dialog's state: the desktop shortcut and the opened book.
  void finish(const TFinishDialog& dialog);
  int run();

  const std::string& targetPath() const { return target; }
  const std::string& iconPath() const { return icon; }
  const std::string& scriptPath() const { return script; }

 private:
  TReaderOptions values;
  std::string icon, target, script;
};
