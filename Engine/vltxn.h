// The one transaction of the process over every open database: begin, commit, abort, and the checks the engine makes with it.
#pragma once

namespace vl_vlt {

class vl_transaction {
 public:
  enum transaction_type_enum { update = 1, read_only = 2 };

  // Switches transactions on; only before the first database is opened.
  static void initialize();
  static vl_transaction* begin(transaction_type_enum type);
  static vl_transaction* begin(const char* name, transaction_type_enum type);
  // An update commit saves every writable database through its log; a failed save
  // leaves the transaction in progress, to be aborted.
  static void commit();
  // Every database back to its file; pages new in the transaction are dropped.
  static void abort();
  // The transaction in progress, or null.
  static vl_transaction* get_current();

  transaction_type_enum get_type() const { return transaction_type_enum(type_); }
  int is_committed() const { return committed_; }
  int is_aborted() const { return aborted_; }
  // A copy the caller frees with free(), or null.
  char* get_name() const;
  void set_name(const char* name);

  vl_transaction& operator=(const vl_transaction&) = default;

 protected:
  vl_transaction() = default;
  ~vl_transaction() = default;

 private:
  friend void vl_transaction_unload();
  friend void vl_transaction_cleanup();
  char* name_ = nullptr;
  int aborted_ = 0;
  int committed_ = 1;
  int type_ = update;
  int aborting_ = 0;
};

// Whether transactions are on and one is in progress.
bool vl_in_transaction();
// The refusals of an access to persistent memory at address: with transactions on, none
// in progress (no_txn, a message with one %lx) or a write in a read-only one (read_only_txn).
void vl_check_access_in_transaction(const void* address, bool for_write, const char* no_txn,
                                    const char* read_only_txn);
// Aborts a transaction in progress without restoring pages when an abort was already
// under way (the engine's clean-up).
void vl_transaction_cleanup();
// Frees the transaction object (library unload).
void vl_transaction_unload();

}  // namespace vl_vlt
