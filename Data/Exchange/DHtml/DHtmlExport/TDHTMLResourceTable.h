// TDHTMLResourceTable: every file of a Web book: where it came from, where its bytes lie and its name in the book.
#pragma once
#include "Platform/Mfc/CString.h"

class TDHTMLExportManager;
class TStringArray;

// Three parallel lists, one entry at the same index in each. Names are unique within the
// table; each local file stands under one name (a second name gets a copy of the bytes in
// the manager's work folder). Used from one thread, one export at a time.
class TDHTMLResourceTable {
 public:
  explicit TDHTMLResourceTable(TDHTMLExportManager* manager);
  ~TDHTMLResourceTable();
  TDHTMLResourceTable(const TDHTMLResourceTable&) = delete;
  TDHTMLResourceTable& operator=(const TDHTMLResourceTable&) = delete;

  // The one name of the source's entries, else a new name; false (and no name) when the
  // source stands under two names.
  bool lookupName(const CString& source, const CString& mimeType, const CString& suffix, CString& name);
  // A name no entry carries: the folder prefix, six of [a-z0-9_], the suffix and the type's
  // extension, in lower case. Adds nothing.
  void newName(const CString& key, const CString& mimeType, const CString& suffix, CString& name);
  // The Web book's folder and "/".
  static CString folderPrefix();

  // Nothing for an empty file or name, nor for a file already recorded under that name.
  void addFile(const CString& localFile, const CString& name, const CString& source);
  int getCount();
  bool getEntry(int index, CString& localFile, CString& name);
  bool getSource(int index, CString& source);
  bool removeEntry(int index);
  // The first entry whose local file is the path (either separator, any case).
  int findLocalFile(const CString& path);
  bool hasName(const CString& name);

 private:
  bool copyIntoWorkFolder(const CString& localFile, CString& copy);

  TDHTMLExportManager* manager;
  TStringArray* sources;
  TStringArray* localFiles;
  TStringArray* names;
};
