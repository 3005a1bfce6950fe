// Commits of 1, 100 and 10 000 small objects: objects per second and syncs per commit, beside SQLite inserting as many rows in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/DbAlloc.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/storage.h"
#include "Engine/virtual_memory.h"
#include "Engine/vltxn.h"

using namespace vl_vlt;

namespace {

// Times the same work in two stores: n objects of 64 bytes written in one transaction, with begin
// and commit inside the measured loop. Each benchmark creates its own database under TMPDIR, or
// /tmp when that is not set, and lets it grow over the iterations. The engine must be started
// before its database is created, which start_engine does once for the whole process.
constexpr int kObjectSize = 64;

std::string bench_path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The engine started once, with transactions and a fault-handling scope on this thread.
void start_engine()
{
    // The static's initializer runs on the first call only. The fault handler is made with new and
    // never deleted, so its scope outlasts this function.
    static bool started = [] {
        vltcorepr_start();
        new _VKR_fault_handler;
        vl_transaction::initialize();
        return true;
    }();
    (void)started;
}

void EngineCommit(benchmark::State& state)
{
    start_engine();
    const int n = int(state.range(0));
    std::string path = bench_path("commit_bench.db");
    VLDB* db = VLDB::create(path.c_str(), 0600, 1, 512);
    // Read after the database is created, so the syncs of creation are not counted.
    unsigned long syncs = storage_flush_count();
    char filler[kObjectSize];
    std::memset(filler, 'x', sizeof filler);
    for (auto _ : state) {
        vl_transaction::begin(vl_transaction::update);
        for (int i = 0; i < n; ++i) {
            void* object = db->db_alloc->alloc(kObjectSize, vl_typespec::get_char(), kObjectSize, true);
            std::memcpy(object, filler, sizeof filler);
        }
        vl_transaction::commit();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // For example, 400 flushes over 200 iterations give 2 per commit.
    state.counters["fsyncs_per_commit"] =
        benchmark::Counter(double(storage_flush_count() - syncs) / double(state.iterations()));
    db->destroy();
}

void SqliteInsert(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::string path = bench_path("commit_bench.sqlite");
    // Drops a file left by an interrupted run; otherwise CREATE TABLE would fail and new rows
    // would join the old ones.
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(v BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES(?)", -1, &insert, nullptr);
    char filler[kObjectSize];
    std::memset(filler, 'x', sizeof filler);
    for (auto _ : state) {
        // Without an explicit transaction SQLite would commit each insert on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < n; ++i) {
            // SQLITE_STATIC makes SQLite use filler without copying it, so the buffer must outlive
            // the statement.
            sqlite3_bind_blob(insert, 1, filler, sizeof filler, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The statement has to go first, since sqlite3_close refuses a connection with open
    // statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::remove(path.c_str());
}

// Iterations are fixed so that the database stays inside its address range.
BENCHMARK(EngineCommit)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteInsert)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineCommit)->Arg(100)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteInsert)->Arg(100)->Iterations(100)->Unit(benchmark::kMicrosecond);
// 20 commits of 10 000 objects make 200 000 objects, or 12.8 MB of payload.
BENCHMARK(EngineCommit)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteInsert)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
