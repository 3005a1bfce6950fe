// A small database holding every structure the engine reads back, and the walk that a damaged copy of it must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/vltcorepr.h"

namespace tomelo::fuzz {

// A chained record with a pointer, relocated when its page is mapped elsewhere.
struct WalkNode {
  int key;
  int value;
  WalkNode* next;
};

inline vl_vlt::vl_typespec* walk_node_typespec() {
  static const intptr_t layout[] = {offsetof(WalkNode, next), -1, -1};
  static vl_vlt::vl_basic_typespec* ts = [] {
    auto* t = new vl_vlt::vl_basic_typespec("WalkNode", sizeof(WalkNode), layout);
    t->initialize();
    return t;
  }();
  return vl_vlt::vl_typespec::get_internal(*ts);
}

// At path: 60 chained nodes and an array of pointers to them under the root "nodes", a
// 10 000-byte text under "text" (a run of pages), a second run freed, every fifth node
// freed (free blocks between objects): pages of both groups, the large-object map, the
// root table and one user type. The engine must be started, with a fault-handling scope.
inline void build_walk_database(const char* path) {
  using namespace vl_vlt;
  vl_database* db = vl_database::create(path, 0600, 1, 8);
  vl_typespec* node_ts = walk_node_typespec();
  auto** index = static_cast<WalkNode**>(operator new(sizeof(WalkNode*) * 60, db, vl_typespec::get_pointer(), 60));
  WalkNode* previous = nullptr;
  for (int i = 0; i < 60; ++i) {
    auto* node = new (db, node_ts) WalkNode{i, i * 3, nullptr};
    if (previous) previous->next = node;
    previous = node;
    index[i] = node;
  }
  auto* text = static_cast<char*>(operator new(10000, db, vl_typespec::get_char(), 10000));
  std::memset(text, 'x', 9999);
  void* freed_run = operator new(9000, db, vl_typespec::get_char(), 9000);
  vaultine::free_memory(freed_run);
  for (int i = 0; i < 60; i += 5) {
    if (i > 0) index[i - 1]->next = index[i]->next;
    vaultine::free_memory(index[i]);
    index[i] = nullptr;
  }
  db->create_root("nodes")->set_value(index, vl_typespec::get_pointer());
  db->create_root("text")->set_value(text, vl_typespec::get_char());
  db->close();
}

// Opens path, reads its roots and every byte of every object the cursor finds, runs the
// structure check and, with update, frees the first objects found and allocates new
// ones before closing (which saves). A damaged database may refuse any step with the
// engine's exception; nothing else may happen. Answers the bytes read, so that the
// reads are not optimised away.
inline unsigned long walk_database(const char* path, bool update) {
  using namespace vl_vlt;
  unsigned long sum = 0;
  vl_database* db = vl_database::open(path, update ? 0 : 1, 0, 0);
  try {
    vl_database_root* roots[8];
    unsigned n = 0;
    db->get_all_roots(8, roots, &n);
    for (unsigned i = 0; i < n; ++i) sum += std::strlen(roots[i]->get_name());
    if (vl_database_root* root = db->find_root("nodes")) sum += reinterpret_cast<uintptr_t>(root->get_value(nullptr));
    std::vector<void*> found;
    vl_object_cursor cursor(db);
    for (cursor.first(); cursor.more(); cursor.next()) {
      void* object = nullptr;
      vl_typespec* ts = nullptr;
      unsigned count = 0;
      cursor.current(object, ts, count);
      size_t bytes = size_t(ts->get_size()) * (count ? count : 1);
      const auto* p = static_cast<const unsigned char*>(object);
      for (size_t k = 0; k < bytes; ++k) sum += p[k];
      if (found.size() < 8) found.push_back(object);
    }
    db->self_check();
    if (update) {
      for (void* object : found) vaultine::free_memory(object);
      for (int i = 0; i < 4; ++i) new (db, walk_node_typespec()) WalkNode{i, i, nullptr};
      operator new(6000, db, vl_typespec::get_char(), 6000);
    }
  } catch (...) {
    // The first refusal is the one to report; closing may refuse the damage again.
    try {
      db->close();
    } catch (const vl_err&) {
    }
    throw;
  }
  db->close();
  return sum;
}

}  // namespace tomelo::fuzz
