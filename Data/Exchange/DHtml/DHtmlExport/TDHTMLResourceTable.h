// TDHTMLResourceTable: every file of a Web book: where it came from, where its bytes lie and its name in the book.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Mfc/CString.h"

class TDHTMLExportManager;

// Entries in the order they were added, each a source, a local file and a name. Names are
// unique within the table; each local file stands under one name (a second name gets a copy
// of the bytes in the manager's work folder). Sources, names and local files are found by
// hash, without regard to ASCII case; a removed entry stays in place, out of the count, so
// that an index is a rank among the entries still held. Used from one thread, one export at
// a time.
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
  // Draws after the first from a fixed seed instead of the clock (0, the default: the clock), so
  // that a run can be repeated.
  void setDrawSeed(long seed) { drawSeed = seed; }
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
  struct Entry {
    CString source, localFile, name;
    bool held = true;
  };
  using Index = std::unordered_map<std::string, std::vector<int>>;

  bool copyIntoWorkFolder(const CString& localFile, CString& copy);
  // The slot of the index-th entry held, or -1.
  int slotOfIndex(int index) const;
  int indexOfSlot(int slot) const;
  // The first slot held among the key's slots, or -1.
  int firstHeld(const Index& index, const CString& key) const;

  TDHTMLExportManager* manager;
  long drawSeed = 0;
  std::vector<Entry> entries;
  // A Fenwick tree over the slots, 1 for an entry held: ranks and selections in log time.
  std::vector<int> heldTree;
  int heldCount = 0;
  Index bySource, byLocalFile;
  std::unordered_map<std::string, int> nameCounts;
  std::unordered_map<std::string, CString> extensions;
};
