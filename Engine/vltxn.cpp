// The process-wide transaction: its states, the refusals with their texts, commit and abort over the registry.
/*
** THE TRANSACTION
**
** STATES
**
**   absent --begin--> in progress --commit/abort--> idle --begin--> in progress ...
**
** INVARIANTS
**
**   1. One transaction object for the process, made by the first begin; in progress
**      while neither committed nor aborted.
**   2. A refusal leaves the state as it was; a failed commit leaves the transaction in
**      progress.
**   3. Everything runs under the engine lock.
*/
#include "Engine/vltxn.h"

#include <cstdlib>
#include <cstring>

#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"
#include "Engine/vl_err.h"
#include "Engine/vl_int.h"

namespace vl_vlt {

namespace {

vl_transaction* gTransaction = nullptr;

struct transaction_object : vl_transaction {};

char* copy_or_null(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(checked_malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void check_enabled()
{
    if (!_vl_int.transactions_enabled)
        throw vl_err_trans("Attempt to use transactions without initialization. Use vl_transaction::initialize().");
}

bool in_progress(const vl_transaction* t) { return t && !t->is_committed() && !t->is_aborted(); }

} // namespace

bool vl_in_transaction() { return _vl_int.transactions_enabled && in_progress(gTransaction); }

void vl_check_access_in_transaction(const void* address, bool for_write, const char* no_txn, const char* read_only_txn)
{
    if (!_vl_int.transactions_enabled)
        return;
    unsigned long a = reinterpret_cast<unsigned long>(address);
    if (!in_progress(gTransaction))
        throw vl_err_trans(no_txn, a);
    if (for_write && gTransaction->get_type() != vl_transaction::update)
        throw vl_err_trans_wrong_type(read_only_txn, a);
}

void vl_transaction::initialize()
{
    engine_lock_guard hold;
    if (_vl_int.transactions_enabled)
        return;
    vaultine::initialize();
    if (_vl_int.databases_opened)
        throw vl_err_trans("vl_transaction::initialize() has to be called before the first database is opened.");
    _vl_int.transactions_enabled = 1;
    _vl_int.logging_disabled = 0;
}

vl_transaction* vl_transaction::begin(transaction_type_enum type) { return begin(nullptr, type); }

vl_transaction* vl_transaction::begin(const char* name, transaction_type_enum type)
{
    engine_lock_guard hold;
    check_enabled();
    check_fault_handler();
    if (!gTransaction)
        gTransaction = new transaction_object;
    if (type != update && type != read_only)
        throw vl_err_trans_wrong_type("The type of a transaction must be either read_only or update.");
    if (in_progress(gTransaction))
        throw vl_err_trans("Nested transactions are not supported.");
    std::free(gTransaction->name_);
    gTransaction->name_ = copy_or_null(name);
    gTransaction->aborted_ = 0;
    gTransaction->committed_ = 0;
    gTransaction->type_ = type;
    return gTransaction;
}

void vl_transaction::commit()
{
    engine_lock_guard hold;
    check_enabled();
    if (!in_progress(gTransaction))
        throw vl_err_trans("Trying to commit a transaction, but there is no transaction in progress.");
    if (gTransaction->type_ == update)
        for (VLDB* db = _vl_int.databases; db; db = db->next)
            if (db->in_use && !db->read_only)
                db->commit_save();
    gTransaction->committed_ = 1;
    gTransaction->aborted_ = 0;
}

void vl_transaction::abort()
{
    engine_lock_guard hold;
    check_enabled();
    if (!in_progress(gTransaction))
        throw vl_err_trans("Trying to abort a transaction, but there is no transaction in progress.");
    gTransaction->aborting_ = 1;
    for (VLDB* db = _vl_int.databases; db; db = db->next)
        db->roll_back();
    gTransaction->aborting_ = 0;
    gTransaction->aborted_ = 1;
    gTransaction->committed_ = 0;
}

vl_transaction* vl_transaction::get_current()
{
    engine_lock_guard hold;
    return in_progress(gTransaction) ? gTransaction : nullptr;
}

char* vl_transaction::get_name() const
{
    if (!name_)
        return nullptr;
    size_t n = std::strlen(name_) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, name_, n);
    return copy;
}

void vl_transaction::set_name(const char* name)
{
    engine_lock_guard hold;
    char* copy = copy_or_null(name);
    std::free(name_);
    name_ = copy;
}

void vl_transaction_cleanup()
{
    if (!in_progress(gTransaction))
        return;
    if (!gTransaction->aborting_) {
        vl_transaction::abort();
        return;
    }
    // An abort that failed half way is not tried again: its databases are closed as
    // they are, and those marked dirty keep their logs for recovery.
    gTransaction->aborting_ = 0;
    gTransaction->aborted_ = 1;
    gTransaction->committed_ = 0;
}

void vl_transaction_unload()
{
    if (!gTransaction)
        return;
    std::free(gTransaction->name_);
    delete static_cast<transaction_object*>(gTransaction);
    gTransaction = nullptr;
}

} // namespace vl_vlt
