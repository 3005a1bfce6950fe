// One open database: its address sub-range, its file and its place in the engine's registry.
#pragma once
#include "Engine/storage.h"

namespace vl_vlt {

class _DB_alloc;
class vl_page;
class vl_log;
class vl_undo;

// Members in the order the database object keeps them. A database's sub-range
// [as_start, as_start + as_size) starts on a page boundary, has a size that is a
// multiple of the page size, lies inside the persistent range and overlaps no other
// registered database.
class VLDB {
 public:
  _DB_alloc* db_alloc = nullptr;
  unsigned as_size = 0;
  char* as_start = nullptr;
  char* pathname = nullptr;
  storage_file fd;
  int read_only = 0;
  int in_use = 0;
  vl_page* root_page = nullptr;
  VLDB* next = nullptr;  // the next database of the registry, in address order
  vl_log* log = nullptr;
  vl_undo* undo = nullptr;
  int kill_flags = 0;
  void* relocation_map = nullptr;

  char* as_end() const { return as_start + as_size; }
};

}  // namespace vl_vlt
