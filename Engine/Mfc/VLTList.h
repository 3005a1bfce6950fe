// The persistent lists: nodes taken from blocks allocated in the database of the list object.
#pragma once
#include "Engine/Mfc/VLTString.h"
#include "Platform/Mfc/Collections.h"

#include <new>
#include <type_traits>

namespace tomelo::vlt {

// V is void*, CObject* or CVLTString; MfcList is the class library's list of the same kind.
template <class V, class MfcList, VLTType NodeType>
class List : public CObject {
  // Text lists need the extra care marked by this flag: their data is constructed and destroyed by
  // hand inside raw block memory and compared by content.
  static constexpr bool kText = std::is_same_v<V, CVLTString>;
  using Arg = std::conditional_t<kText, LPCSTR, V>;

 public:
  // The address of a node is its POSITION, so a position holds until its node is removed or the
  // list is emptied.
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    V data;
  };

  ~List() override { RemoveAll(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  // The head and tail accessors follow the pointer without a test, so the list must not be empty.
  V& GetHead() { return m_pNodeHead->data; }
  V GetHead() const { return m_pNodeHead->data; }
  V& GetTail() { return m_pNodeTail->data; }
  V GetTail() const { return m_pNodeTail->data; }
  // Returns the element at pos and moves pos on; after the last element pos is null, which ends
  // the usual loop.
  V& GetNext(POSITION& pos) { return Step(pos, true)->data; }
  V GetNext(POSITION& pos) const { return Step(pos, true)->data; }
  V& GetPrev(POSITION& pos) { return Step(pos, false)->data; }
  V GetPrev(POSITION& pos) const { return Step(pos, false)->data; }
  V& GetAt(POSITION pos) { return Node(pos)->data; }
  V GetAt(POSITION pos) const { return Node(pos)->data; }
  void SetAt(POSITION pos, Arg value) { Node(pos)->data = value; }

  POSITION AddHead(Arg value) { return InsertBefore(Pos(m_pNodeHead), value); }
  POSITION AddTail(Arg value) { return InsertAfter(Pos(m_pNodeTail), value); }
  void AddHead(const MfcList* other) {
    // Walks from the tail so that the order survives: 1, 2, 3 is added as 3, 2, 1 and ends up as
    // 1, 2, 3 in front of the old head.
    for (POSITION p = other->GetTailPosition(); p;) AddHead(Text(other->GetPrev(p)));
  }
  void AddHead(const List* other) {
    for (CNode* n = other->m_pNodeTail; n; n = n->pPrev) AddHead(Text(n->data));
  }
  void AddTail(const MfcList* other) {
    for (POSITION p = other->GetHeadPosition(); p;) AddTail(Text(other->GetNext(p)));
  }
  void AddTail(const List* other) {
    for (CNode* n = other->m_pNodeHead; n; n = n->pNext) AddTail(Text(n->data));
  }

  V RemoveHead() {
    CNode* old = m_pNodeHead;
    // Copied out first, because RemoveAt destroys a text and may free the whole block.
    V value(old->data);
    RemoveAt(Pos(old));
    return value;
  }
  V RemoveTail() {
    CNode* old = m_pNodeTail;
    V value(old->data);
    RemoveAt(Pos(old));
    return value;
  }
  POSITION InsertBefore(POSITION pos, Arg value) {
    // A null position means the head, and in an empty list the first node. AddHead relies on this,
    // since its head position is null then.
    if (!pos) {
      if (m_pNodeHead) return InsertBefore(Pos(m_pNodeHead), value);
      return First(value);
    }
    CNode* at = Node(pos);
    // The new node gets its own links first; the neighbours are redirected afterwards, while
    // at->pPrev still names the old predecessor.
    CNode* node = NewNode(at->pPrev, at);
    node->data = value;
    if (at->pPrev)
      at->pPrev->pNext = node;
    else
      m_pNodeHead = node;
    at->pPrev = node;
    return Pos(node);
  }
  POSITION InsertAfter(POSITION pos, Arg value) {
    // The mirror case: null means the tail, or the first node of an empty list.
    if (!pos) {
      if (m_pNodeTail) return InsertAfter(Pos(m_pNodeTail), value);
      return First(value);
    }
    CNode* at = Node(pos);
    CNode* node = NewNode(at, at->pNext);
    node->data = value;
    if (at->pNext)
      at->pNext->pPrev = node;
    else
      m_pNodeTail = node;
    at->pNext = node;
    return Pos(node);
  }
  void RemoveAt(POSITION pos) {
    CNode* old = Node(pos);
    // Each end is tested on its own, so a single node passes both tests and leaves head and tail
    // null.
    if (old == m_pNodeHead)
      m_pNodeHead = old->pNext;
    else
      old->pPrev->pNext = old->pNext;
    if (old == m_pNodeTail)
      m_pNodeTail = old->pPrev;
    else
      old->pNext->pPrev = old->pPrev;
    // Must come after the unlinking: with the last node gone this runs RemoveAll, which destroys
    // the text of every node still linked.
    FreeNode(old);
  }
  void RemoveAll() {
    // Only linked nodes hold a live text; those on the free list had theirs destroyed in FreeNode.
    if constexpr (kText)
      for (CNode* n = m_pNodeHead; n; n = n->pNext) n->data.~CVLTString();
    m_nCount = 0;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    // Nodes are not freed singly, they go with their blocks. The free list was reset above because
    // it points into the same memory.
    if (m_pBlocks) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
  }
  POSITION Find(Arg value, POSITION startAfter = nullptr) const {
    // The search begins behind startAfter, so passing the last hit finds the next one.
    for (CNode* n = startAfter ? Node(startAfter)->pNext : m_pNodeHead; n; n = n->pNext) {
      if constexpr (kText) {
        // Texts match by content, pointers by identity.
        if (std::strcmp(n->data, value) == 0) return Pos(n);
      } else if (n->data == value) {
        return Pos(n);
      }
    }
    return nullptr;
  }
  POSITION FindIndex(int index) const {
    // Walks from the head, so the cost grows with the index; index 2 follows two links.
    if (index < 0 || index >= m_nCount) return nullptr;
    CNode* n = m_pNodeHead;
    while (index--) n = n->pNext;
    return Pos(n);
  }

  friend struct ::VLTLayouts;

 protected:
  explicit List(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}

  CNode* NewNode(CNode* prev, CNode* next) {
    if (!m_pNodeFree) {
      CVLTPlex* block =
          CVLTPlex::Create(this, m_pBlocks, unsigned(m_nBlockSize), sizeof(CNode), AfxVLTTypespec(NodeType));
      auto* nodes = static_cast<CNode*>(block->pData);
      // Threads the block backwards so that nodes are handed out in address order: with 10 nodes,
      // i runs from 9 to 0 and nodes[0] ends up in front.
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        nodes[i].pNext = m_pNodeFree;
        m_pNodeFree = &nodes[i];
      }
    }
    CNode* node = m_pNodeFree;
    m_pNodeFree = node->pNext;
    node->pPrev = prev;
    node->pNext = next;
    ++m_nCount;
    // The slot is raw or holds a destroyed text, so a text is constructed in place before the
    // caller assigns to it. Its address lies in the block, which ties it to the list's database.
    if constexpr (kText)
      new (&node->data) CVLTString();
    else
      node->data = nullptr;
    return node;
  }
  void FreeNode(CNode* node) {
    if constexpr (kText) node->data.~CVLTString();
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    // The last removal returns all blocks, so an emptied list keeps no storage.
    if (--m_nCount == 0) RemoveAll();
  }

  // Order and types of these fields are fixed by the asserts in VLTLayouts::ListOf.
  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int m_nCount = 0;
  // Unused nodes, chained through pNext alone; their pPrev has no meaning.
  CNode* m_pNodeFree = nullptr;
  CVLTPlex* m_pBlocks = nullptr;
  int m_nBlockSize;

 private:
  POSITION First(Arg value) {
    // For an empty list only, as it overwrites both ends.
    CNode* node = NewNode(nullptr, nullptr);
    node->data = value;
    m_pNodeHead = m_pNodeTail = node;
    return Pos(node);
  }
  template <class T>
  static Arg Text(const T& value) {
    // A CString returned by value lives until the end of the caller's full expression, long enough
    // for AddHead or AddTail to copy the characters.
    if constexpr (kText)
      return static_cast<LPCSTR>(value);
    else
      return value;
  }
  static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }
  static CNode* Step(POSITION& pos, bool forward) {
    CNode* n = Node(pos);
    // Moves pos before returning, so the caller may remove the returned node and go on.
    pos = Pos(forward ? n->pNext : n->pPrev);
    return n;
  }
};

using PtrList = List<void*, CPtrList, VLTType::PtrListNode>;
using ObList = List<CObject*, CObList, VLTType::ObListNode>;
using StringList = List<CVLTString, CStringList, VLTType::StringListNode>;

}  // namespace tomelo::vlt

// A list class added here also needs its IMPLEMENT_DYNAMIC line and its two rows, list and node,
// in the layout table.
#define VLT_LIST(name, base)                                             \
  class name : public tomelo::vlt::base {                                \
    VLT_DECLARE_COLLECTION(name)                                         \
   public:                                                               \
    explicit name(int blockSize = 10) : tomelo::vlt::base(blockSize) {}  \
  };
VLT_LIST(CVLTPtrList, PtrList)
VLT_LIST(CVLTObList, ObList)
VLT_LIST(CVLTStringList, StringList)
#undef VLT_LIST
