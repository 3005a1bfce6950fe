// Persistent arrays, lists and maps: typespecs, growth, block bookkeeping, and maps read back in a second process and at another address.
#include <cstring>
#include <string>

#include "Engine/DbAlloc.h"
#include "Engine/DbRoot.h"
#include "Engine/Mfc/VLTArray.h"
#include "Engine/Mfc/VLTList.h"
#include "Engine/Mfc/VLTMap.h"
#include "Engine/Typespec.h"
#include "Engine/vltxn.h"
#include "Platform/Mfc/CFile.h"
#include "tests/Engine/Mfc/VltSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// The protected fields, read by the tests.
struct PeekPtrArray : CVLTPtrArray {
  // The number of elements the block has room for, while GetSize counts those in use.
  int max() const { return m_nMaxSize; }
};
struct PeekStringList : CVLTStringList {
  // Tells whether the list holds any node memory at all.
  bool has_blocks() const { return m_pBlocks != nullptr; }
};
struct PeekMap : CVLTMapStringToString {
  bool has_table() const { return m_pHashTable != nullptr; }
  bool has_blocks() const { return m_pBlocks != nullptr; }
};

// Transactions are not turned on here, so these tests change persistent collections directly.
// VltTransactions covers the other mode.
class VltCollections : public VltSession {};

// Allocates the object inside the database with the typespec registered for the type. T and type
// must name the same class; nothing here checks it.
template <class T>
T* new_in(VLDB* db, VLTType type)
{
  return new (db, AfxVLTTypespec(type)) T;
}

// Uses an existing root again, so a second call replaces its value. The tag stored beside the
// value must fit the object, since a raw value is taken as it is.
void set_root(VLDB* db, const char* name, void* value, VLTType type)
{
  _DB_root* root = db->find_root(name);
  if (!root) root = db->create_root(name);
  root->set_raw_value(value, vl2u(db->db_alloc->tag_of(AfxVLTTypespec(type))));
}

// Gives null for a missing root. The cast is unchecked, so T must be the class that was stored
// under the name.
template <class T>
T* root_value(VLDB* db, const char* name)
{
  _DB_root* root = db->find_root(name);
  return root ? static_cast<T*>(root->value()) : nullptr;
}

// Maps under the roots "texts" and "pointers" and the array "names" their pointer values designate.
constexpr int kKeys = 60;
// Keys lie seven apart: key_of(3) is "key21" and key_of(59) is "key413".
std::string key_of(int i) { return "key" + std::to_string(i * 7); }

void fill_maps(VLDB* db)
{
  auto* texts = new_in<CVLTMapStringToString>(db, VLTType::MapStringToString);
  auto* pointers = new_in<CVLTMapStringToPtr>(db, VLTType::MapStringToPtr);
  auto* names = new_in<CVLTStringArray>(db, VLTType::StringArray);
  for (int i = 0; i < kKeys; ++i) {
    texts->SetAt(key_of(i).c_str(), ("value " + std::to_string(i)).c_str());
    names->Add(key_of(i).c_str());
  }
  // A loop of its own, because Add may move the array to a larger block. Addresses of elements
  // taken before the last Add could point into the old one.
  for (int i = 0; i < kKeys; ++i) pointers->SetAt(key_of(i).c_str(), &names->ElementAt(i));
  texts->RemoveKey(key_of(3).c_str());  // a free list to relocate too
  set_root(db, "texts", texts, VLTType::MapStringToString);
  set_root(db, "pointers", pointers, VLTType::MapStringToPtr);
  set_root(db, "names", names, VLTType::StringArray);
}

// Every lookup of the maps and a walk over all associations, as one text of faults.
std::string check_maps(VLDB* db)
{
  // Faults are gathered as text, so one comparison with an empty string covers everything and a
  // failure names the keys. It expects exactly what fill_maps left, so extra keys must be removed
  // before the call.
  std::string faults;
  auto* texts = root_value<CVLTMapStringToString>(db, "texts");
  auto* pointers = root_value<CVLTMapStringToPtr>(db, "pointers");
  auto* names = root_value<CVLTStringArray>(db, "names");
  if (!texts || !pointers || !names) return "roots missing";
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = key_of(i);
    CString value;
    // Key 3 was removed by fill_maps, so for it alone the lookup has to fail.
    if (texts->Lookup(key.c_str(), value) != (i != 3)) faults += "lookup " + key + ";";
    if (i != 3 && value != CString(("value " + std::to_string(i)).c_str())) faults += "value " + key + ";";
    void* p = nullptr;
    // The stored pointer is compared with the element's present address, which holds after a move
    // only if the map's values were moved along with the array.
    if (!pointers->Lookup(key.c_str(), p) || p != &names->ElementAt(i)) faults += "pointer " + key + ";";
    if (names->GetAt(i) != CString(key.c_str())) faults += "name " + key + ";";
  }
  int walked = 0;
  // GetNextAssoc moves pos on and sets it to null after the last association, which ends the loop.
  for (POSITION pos = texts->GetStartPosition(); pos; ++walked) {
    CVLTString key, value;
    texts->GetNextAssoc(pos, key, value);
    // The key comes from the walk, so the index operator finds an existing entry. The text it
    // refers to must lie in the database and not on the heap.
    if (!db->in_database(static_cast<LPCSTR>(texts->operator[](key)))) faults += "text outside;";
  }
  // 60 keys less the removed one leave 59, both by walking and by the map's own count.
  if (walked != kKeys - 1 || texts->GetCount() != kKeys - 1) faults += "walk " + std::to_string(walked) + ";";
  return faults;
}

}  // namespace

TEST_F(VltCollections, TypespecsFollowTheStoredLayouts)
{
  struct Case {
    VLTType type;
    const char* name;
    unsigned size;
  } cases[] = {
      {VLTType::ByteArray, "CVLTByteArray", 32},           {VLTType::String, "CVLTString", 8},
      {VLTType::PtrArray, "CVLTPtrArray", 32},             {VLTType::PtrList, "CVLTPtrList", 56},
      {VLTType::PtrListNode, "CVLTPtrList::CNode", 24},    {VLTType::Plex, "CVLTPlex", 16},
      {VLTType::StringArray, "CVLTStringArray", 32},       {VLTType::MapWordToOb, "CVLTMapWordToOb", 48},
      {VLTType::MapWordToObAssoc, "CVLTMapWordToOb::CAssoc", 24},
      {VLTType::MapPtrToWordAssoc, "CVLTMapPtrToWord::CAssoc", 24},
      {VLTType::MapStringToPtr, "CVLTMapStringToPtr", 48},
      {VLTType::MapStringToStringAssoc, "CVLTMapStringToString::CAssoc", 32},
  };
  for (const Case& c : cases) {
    vl_typespec* ts = vl_typespec::get_typespec(c.name);
    ASSERT_TRUE(ts) << c.name;
    // Looking up by name and by enumerator must lead to the same object.
    EXPECT_EQ(ts, AfxVLTTypespec(c.type)) << c.name;
    EXPECT_EQ(ts->get_size(), c.size) << c.name;
  }
  auto* plain = static_cast<vl_basic_typespec*>(AfxVLTTypespec(VLTType::MapStringToStringAssoc));
  // The association is 32 bytes long and holds pointers at offsets 0, 16 and 24; the -1 ends the
  // list. Offset 8 is not listed, so what lies there is not treated as a pointer.
  const intptr_t want[] = {0, 16, 24, -1};
  EXPECT_TRUE(std::equal(want, want + 4, plain->table()));
  // Stopping takes the typespecs out of the registry, so the names are no longer found. They are
  // registered again at the end, as the session was started with them.
  VLMFC_stop();
  for (const Case& c : cases) EXPECT_FALSE(vl_typespec::get_typespec(c.name)) << c.name;
  VLMFC_start();
}

TEST_F(VltCollections, SerializeIsRefusedWithTheClassName)
{
  CFile file;  // never written: every collection refuses first
  CArchive ar(&file, CArchive::store);
  CVLTMapStringToString map;
  CVLTPtrArray array;
  EXPECT_EQ(report_of([&] { map.Serialize(ar); }),
            "vl_err_not_supported - Serialization for class CVLTMapStringToString not supported.");
  EXPECT_EQ(report_of([&] { array.Serialize(ar); }),
            "vl_err_not_supported - Serialization for class CVLTPtrArray not supported.");
  EXPECT_TRUE(array.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_STREQ(array.GetRuntimeClass()->m_lpszClassName, "CVLTPtrArray");
  // Ends the archive without flushing to the file, which was never opened.
  ar.Abort();
}

// An eighth of the size, kept between 4 and 1024.
TEST_F(VltCollections, ArraysGrowByTheirSteps)
{
  struct Case {
    int size;  // a block of exactly this many elements, then one Add
    // The step is size / 8 within its limits: 5 gives 0, raised to 4, so 9; 40 gives 5, so 45;
    // 20000 gives 2500, cut to 1024, so 21024. An empty array has no block to grow and gets room
    // for exactly one.
    int max;
  } cases[] = {{0, 1}, {1, 5}, {5, 9}, {40, 45}, {80, 90}, {8192, 9216}, {20000, 21024}};
  for (const Case& c : cases) {
    auto* array = new CVLTPtrArray;
    // Sizing an empty array makes a block that fits exactly, so the single Add below has to grow
    // it.
    if (c.size) array->SetSize(c.size);
    array->Add(array);
    EXPECT_EQ(static_cast<PeekPtrArray*>(array)->max(), c.max) << c.size;
    EXPECT_EQ(array->GetAt(c.size), array);
    delete array;  // through the engine's free
  }
  CVLTPtrArray a;
  // A step of 3 given here replaces the computed one. Removing an element lowers the size to 9 but
  // keeps the room for 10; going to 11 then grows by the step to 13.
  a.SetSize(10, 3);
  a.RemoveAt(9);
  EXPECT_EQ(static_cast<PeekPtrArray&>(a).max(), 10);
  a.SetSize(11);
  EXPECT_EQ(static_cast<PeekPtrArray&>(a).max(), 13);
  // The slot was given up by RemoveAt and taken again by SetSize, which hands it out as null.
  EXPECT_EQ(a.GetAt(9), nullptr);
  a.FreeExtra();
  EXPECT_EQ(static_cast<PeekPtrArray&>(a).max(), 11);
  // Puts in two copies, at 1 and 2, so the size goes from 11 to 13.
  a.InsertAt(1, &a, 2);
  EXPECT_EQ(a.GetSize(), 13);
  EXPECT_EQ(a.GetAt(2), &a);
  // Size 0 frees the block instead of keeping it for later.
  a.SetSize(0);
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST_F(VltCollections, StringArraysKeepTheirTexts)
{
  CVLTStringArray a;
  for (const char* t : {"one", "two", "three", "four"}) a.Add(t);
  // Removing, inserting and trimming all shift or move the elements; every text must stay with its
  // place. "two" goes, "zero" comes first.
  a.RemoveAt(1);
  a.InsertAt(0, "zero");
  a.FreeExtra();
  std::string seen;
  for (int i = 0; i < a.GetSize(); ++i) seen += std::string(a.GetAt(i)) + " ";
  EXPECT_EQ(seen, "zero one three four ");
  CStringArray plain;
  plain.Add("x");
  a.Append(plain);
  EXPECT_STREQ(a[4], "x");
  // The persistent array can stand in where a constant CStringArray is expected, with all five
  // elements.
  const CStringArray& view = a;
  EXPECT_EQ(view.GetSize(), 5);
}

TEST_F(VltCollections, ListsTakeNodesFromBlocks)
{
  // Blocks of two nodes, so four elements need more than one block.
  CVLTStringList list(2);
  list.AddTail("d");
  CStringList other;
  for (const char* t : {"a", "b", "c"}) other.AddTail(t);
  // Adding a whole list at the head keeps its order: a, b, c come before d and not reversed.
  list.AddHead(&other);
  std::string seen;
  for (POSITION p = list.GetHeadPosition(); p;) seen += std::string(list.GetNext(p));
  EXPECT_EQ(seen, "abcd");
  // Indexes on both sides of the valid range give null.
  EXPECT_EQ(list.FindIndex(-1), nullptr);
  EXPECT_EQ(list.FindIndex(list.GetCount()), nullptr);
  EXPECT_EQ(list.Find("c"), list.FindIndex(2));
  EXPECT_STREQ(list.RemoveTail(), "d");
  while (!list.IsEmpty()) list.RemoveAt(list.GetHeadPosition());
  // Removing the last node gives the blocks back, and the next AddTail allocates anew.
  EXPECT_FALSE(static_cast<PeekStringList&>(list).has_blocks());
  list.AddTail("again");
  EXPECT_TRUE(static_cast<PeekStringList&>(list).has_blocks());
  CVLTPtrList pointers;
  POSITION at = pointers.AddTail(&list);
  // A null pointer is an ordinary element, so a null head does not mean an empty list.
  pointers.InsertBefore(at, nullptr);
  EXPECT_EQ(pointers.GetHead(), nullptr);
  EXPECT_EQ(pointers.GetTail(), &list);
}

TEST_F(VltCollections, MapsAllocateOnFirstInsertAndFreeWhenEmpty)
{
  PeekMap map;
  CString value;
  // Looking up, removing and starting a walk on an empty map must not allocate the table.
  EXPECT_FALSE(map.Lookup("a", value));
  EXPECT_FALSE(map.RemoveKey("a"));
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  EXPECT_FALSE(map.has_table());
  map.SetAt("Key", "v");
  EXPECT_FALSE(map.Lookup("key", value));  // bytes compare exactly
  POSITION pos = map.GetStartPosition();
  CString k, v;
  // With one association the walk ends at once, and pos comes back as null.
  map.GetNextAssoc(pos, k, v);
  EXPECT_EQ(pos, nullptr);
  EXPECT_TRUE(k == "Key" && v == "v");
  EXPECT_TRUE(map.RemoveKey("Key"));
  EXPECT_FALSE(map.has_table() || map.has_blocks());
  map.SetAt("Key", "w");
  EXPECT_TRUE(map.Lookup("Key", value));
  EXPECT_EQ(map.GetHashTableSize(), 17u);
  // Bytes above 127 count as negative values.
  EXPECT_EQ(map.HashKey("\xe9"), UINT(-23));
  // Each step multiplies by 33 and adds the byte: 97 * 33 + 98 = 3299.
  EXPECT_EQ(map.HashKey("ab"), 97u * 33u + 98u);
  CVLTMapPtrToPtr pointers;
  // An absent key reads as null and is not an error.
  EXPECT_EQ(pointers.GetValueAt(&map), nullptr);
  pointers.SetAt(&map, &pointers);
  EXPECT_EQ(pointers.GetValueAt(&map), &pointers);
}

TEST_F(VltCollections, PersistentCollectionsKeepTheirBlocksInTheirDatabase)
{
  VLDB* db = VLDB::create(temp_path("blocks.db").c_str(), 0600, 1, 0);
  auto* names = new_in<CVLTStringArray>(db, VLTType::StringArray);
  names->Add("persistent");
  EXPECT_TRUE(db->in_database(names->GetData()));
  EXPECT_TRUE(db->in_database(static_cast<LPCSTR>(names->ElementAt(0))));
  {
    CVLTString copy = names->GetAt(0);  // a stack string gets a heap copy
    EXPECT_FALSE(vaultine::is_persistent(static_cast<LPCSTR>(copy)));
  }
  auto* list = new_in<CVLTStringList>(db, VLTType::StringList);
  // The list is still empty, so the expression picks the list object itself, and that must lie in
  // the database.
  EXPECT_TRUE(db->in_database(list->GetHeadPosition() ? nullptr : list));
  // A position is the address of its node, so this checks where the node was allocated.
  EXPECT_TRUE(db->in_database(list->AddTail("node")));
  // The objects live in the database's memory, so they are deleted before it is closed.
  delete list;
  delete names;
  db->close();
}

TEST_F(VltCollections, MapsReadInASecondProcess)
{
  const std::string path = temp_path("maps.db");
  VLDB* db = VLDB::create(path.c_str(), 0600, 1, 0);
  fill_maps(db);
  EXPECT_EQ(check_maps(db), "");
  // Nothing calls save, so the close has to write the maps out before the child opens the file.
  db->close();
  EXPECT_EQ(run_child_test("VltCollections.DISABLED_ChildReadsMaps", {"VLMFC_TEST_DB=" + path}), 0);
  db = VLDB::open(path.c_str(), 0, 0, 0);
  CString added;
  auto* texts = root_value<CVLTMapStringToString>(db, "texts");
  ASSERT_TRUE(texts);
  EXPECT_TRUE(texts->Lookup("from the child", added));
  EXPECT_EQ(added, CString("yes"));
  // The key added by the child has to go before check_maps, which expects exactly 59 associations.
  EXPECT_TRUE(texts->RemoveKey("from the child"));
  EXPECT_EQ(check_maps(db), "");
  db->close();
}

// Started by MapsReadInASecondProcess with the path in the environment. It checks the maps before
// changing them, because an additional key would spoil the count.
TEST_F(VltCollections, DISABLED_ChildReadsMaps)
{
  const char* path = std::getenv("VLMFC_TEST_DB");
  ASSERT_TRUE(path);
  VLDB* db = VLDB::open(path, 0, 0, 0);
  EXPECT_EQ(check_maps(db), "");
  root_value<CVLTMapStringToString>(db, "texts")->SetAt("from the child", "yes");
  // Adding, removing and adding again makes this process both free and reuse memory that the first
  // process laid out.
  root_value<CVLTMapStringToString>(db, "texts")->RemoveKey("from the child");
  root_value<CVLTMapStringToString>(db, "texts")->SetAt("from the child", "yes");
  root_value<CVLTMapStringToString>(db, "texts")->RemoveKey(key_of(kKeys - 1).c_str());
  // "key413" returns with the same text as before, so the parent's check finds no difference.
  root_value<CVLTMapStringToString>(db, "texts")->SetAt(key_of(kKeys - 1).c_str(), ("value " + std::to_string(kKeys - 1)).c_str());
  db->close();
}

// Another database takes the recorded place: every absolute pointer of the maps (buckets,
// chains, free list, blocks, texts, values) is moved with the database.
TEST_F(VltCollections, MapsKeepEveryLookupAtAnotherAddress)
{
  const std::string path = temp_path("moved.db");
  VLDB* db = VLDB::create(path.c_str(), 0600, 1, 0);
  char* recorded = db->as_start;
  fill_maps(db);
  // Closing frees the address range, so that the next database can take it.
  db->close();
  VLDB* squatter = VLDB::create(temp_path("squatter.db").c_str(), 0600, 1, 0);
  // If the squatter did not get the recorded address, the reopened database would not be moved and
  // the test would prove nothing.
  ASSERT_EQ(squatter->as_start, recorded);
  db = VLDB::open(path.c_str(), 0, 0, 0);
  ASSERT_NE(db->as_start, recorded);
  EXPECT_EQ(check_maps(db), "");
  auto* texts = root_value<CVLTMapStringToString>(db, "texts");
  texts->SetAt(key_of(3).c_str(), "back");  // takes the relocated free list
  CString value;
  EXPECT_TRUE(texts->Lookup(key_of(3).c_str(), value));
  EXPECT_EQ(value, CString("back"));
  // Checks the allocator's own bookkeeping after an insert into the relocated map.
  db->db_alloc->self_check();
  db->close();
  squatter->close();
}

// With transactions on, a persistent collection changes only inside an update transaction
// of a database open for writing; every refusal is the engine's exception.
class VltTransactions : public VltSession {
protected:
  // Done in the constructor, which GoogleTest runs before SetUp.
  VltTransactions() { vl_transaction::initialize(); }
};

TEST_F(VltTransactions, ChangesNeedAnUpdateTransactionOfAWritableDatabase)
{
  const std::string path = temp_path("txn-map.db");
  vl_database* db = vl_database::create(path.c_str(), 0600, 1, 0);
  vl_transaction::begin(vl_transaction::update);
  auto* texts = new (db, AfxVLTTypespec(VLTType::MapStringToString)) CVLTMapStringToString;
  texts->SetAt("kept", "yes");
  db->create_root("texts")->set_value(texts, AfxVLTTypespec(VLTType::MapStringToString));
  vl_transaction::commit();

  // Keeps the part before " - ", so only the exception class is compared and not the wording.
  auto engine_class = [](const std::string& report) { return report.substr(0, report.find(" - ")); };
  // The commit above ended the transaction, so this change comes with none open.
  EXPECT_EQ(engine_class(report_of([&] { texts->SetAt("outside", "no"); })), "vl_err_trans");
  vl_transaction::begin(vl_transaction::read_only);
  EXPECT_EQ(engine_class(report_of([&] { texts->SetAt("read-only", "no"); })), "vl_err_trans_wrong_type");
  // A refused change leaves the transaction open, so it still has to be ended.
  vl_transaction::commit();
  db->close();

  // An update transaction may begin although the database is open read-only; the refusal comes
  // with the change itself.
  db = vl_database::open(path.c_str(), 1, 0, 0);
  vl_transaction::begin(vl_transaction::update);
  // Fetched through the root again, as the pointer from before the close is no longer valid.
  texts = static_cast<CVLTMapStringToString*>(db->find_root("texts")->get_value(nullptr));
  EXPECT_EQ(engine_class(report_of([&] { texts->SetAt("read-only file", "no"); })), "vl_err_write_permission_denied");
  EXPECT_EQ(engine_class(report_of([&] { new (db, AfxVLTTypespec(VLTType::StringArray)) CVLTStringArray; })),
            "vl_err_write_permission_denied")
      << "allocation in a database open read-only";
  CString value;
  EXPECT_TRUE(texts->Lookup("kept", value));
  // Of all the attempts only "kept" is there, so the refused calls left nothing half inserted.
  EXPECT_EQ(texts->GetCount(), 1);
  vl_transaction::abort();
  db->close();
}
