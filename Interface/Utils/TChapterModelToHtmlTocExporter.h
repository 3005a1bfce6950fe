// TChapterModelToHtmlTocExporter: the page of a chapter's table of contents, with its script, images and logo, written to a temporary folder of its own.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Mfc/CString.h"

class TBookModel;
class TPageModel;
class TExportBuffer;
class TStringArray;

// What the contents page needs of a book's branding: the logo of slot 1, a resource of a module or an image
// at an address.
class TLGUI_API TTocBranding {
 public:
  virtual ~TTocBranding() = default;
  virtual bool IsExportingLogo(int slot) = 0;
  virtual bool IsResImageSource(int slot) = 0;
  virtual bool GetResImageSourceSpecs(int slot, CString& name, CString& module, long& type, CString& mime) = 0;
  virtual bool GetFileImageSourceSpecs(int slot, CString& path) = 0;

  // The branding of a book, null for none; the default factory answers that there is no logo.
  using Factory = TTocBranding* (*)(TBookModel* book);
  static void setFactory(Factory factory);
  static TTocBranding* create(TBookModel* book);
};

class TLGUI_API TChapterModelToHtmlTocExporter {
 public:
  TChapterModelToHtmlTocExporter() = default;
  // Deletes the folder with everything in it.
  ~TChapterModelToHtmlTocExporter();
  TChapterModelToHtmlTocExporter(const TChapterModelToHtmlTocExporter&) = delete;
  TChapterModelToHtmlTocExporter& operator=(const TChapterModelToHtmlTocExporter&) = delete;

  // Writes the page of a chapter and its companions; false (path empty) when the item is not a chapter.
  bool exportChapter(TPageModel* chapter, CString& path);
  const CString& getFolder() const { return m_strFolder; }

  // Backslashes, double and single quotes escaped for a script's string; "<" written "\x3C" so that no text
  // closes the script it sits in.
  static CString escapeForScript(const CString& text);
  static CString escapeForHtml(const CString& text);
  // The temporary folder plus the first free number, with a separator at the end.
  static CString makeFolder();

 private:
  struct Context {
    int number;
    int index;
    CString parentName;
    TExportBuffer* buffer;
    TStringArray* names;
  };
  // The last running number given inside the item.
  int walk(TPageModel* item, Context& context);
  CString writeLogo(TPageModel* chapter);
  CString writeResourceLogo(TTocBranding& branding);
  CString writeFileLogo(TTocBranding& branding);
  void writeCompanions();

  CString m_strFolder;
};
