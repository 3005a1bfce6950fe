// Reading a database of 100 000 small objects: open and walk by cursor, 10 000 random reads by root and pointer; SQLite's equivalent selects beside them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Engine/vltcorepr.h"

using namespace vl_vlt;

namespace {

// Writes the same 100 000 numbered values to an engine database and to a SQLite table, then times
// full scans and random lookups in both. Each store is built on the first call of its path
// function and closed again, so the benchmarks open a finished file. engine_database also starts
// the engine, and therefore has to be called before a benchmark opens anything with it. The scans
// open and close the store in each iteration, while the random reads open it once, outside the
// timed loop.
constexpr int kObjects = 100000;
constexpr int kReads = 10000;

// Object i holds key i and value 3 * i, the same numbers as the SQLite row with id i. A change to
// the members must be matched in kItemLayout.
struct Item {
    int key;
    int value;
    Item* next;
};

// Gives the offset of next, the one pointer among the members.
const intptr_t kItemLayout[] = {offsetof(Item, next), -1, -1};

} // namespace

// A specialization of a vl_vlt template cannot be declared inside the unnamed namespace, so that
// is closed here and opened again below.
template <>
vl_vlt::vl_basic_typespec vl_vlt::vl_ts<Item>::the_instance{"Item", sizeof(Item), kItemLayout};

namespace {

// The same typespec is used to create the items and to recognize them in the cursor walk.
vl_typespec* item_ts() { return vl_typespec::get_internal(vl_ts<Item>::the_instance); }

std::string bench_path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// The random object numbers every read benchmark visits, the same for both stores.
const std::vector<int>& read_order()
{
    // Drawn with repetition, so a number can come up more than once. The fixed seed gives the same
    // order in each run of one build.
    static const std::vector<int> order = [] {
        std::mt19937 random(20261216);
        std::uniform_int_distribution<int> pick(0, kObjects - 1);
        std::vector<int> o(kReads);
        for (int& i : o)
            i = pick(random);
        return o;
    }();
    return order;
}

// The engine started once with transactions and a fault-handling scope; the database
// written once: the objects in a chain, and under the root "items" an array of pointers
// to them by number.
const std::string& engine_database()
{
    static const std::string path = [] {
        vltcorepr_start();
        new _VKR_fault_handler;
        // Item's type is initialized before the first item is allocated with it.
        vl_ts<Item>::the_instance.initialize();
        vl_transaction::initialize();
        std::string p = bench_path("read_bench.db");
        vl_database* db = vl_database::create(p.c_str(), 0600, 1, 64);
        vl_transaction::begin(vl_transaction::update);
        // Calling operator new directly yields raw storage in the database for 100 000 pointers;
        // the loop below fills each slot before the commit.
        auto** index = static_cast<Item**>(
            operator new(sizeof(Item*) * kObjects, db, vl_typespec::get_pointer(), kObjects));
        Item* previous = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            auto* item = new (db, item_ts()) Item{i, i * 3, nullptr};
            // The link is set one step late, when the next item exists: item 0 gets its next while
            // item 1 is made, and the last keeps null.
            if (previous)
                previous->next = item;
            previous = item;
            index[i] = item;
        }
        // The root is set in the same transaction as the objects, so the commit covers both.
        db->create_root("items")->set_value(index, vl_typespec::get_pointer());
        vl_transaction::commit();
        db->close();
        return p;
    }();
    return path;
}

// The SQLite counterpart, also built once. An INTEGER PRIMARY KEY is the table's rowid, so a
// select by id goes straight to the row without a separate index.
const std::string& sqlite_database()
{
    static const std::string path = [] {
        std::string p = bench_path("read_bench.sqlite");
        std::remove(p.c_str());
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        // The BEGIN at the end opens the transaction that the COMMIT after the loop closes, so the
        // inserts are not committed one by one.
        sqlite3_exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY, key INTEGER, value INTEGER); BEGIN", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < kObjects; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_int(insert, 2, i);
            sqlite3_bind_int(insert, 3, i * 3);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

void EngineOpenAndWalkByCursor(benchmark::State& state)
{
    const std::string& path = engine_database();
    // One pass adds 3 * (0 + ... + 99 999) = 14 999 850 000, more than 32 bits hold, and the sum
    // runs on over the iterations.
    long long sum = 0;
    for (auto _ : state) {
        vl_database* db = vl_database::open(path.c_str(), 1, 0, 0);
        vl_transaction::begin(vl_transaction::read_only);
        int seen = 0;
        vl_object_cursor cursor(db);
        for (cursor.first(); cursor.more(); cursor.next()) {
            void* object;
            vl_typespec* ts;
            unsigned count;
            cursor.current(object, ts, count);
            // The database also holds the pointer array, so only objects of Item's type are added
            // and counted.
            if (ts == item_ts()) {
                sum += static_cast<Item*>(object)->value;
                ++seen;
            }
        }
        vl_transaction::commit();
        db->close();
        // A walk that ended early would look fast, so the count is checked in each iteration.
        if (seen != kObjects)
            state.SkipWithError("the cursor missed objects");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void SqliteOpenAndScan(benchmark::State& state)
{
    const std::string& path = sqlite_database();
    long long sum = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Prepared in each iteration, because a statement belongs to the connection opened there.
        sqlite3_stmt* scan = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM items", -1, &scan, nullptr);
        int seen = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            sum += sqlite3_column_int(scan, 0);
            ++seen;
        }
        sqlite3_finalize(scan);
        sqlite3_close(db);
        if (seen != kObjects)
            state.SkipWithError("the scan missed rows");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// Each read finds the root, takes the index it designates and follows one pointer.
void EngineRandomReads(benchmark::State& state)
{
    const std::string& path = engine_database();
    const std::vector<int>& order = read_order();
    // Opened before the loop, so that only the transaction and its lookups are timed.
    vl_database* db = vl_database::open(path.c_str(), 1, 0, 0);
    long long sum = 0;
    for (auto _ : state) {
        vl_transaction::begin(vl_transaction::read_only);
        for (int i : order) {
            auto** index = static_cast<Item**>(db->find_root("items")->get_value(nullptr));
            sum += index[i]->value;
        }
        vl_transaction::commit();
    }
    db->close();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kReads);
}

void SqliteRandomReads(benchmark::State& state)
{
    const std::string& path = sqlite_database();
    const std::vector<int>& order = read_order();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM items WHERE id = ?", -1, &select, nullptr);
    long long sum = 0;
    for (auto _ : state) {
        // One transaction around all the selects matches the engine's single read transaction;
        // without it each select would run in its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i : order) {
            sqlite3_bind_int(select, 1, i);
            if (sqlite3_step(select) == SQLITE_ROW)
                sum += sqlite3_column_int(select, 0);
            // A statement that has been stepped must be reset before it can take the next id.
            sqlite3_reset(select);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kReads);
}

BENCHMARK(EngineOpenAndWalkByCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteOpenAndScan)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineRandomReads)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteRandomReads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
