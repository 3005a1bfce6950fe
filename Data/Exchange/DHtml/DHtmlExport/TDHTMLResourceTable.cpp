// TDHTMLResourceTable: names of the Web book's files, one name per source, one local file per name.
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"

#include <algorithm>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TRandomString.h"
#include "Platform/Mfc/Collections.h"
#include "Platform/Win32/Files.h"

namespace {

// Keeps the files of the book in a list that only grows, with hash indexes from source, local file
// and name, whose keys are folded here for ASCII letters only. addFile appends an entry at a fixed
// slot and removeEntry merely marks it as not held, so slots in the indexes stay valid but must be
// checked against held. Callers see an index instead, the rank among held entries, and the Fenwick
// tree converts between the two. newName only proposes a name; it counts as taken once addFile has
// recorded it.
std::string folded(const CString& text) {
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

// The lowest set bit, which is the number of slots a tree node covers: 12 gives 4.
int lowBit(int position) { return position & -position; }

// Adds up the nodes that together cover positions 1 to position: for 6 these are nodes 6 and 4.
int prefixSum(const std::vector<int>& tree, int position) {
  int sum = 0;
  for (; position > 0; position -= lowBit(position)) sum += tree[size_t(position)];
  return sum;
}

}  // namespace

// The tree starts with an unused node 0, because its positions count from 1: slot n is at position
// n + 1.
TDHTMLResourceTable::TDHTMLResourceTable(TDHTMLExportManager* owner) : manager(owner), heldTree(1, 0) {}

TDHTMLResourceTable::~TDHTMLResourceTable() = default;

CString TDHTMLResourceTable::folderPrefix() { return tlshare::exchangeText(IDS_DHTML_FOLDER) + "/"; }

// Entries that are no longer held are passed over. When two held entries differ in name, name is
// left untouched.
bool TDHTMLResourceTable::lookupName(const CString& source, const CString& mimeType, const CString& suffix,
                                     CString& name) {
  CString found;
  if (auto slots = bySource.find(folded(source)); slots != bySource.end())
    for (int slot : slots->second) {
      const Entry& entry = entries[size_t(slot)];
      if (!entry.held) continue;
      if (found.IsEmpty()) {
        found = entry.name;
      } else if (found.CompareNoCase(entry.name) != 0) {
        return false;
      }
    }
  if (found.IsEmpty()) newName(source, mimeType, suffix, found);
  name = found;
  return true;
}

void TDHTMLResourceTable::newName(const CString& key, const CString& mimeType, const CString& suffix, CString& name) {
  // The extension for each type is looked up once and kept, also when none was found.
  auto known = extensions.find(folded(mimeType));
  if (known == extensions.end()) {
    CString extension;
    if (!mimeType.IsEmpty() && TSystemMimeHelper().GetExtensionFromMimeType(mimeType, extension) != 0)
      extension.Empty();
    if (!extension.IsEmpty() && extension[0] != '.') extension = "." + extension;
    known = extensions.emplace(folded(mimeType), extension).first;
  }
  const CString& extension = known->second;
  TRandomString random(6, long(int32_t(HashKey<LPCSTR>(key))));
  const CString prefix = folderPrefix();
  for (;;) {
    random.next(drawSeed);
    CString candidate = prefix + random + suffix + extension;
    candidate.MakeLower();
    // The draw repeats until the name is free. The candidate is already in lower case, and hasName
    // folds its key too, so names that differ only in case collide.
    if (!hasName(candidate)) {
      name = candidate;
      return;
    }
  }
}

// A count can fall to zero without its key being erased, so finding the key is not enough.
bool TDHTMLResourceTable::hasName(const CString& name) {
  const auto found = nameCounts.find(folded(name));
  return found != nameCounts.end() && found->second > 0;
}

// Slots are appended in rising order, so the first one held is also the oldest.
int TDHTMLResourceTable::firstHeld(const Index& index, const CString& key) const {
  const auto slots = index.find(folded(key));
  if (slots == index.end()) return -1;
  for (int slot : slots->second)
    if (entries[size_t(slot)].held) return slot;
  return -1;
}

int TDHTMLResourceTable::findLocalFile(const CString& path) {
  CString slashes(path), backslashes(path);
  slashes.Replace('\\', '/');
  backslashes.Replace('/', '\\');
  const int first = firstHeld(byLocalFile, slashes), second = firstHeld(byLocalFile, backslashes);
  // Both spellings may have a match; the lower slot was added earlier.
  const int slot = first < 0 ? second : second < 0 ? first : std::min(first, second);
  return slot < 0 ? -1 : indexOfSlot(slot);
}

bool TDHTMLResourceTable::copyIntoWorkFolder(const CString& localFile, CString& copy) {
  const CString folder = manager ? manager->getWorkFolder() : CString();
  if (folder.IsEmpty()) return false;
  TPath::CreateRandomFilePath(folder, nullptr, copy);
  // TRUE makes CopyFile fail instead of overwriting an existing file.
  return CopyFile(localFile, copy, TRUE) != 0;
}

void TDHTMLResourceTable::addFile(const CString& localFile, const CString& name, const CString& source) {
  if (localFile.IsEmpty() || name.IsEmpty()) return;
  bool recorded = false;
  if (auto slots = byLocalFile.find(folded(localFile)); slots != byLocalFile.end())
    for (int slot : slots->second) {
      const Entry& entry = entries[size_t(slot)];
      if (!entry.held) continue;
      if (entry.name.CompareNoCase(name) == 0) return;
      recorded = true;
    }
  CString file(localFile);
  // A second name needs bytes of its own: the archive stores each local file once.
  if (recorded && !copyIntoWorkFolder(localFile, file)) return;
  const int slot = int(entries.size());
  // Without a source the local file stands in for it, so bySource has a key for every entry.
  entries.push_back(Entry{source.IsEmpty() ? localFile : source, file, name});
  bySource[folded(entries.back().source)].push_back(slot);
  byLocalFile[folded(file)].push_back(slot);
  ++nameCounts[folded(name)];
  // The new node covers the slots (position - lowBit, position]: itself and those before it.
  const int position = slot + 1;
  // Counts the new entry and the held ones before it in the node's range. Slot 5 is position 6
  // with low bit 2, so the node covers positions 5 and 6: 1 + prefixSum(5) - prefixSum(4).
  heldTree.push_back(1 + prefixSum(heldTree, position - 1) - prefixSum(heldTree, position - lowBit(position)));
  ++heldCount;
}

int TDHTMLResourceTable::getCount() { return heldCount; }

int TDHTMLResourceTable::slotOfIndex(int index) const {
  if (index < 0 || index >= heldCount) return -1;
  // The highest position whose prefix sum falls short of index + 1; the entry is at the next
  // position, which counted from 0 is this one.
  const int size = int(heldTree.size()) - 1;
  // Goes down by halving steps from the largest power of two within size. With four slots and slot
  // 1 removed, the nodes are 1, 1, 1, 3; index 1 seeks 2, skips node 4, takes node 2 and leaves 1,
  // skips node 3, and returns slot 2.
  int position = 0, remaining = index + 1, step = 1;
  while (step * 2 <= size) step *= 2;
  for (; step > 0; step /= 2)
    if (position + step <= size && heldTree[size_t(position + step)] < remaining) {
      position += step;
      remaining -= heldTree[size_t(position)];
    }
  return position;
}

// Position slot covers slots 0 to slot - 1, so the sum is the number of held entries before this
// one.
int TDHTMLResourceTable::indexOfSlot(int slot) const { return prefixSum(heldTree, slot); }

bool TDHTMLResourceTable::getEntry(int index, CString& localFile, CString& name) {
  const int slot = slotOfIndex(index);
  if (slot < 0) return false;
  localFile = entries[size_t(slot)].localFile;
  name = entries[size_t(slot)].name;
  return true;
}

bool TDHTMLResourceTable::getSource(int index, CString& source) {
  const int slot = slotOfIndex(index);
  if (slot < 0) return false;
  source = entries[size_t(slot)].source;
  return true;
}

// Every later entry moves down by one index, so a loop that removes while counting upwards would
// skip entries.
bool TDHTMLResourceTable::removeEntry(int index) {
  const int slot = slotOfIndex(index);
  if (slot < 0) return false;
  Entry& entry = entries[size_t(slot)];
  entry.held = false;
  --nameCounts[folded(entry.name)];
  --heldCount;
  // Visits each node whose range includes the slot: slot 2 is position 3, then 4, then 8, up to
  // the end of the tree.
  for (int position = slot + 1; position < int(heldTree.size()); position += lowBit(position)) --heldTree[size_t(position)];
  return true;
}
