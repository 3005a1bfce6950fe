// Databases: the new file's header, objects read back in another process and at another address, refusals and faults.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "Engine/DbRoot.h"
#include "Engine/PageGroup.h"
#include "Engine/vaultine.h"
#include "Engine/vl_int.h"
#include "Platform/Win32/Text.h"
#include "Platform/Win32/VirtualMemory.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// A persistent class with virtual functions and a pointer: its virtual table is that of
// whichever run maps its page.
struct Shape {
    virtual ~Shape() = default;
    virtual int area() const = 0;
    virtual const char* kind() const = 0;
};

// On the 64-bit layout the tests expect, the virtual table pointer fills bytes 0 to 7, w is at 8,
// h at 12 and next at 16, so a Rect takes 24 bytes. IllegalPointersAreReportedDuringRelocation
// relies on that 16 in its expected text, and the run test on the size; a new member or another
// order changes both.
struct Rect : Shape {
    int w = 0;
    int h = 0;
    Rect* next = nullptr;
    int area() const override { return w * h; }
    const char* kind() const override { return "rect"; }
};

// Built on the first call and kept for the life of the process, so the tests in one run share a
// single typespec. It is never deleted.
vl_basic_typespec& rect_typespec()
{
    static vl_basic_typespec* ts = [] {
        Rect probe;
        // The first entry is the offset of next, measured on a real object because Rect has
        // virtual functions and offsetof is not guaranteed for such a class. The array is static,
        // so its address stays good after the lambda returns.
        static intptr_t layout[] = {reinterpret_cast<char*>(&probe.next) - reinterpret_cast<char*>(&probe), -1, 0, -1};
        auto* t = new vl_basic_typespec("Rect", sizeof(Rect), layout, vl_probe_for<Rect>());
        t->initialize();
        return t;
    }();
    return *ts;
}

// The object lives in the database's own memory, so next must be null or point into the same
// database to mean anything after a reopen. The result is not to be deleted; it goes away with the
// mapping when the database is closed.
Rect* new_rect(VLDB* db, int w, int h, Rect* next)
{
    // A single object passes 0 as its count; the array in ARunIsFetchedAndRelocatedWhole passes
    // the number of elements instead.
    void* mem = db->db_alloc->alloc(sizeof(Rect), &rect_typespec(), 0, true);
    // Placement new writes this run's virtual table pointer into the page and sets the members to
    // their defaults before the real values are stored.
    auto* r = new (mem) Rect;
    r->w = w;
    r->h = h;
    r->next = next;
    return r;
}

// Three rectangles under the root "shapes", each in a page of its own.
void fill_shapes(VLDB* db)
{
    // Each new rectangle is put in front of the list, so a walk from the root meets the last one
    // first: areas 30, 20, 10. Two blocks of 3000 bytes can not share a page of 4096, which pushes
    // the allocations on to further pages.
    Rect* list = nullptr;
    for (int i = 1; i <= 3; ++i) {
        list = new_rect(db, i, 10, list);
        db->db_alloc->alloc(3000, vl_typespec::get_char(), 3000, true);
    }
    _DB_root* root = db->db_alloc->create_root("shapes");
    root->set_raw_value(list, vl2u(db->db_alloc->tag_of(&rect_typespec())));
}

// Calls both virtual functions on every element, so a wrong virtual table pointer shows as well as
// a wrong next or a wrong member. After an open, reading an element is also what brings its page
// in. The root "shapes" must exist, as its lookup is not checked for null.
std::string shapes_of(VLDB* db)
{
    std::string seen;
    for (auto* r = static_cast<Rect*>(db->db_alloc->find_root("shapes")->value()); r; r = r->next)
        seen += std::string(r->kind()) + ":" + std::to_string(r->area()) + " ";
    return seen;
}

DWORD protection_at(const void* address)
{
    // Zeroed first, so a query that fails gives 0, the same answer the lock test expects for a
    // page not fetched yet.
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(address, &info, sizeof info);
    return info.Protect;
}

class Databases : public EngineSession {
protected:
    // Registers the type before the test body opens anything. A child process runs its test
    // through this same fixture, so it too has the typespec before it meets stored rectangles.
    void SetUp() override { rect_typespec(); }
    std::string path_ = temp_path("shapes.db");
};

} // namespace

TEST_F(Databases, NewFileHeaderBytes)
{
    VLDB::create(path_.c_str(), 0600, 1, 0)->close();
    std::string bytes = file_bytes(path_);
    ASSERT_EQ(bytes.size(), 4096u);
    // The text has 23 characters; the explicit length of 24 takes in its terminating zero, which
    // the file must hold too.
    EXPECT_EQ(bytes.substr(0, 24), std::string("DALMARCO LABS HEAP FILE", 24));
    vl4u page_size;
    vl2u version[2];
    // The fields are copied out with memcpy because a string's bytes are not objects of these
    // types. Two 16-bit version numbers follow the page size, at offsets 44 and 46.
    std::memcpy(&page_size, &bytes[40], 4);
    std::memcpy(version, &bytes[44], 4);
    EXPECT_EQ(page_size, 4096u);
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[1], 2);
    std::string hex_lines;
    // Thirteen rows of 16 bytes make up the 208 compared. A row is 4 digits and 16 times 3
    // characters, 52 in all, so it fits the buffer of 64 with its terminator.
    for (size_t i = 0; i < 208; i += 16) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "%04zx", i);
        for (size_t j = i; j < i + 16; ++j)
            n += std::snprintf(line + n, sizeof line - n, " %02x", static_cast<unsigned char>(bytes[j]));
        hex_lines += std::string(line) + "\n";
    }
    EXPECT_EQ(hex_lines, fixture("new_header.hex"));
}

TEST_F(Databases, ObjectsWithVirtualFunctionsInASecondProcess)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    fill_shapes(db);
    // Closed before the child starts, because a database held open here would refuse the child's
    // open for update.
    db->close();
    // The child is a DISABLED_ test, which an ordinary run skips; it is started by name and learns
    // the path from the environment. A result of 0 means that its own expectations held.
    EXPECT_EQ(run_child_test("Databases.DISABLED_ChildReadsAndAddsShapes", {"ENGINE_TEST_DB=" + path_}), 0);
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    // The child's 4 by 10 rectangle comes first, and the three made by this process follow it
    // unchanged.
    EXPECT_EQ(shapes_of(db), "rect:40 rect:30 rect:20 rect:10 ");
    db->db_alloc->self_check();
    db->close();
}

TEST_F(Databases, DISABLED_ChildReadsAndAddsShapes)
{
    const char* path = std::getenv("ENGINE_TEST_DB");
    ASSERT_TRUE(path);
    VLDB* db = VLDB::open(path, 0, 0, 0);
    EXPECT_EQ(shapes_of(db), "rect:30 rect:20 rect:10 ");
    _DB_root* root = db->db_alloc->find_root("shapes");
    // The old head is read from the root and becomes the new rectangle's next before the root is
    // changed, so no element is lost. The root keeps its tag because the type of its value stays
    // the same.
    root->set_raw_value(new_rect(db, 4, 10, static_cast<Rect*>(root->value())), root->tag());
    db->close();
}

TEST_F(Databases, UpdateOpenInASecondProcessIsRefused)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    // The database has to stay open for as long as the child runs; closing it earlier would let
    // the child's open succeed.
    EXPECT_EQ(run_child_test("Databases.DISABLED_ChildOpensForUpdate", {"ENGINE_TEST_DB=" + path_}), 0);
    db->close();
}

TEST_F(Databases, DISABLED_ChildOpensForUpdate)
{
    std::string path = std::getenv("ENGINE_TEST_DB");
    // The reason in brackets is the system's own text for error 32, so the expected report asks
    // for that text instead of spelling it out.
    EXPECT_EQ(report_of([&] { VLDB::open(path.c_str(), 0, 0, 0); }),
              "vl_err_database_is_locked - Read/write-access to the database \"" + path + "\" is denied (" +
                  system_error_text(32) + ").");
}

// Another database sits at the recorded place: the file is mapped elsewhere and its
// pointers and virtual tables are fixed as its pages are fetched.
TEST_F(Databases, RemappedWhenTheRecordedSubRangeIsTaken)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    char* recorded = db->as_start;
    fill_shapes(db);
    db->close();
    // Created after the first database is closed, so the place that one had is free again. The
    // assertion below makes sure it was really taken; without it the rest could pass with no move
    // at all.
    VLDB* squatter = VLDB::create(temp_path("other.db").c_str(), 0600, 1, 0);
    ASSERT_EQ(squatter->as_start, recorded);
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    EXPECT_NE(db->as_start, recorded);
    // The header in memory must name the new place, not the one recorded in the file.
    EXPECT_EQ(db->header()->as_start(), reinterpret_cast<uintptr_t>(db->as_start));
    EXPECT_EQ(shapes_of(db), "rect:30 rect:20 rect:10 ");
    db->db_alloc->self_check();
    db->close();
    squatter->close();
}

// An array of rectangles too large for a page: a fault on its second page fetches and
// relocates the whole run, whose elements then all answer their virtual functions.
TEST_F(Databases, ARunIsFetchedAndRelocatedWhole)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    char* recorded = db->as_start;
    // 300 rectangles of 24 bytes are 7200 bytes: more than one page of 4096, and within two.
    const vl4u n = 300;
    void* mem = db->db_alloc->alloc(n * sizeof(Rect), &rect_typespec(), n, true);
    auto* rects = new (mem) Rect[n];
    for (vl4u i = 0; i < n; ++i) {
        rects[i].w = int(i);
        rects[i].h = 2;
        // Every element but the first points at the one before it, so the walk from the last one
        // follows 299 pointers that all need relocating.
        rects[i].next = i ? &rects[i - 1] : nullptr;
    }
    db->db_alloc->create_root("rects")->set_raw_value(rects, vl2u(db->db_alloc->tag_of(&rect_typespec())));
    db->close();
    VLDB* squatter = VLDB::create(temp_path("other.db").c_str(), 0600, 1, 0);
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    ASSERT_NE(db->as_start, recorded);
    rects = static_cast<Rect*>(db->db_alloc->find_root("rects")->value());
    unsigned long before = vl_pages_read();
    // Binding the reference only computes an address, 299 * 24 = 7176 bytes into the array and so
    // beyond its first page. The fault comes with the call of area(), after the page counter has
    // been noted.
    Rect& last = rects[n - 1];
    EXPECT_EQ(last.area(), int(2 * (n - 1)));
    EXPECT_EQ(vl_pages_read() - before, 2u) << "both pages of the run";
    int sum = 0;
    for (const Rect* r = &last; r; r = r->next)
        sum += r->area();
    // The areas are 2 * i for i from 0 to 299, which add up to 300 * 299 = 89700.
    EXPECT_EQ(sum, int(n * (n - 1)));
    int lock = -1;
    // The first page was brought in by a fault on the second, yet it has the same read lock as a
    // page fetched for itself.
    ASSERT_TRUE(db->page_lock(rects, &lock));
    EXPECT_EQ(lock, LR);
    db->close();
    squatter->close();
}

// A chain of rectangles, one a page, with a run in its middle: walked in order down and
// then up on a moved sub-range, a handful of faults reads every page, each relocated and
// with its virtual table, read-only; the run is still fetched whole by a fault of its own.
TEST_F(Databases, AWalkInOrderReadsAheadWithTheRulesOfAPageFetchedAlone)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    char* recorded = db->as_start;
    const int n = 300;
    std::vector<size_t> offsets;
    Rect* list = nullptr;
    for (int i = 0; i < n; ++i) {
        list = new_rect(db, i, 3, list);
        // Offsets are kept instead of pointers, because the database comes back at another address
        // and the old pointers would lead into the squatter.
        offsets.push_back(size_t(reinterpret_cast<char*>(list) - db->as_start));
        // A block of 3900 bytes leaves no room for a second one in its page. At i = 150 the block
        // is 9000 bytes instead, which takes a run of pages in the middle of the walk.
        db->db_alloc->alloc(i == n / 2 ? 9000 : 3900, vl_typespec::get_char(), i == n / 2 ? 9000 : 3900, true);
    }
    db->db_alloc->create_root("shapes")->set_raw_value(list, vl2u(db->db_alloc->tag_of(&rect_typespec())));
    db->close();
    VLDB* squatter = VLDB::create(temp_path("other.db").c_str(), 0600, 1, 0);
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    ASSERT_NE(db->as_start, recorded);
    // Visits the rectangles through their offsets and also reads each one's next, which tests
    // relocated pointers along with the virtual tables. Going down, next is the page visited after
    // this one; going up, it is the page just left.
    auto walk = [&](bool down) {
        int faults = _VL_fault_count;
        long sum = 0;
        for (int k = 0; k < n; ++k) {
            auto* r = reinterpret_cast<Rect*>(db->as_start + offsets[down ? n - 1 - k : k]);
            EXPECT_EQ(r->area(), 3 * (down ? n - 1 - k : k)) << k;
            sum += r->next ? r->next->w : 0;
        }
        // Rectangle i adds the width of its next, i - 1, and rectangle 0 has none: 0 + 1 + ... +
        // 298 = 299 * 298 / 2 = 44551.
        EXPECT_EQ(sum, long(n - 1) * (n - 2) / 2);
        // Fetching page by page would take about one fault for each of the 300 rectangles, so a
        // limit of 20 fails if reading ahead stops working in either direction.
        EXPECT_LT(_VL_fault_count - faults, 20) << (down ? "down" : "up");
    };
    walk(true);
    // Without giving the pages back, the walk upwards would find them all in memory and its fault
    // count would prove nothing.
    EXPECT_GT(db->return_all_pages(), unsigned(n / 2));
    walk(false);
    // Samples near both ends and just after the run. Whether a page was faulted on or read ahead,
    // it must be left read-only, or a later write to it would go unnoticed by the lock.
    for (size_t offset : {offsets[1], offsets[n / 2 + 1], offsets[n - 2]}) {
        int lock = -1;
        ASSERT_TRUE(db->page_lock(db->as_start + offset, &lock));
        EXPECT_EQ(lock, LR);
        EXPECT_EQ(protection_at(db->as_start + offset), DWORD(PAGE_READONLY));
    }
    // One page beyond the rectangle made at i = 150 lies the run allocated right after it; the
    // lookup gives the run's start, and reading its last byte, 8999, then needs the whole run.
    char* run = static_cast<char*>(db->db_alloc->large_object_of(db->as_start + offsets[n / 2] + DB_PAGE_SIZE));
    ASSERT_TRUE(run);
    EXPECT_EQ(run[8999], 0);
    db->db_alloc->self_check();
    db->self_check();
    db->close();
    squatter->close();
}

// A page read along whose header is damaged is left for a fetch of its own, which refuses
// it when it is used; the pages before and after it are read as ever.
TEST_F(Databases, ADamagedPageReadAlongIsRefusedWhenUsed)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    std::vector<size_t> offsets;
    for (int i = 0; i < 40; ++i) {
        offsets.push_back(size_t(reinterpret_cast<char*>(new_rect(db, i, 1, nullptr)) - db->as_start));
        db->db_alloc->alloc(3900, vl_typespec::get_char(), 3900, true);
    }
    db->close();
    // Rounds the rectangle's offset down to the start of its page. Offsets from as_start are also
    // offsets in the file, so the same number is used on the file's bytes and for the address in
    // the report.
    const size_t damaged = offsets[20] & ~size_t(DB_PAGE_SIZE - 1);
    {
        std::string bytes = file_bytes(path_);
        // Eight bytes cover the first two 4-byte fields of the page header, the group and the
        // count of free bytes. The rectangle itself stays intact, so a refusal can only come from
        // the header.
        std::memset(&bytes[damaged], 0x7f, 8);
        write_file(path_, bytes);
    }
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    // The rectangles are not linked; each is reached by its offset, so the refusal at 20 does not
    // cut off the 19 after it.
    for (int i = 0; i < 40; ++i) {
        auto* r = reinterpret_cast<Rect*>(db->as_start + offsets[i]);
        if (i == 20) {
            const std::string report = report_of([&] {
                // The volatile variable keeps the read from being optimised away, and with it the
                // fault that has to happen inside report_of.
                volatile int area = r->area();
                (void)area;
            });
            EXPECT_EQ(report.rfind("vl_err_heap_corruption - The page at " + hex(db->as_start + damaged) + " of ", 0), 0u)
                << report;
        } else
            EXPECT_EQ(r->area(), i) << i;
    }
    db->close();
}

// With the pointer check on, a pointer past the database's end is reported while the
// page is relocated, naming the object's own address.
TEST_F(Databases, IllegalPointersAreReportedDuringRelocation)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    Rect* r = new_rect(db, 1, 1, nullptr);
    // Neither null nor inside the database: 4 bytes past its size at this moment. Storing it
    // raises nothing here; it is found when the page is fetched after the reopen.
    r->next = reinterpret_cast<Rect*>(db->as_start + db->size() + 4);
    db->db_alloc->create_root("bad")->set_raw_value(r, 0);
    db->close();
    // This switch is global to the process, so it is put back to 0 at the end for the tests that
    // follow.
    _vl_int.check_illegal_pointers = 1;
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    r = static_cast<Rect*>(db->db_alloc->find_root("bad")->value());
    // Capturing starts before the first access to the rectangle, because that access fetches the
    // page and prints the line. The pointer is only reported: the page still becomes usable and
    // area() answers 1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(r->area(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "illegal beyond end of db ptr " + hex(r->next) + " found during relocation at " + hex(r) + ":16 in Rect\n");
    _vl_int.check_illegal_pointers = 0;
    db->close();
}

// Threads that touch pages another thread is fetching wait for it and see whole pages.
TEST_F(Databases, ReadersOnSeveralThreads)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    Rect* list = nullptr;
    for (int i = 1; i <= 40; ++i) {
        list = new_rect(db, i, 1, list);
        db->db_alloc->alloc(4000, vl_typespec::get_char(), 4000, true);  // one rectangle a page
    }
    db->db_alloc->create_root("many")->set_raw_value(list, 0);
    db->close();
    db = VLDB::open(path_.c_str(), 1, 0, 0);
    auto* head = static_cast<Rect*>(db->db_alloc->find_root("many")->value());
    // One slot for each thread, so the readers never write to the same element; the sums are read
    // only after all of them have been joined.
    std::vector<int> sums(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // Each reading thread holds a handler object of its own for as long as it touches the
            // database.
            _VKR_fault_handler scope;
            for (const Rect* r = head; r; r = r->next)
                sums[t] += r->area();
        });
    for (std::thread& t : readers)
        t.join();
    // Every thread must see all 40 areas: 1 + 2 + ... + 40 = 820.
    EXPECT_EQ(sums, std::vector<int>(4, 820));
    db->close();
}

TEST_F(Databases, PageDumpLine)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    testing::internal::CaptureStdout();
    db->root_page->dump();
    char expected[160];
    // The line contains addresses that differ between runs, so the expected text is put together
    // from the live database. The root page is at offset 0 and read-locked straight after
    // creation.
    std::snprintf(expected, sizeof expected, "   Page    0 %s, buffer %s, offset      0, lock=LR (root)\n",
                  hex(db->root_page).c_str(), hex(db->as_start).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    db->close();
}

TEST_F(Databases, LocksAreProtectionsAndSaveWritesTheHeaderLast)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    fill_shapes(db);
    db->close();
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    auto* r = static_cast<Rect*>(db->db_alloc->find_root("shapes")->value());
    int lock = -1;
    // Taking the root's value hands out a pointer without touching the page it points to, so there
    // is no lock to report yet.
    EXPECT_FALSE(db->page_lock(r, &lock)) << "not fetched before the first access";
    EXPECT_EQ(protection_at(r), DWORD(0));
    EXPECT_EQ(r->area(), 30);
    ASSERT_TRUE(db->page_lock(r, &lock));
    EXPECT_EQ(lock, LR);
    EXPECT_EQ(protection_at(r), DWORD(PAGE_READONLY));
    // The write to a read-only page is what turns the lock into LW; no call announces it.
    r->w = 5;
    db->page_lock(r, &lock);
    EXPECT_EQ(lock, LW);
    EXPECT_EQ(protection_at(r), DWORD(PAGE_READWRITE));
    // Saving puts the page back to read-only, so that the next write is noticed again and the page
    // gets saved again.
    db->save();
    db->page_lock(r, &lock);
    EXPECT_EQ(lock, LR);
    EXPECT_EQ(protection_at(r), DWORD(PAGE_READONLY));
    // Makes the page writable ahead of a write. The count afterwards tells how many pages this
    // changed, so the same call repeated gives 0.
    vaultine::touch(r, 1);
    EXPECT_EQ(_VKR_touched(), 1);
    vaultine::touch(r, 1);
    EXPECT_EQ(_VKR_touched(), 0) << "already writable";
    db->close();
    db = VLDB::open(path_.c_str(), 1, 0, 0);
    // The width of 5 stored before the save gives 5 * 10 = 50; the other two areas are unchanged.
    EXPECT_EQ(shapes_of(db), "rect:50 rect:20 rect:10 ");
    db->close();
}

// A save that fails on a page leaves the header on disk as it was and the pages marked
// written: the next save writes them all again, the header last.
TEST_F(Databases, FailedSaveKeepsTheOldHeaderAndIsRepeated)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    fill_shapes(db);
    db->save();
    // The file as the good save left it; its first 4096 bytes are what the failed save must not
    // alter.
    std::string saved = file_bytes(path_);
    for (int i = 0; i < 3; ++i)
        db->db_alloc->alloc(4000, vl_typespec::get_char(), 4000, true);
    // Arms a write failure with EIO for the next save; the call with zeros below disarms it, and
    // must come before the save is repeated.
    storage_test_fail_write(2, EIO);
    EXPECT_EQ(report_of([&] { db->save(); }).rfind("vl_err_cant_write_to_file - WriteFile failed: ", 0), 0u);
    EXPECT_EQ(file_bytes(path_).substr(0, 4096), saved.substr(0, 4096)) << "the header was not written";
    storage_test_fail_write(0, 0);
    db->save();
    unsigned size = db->size();
    db->close();
    // After the repeated save the file is as long as the database says, so the pages added before
    // the failure have all reached it.
    EXPECT_EQ(file_bytes(path_).size(), size);
    db = VLDB::open(path_.c_str(), 1, 0, 0);
    EXPECT_EQ(db->size(), size);
    EXPECT_EQ(shapes_of(db), "rect:30 rect:20 rect:10 ");
    EXPECT_EQ(db->get_n_roots(), 1u);
    EXPECT_EQ(db->find_root("shapes"), db->db_alloc->find_root("shapes"));
    EXPECT_EQ(db->tag_of(&rect_typespec()), 24u) << "the first type of the database's own";
    db->db_alloc->self_check();
    db->close();
}

TEST_F(Databases, ReadOnlyAndBeyondTheEnd)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    fill_shapes(db);
    db->close();
    size_t file_size = file_bytes(path_).size();
    db = VLDB::open(path_.c_str(), 1, 0, 0);
    auto* r = static_cast<Rect*>(db->db_alloc->find_root("shapes")->value());
    EXPECT_EQ(r->area(), 30) << "reading is allowed";
    // Volatile, so the store in the lambda is really carried out and faults on the read-only page.
    volatile int* w = &r->w;
    EXPECT_EQ(report_of([&] { *w = 7; }),
              "vl_err_write_permission_denied - Attempt to write to a readonly database (" + path_ + ").");
    EXPECT_EQ(report_of([&] { db->db_alloc->alloc(4000, vl_typespec::get_char(), 4000, true); }),
              "vl_err_write_permission_denied - Can not grow a read_only database (" + path_ + ").");
    EXPECT_EQ(report_of([&] { db->destroy(); }),
              "vl_err_write_permission_denied - Attempt to destroy a read-only database (" + path_ + ")");
    db->close();
    EXPECT_FALSE(VLDB::is_open(db));
    EXPECT_EQ(file_bytes(path_).size(), file_size) << "kept by the refused destroy";

    db = VLDB::open(path_.c_str(), 0, 0, 0);
    // Past the database's size but still inside its sub-range, which the assertion checks. Only
    // there does the engine know which database the address belongs to and can name it in the
    // report.
    volatile char* beyond = db->as_start + db->size() + 100;
    ASSERT_LT(const_cast<char*>(beyond), db->as_end());
    EXPECT_EQ(report_of([&] { (void)*beyond; }),
              "vl_err_illegal_pointer - Attempt to dereference the persistent pointer " + hex(const_cast<char*>(beyond)) +
                  ", but it is beyond the end of the database (" + path_ + ").");
    int local = 0;
    vaultine::touch(&local, 1);
    EXPECT_EQ(_VKR_touched(), 0) << "a transient address is left alone";
    // Destroying also removes the file, which the same call refused to do while the database was
    // open read-only.
    db->destroy();
    EXPECT_FALSE(file_exists(path_));
}

TEST_F(Databases, OpenAndCreateRefusals)
{
    std::string missing = temp_path("missing.db");
    std::string shorter = temp_path("short.db");
    std::string creating = temp_path("creating.db");
    std::string newer = temp_path("newer.db");
    // 47 bytes is one short of the 48 that hold the text, the page size and both version numbers.
    write_file(shorter, std::string(47, 'x'));
    // 17 characters and 4079 zeros make a full page of 4096, so it is the text and not the length
    // that gets this file refused.
    write_file(creating, std::string("HFILE IN_CREATION") + std::string(4079, '\0'));
    VLDB::create(newer.c_str(), 0600, 1, 0)->close();
    std::string header = file_bytes(newer);
    // The low byte of the second version number: the file now says 1.3 where 1.2 is expected.
    header[46] = 3;
    write_file(newer, header);
    std::string long_name(600, 'n');
    // The lambdas refer to the strings above, which outlive the loop. Reports are compared whole,
    // so a change of wording or punctuation in the engine fails here.
    struct Case {
        std::function<void()> run;
        std::string report;
    } cases[] = {
        {[&] { VLDB::open(missing.c_str(), 0, 0, 0); },
         "vl_err_database_not_found - Database " + missing + " could not be found."},
        {[&] { VLDB::open(missing.c_str(), 1, 0600, 0); },
         "vl_err_write_permission_denied - A database can not be created read-only (" + missing + ")"},
        {[&] { VLDB::open(shorter.c_str(), 0, 0, 0); }, "vl_err_not_a_database - " + shorter + " is not a valid database."},
        {[&] { VLDB::open(creating.c_str(), 1, 0, 0); },
         "vl_err_not_a_database - " + creating + " is not a valid database."},
        {[&] { VLDB::open(newer.c_str(), 0, 0, 0); },
         "vl_err_version_mismatch - Database " + newer +
             " has a format version 1.3, which is incompatible with format 1.2 of this Vaultine/VLT Release (2.5.0)"},
        {[&] { VLDB::create(shorter.c_str(), 0600, 0, 0); },
         "vl_err_database_exists - The database " + shorter + " exists, and overwrite option is not specified."},
        {[&] { VLDB::create(temp_path("no/such/folder.db").c_str(), 0600, 1, 0); },
         "vl_err_database_not_found - The database \"" + temp_path("no/such/folder.db") + "\" could not be found."},
        {[&] { VLDB::open(nullptr, 0, 0, 0); }, "vl_err_invalid_pathname - The pathname is empty."},
        {[&] { VLDB::open(long_name.c_str(), 0, 0, 0); },
         "vl_err_invalid_pathname - The pathname \"" + long_name + "\" is too long."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report_of(c.run), c.report);
    EXPECT_EQ(_vl_int.databases, nullptr) << "failed opens leave nothing registered";

    // The third argument, a file mode, lets open create a missing file; with 0 there the same path
    // was refused as not found in the table above.
    VLDB* db = VLDB::open(missing.c_str(), 0, 0600, 0);
    EXPECT_EQ(db->size(), 4096u) << "created on open";
    // The database is open in this same process, so both kinds of open are told it is in use. An
    // open for update from another process is told it is locked instead.
    for (int read_only : {0, 1})
        EXPECT_EQ(report_of([&] { VLDB::open(missing.c_str(), read_only, 0, 0); }),
                  "vl_err_database_in_use - The database " + missing + " exists, and is already in use.");
    db->close();
}

TEST_F(Databases, FileLayerKindsBecomeTheDatabaseErrors)
{
    // Calls the translation directly, with a made-up path and reason, so no file is involved.
    // Kinds 6, 7 and 10 share one report, as do 8 and 11; kinds 3, 9 and 12 leave the reason out.
    struct Case {
        int kind;
        std::string report;
    } cases[] = {
        {1, "vl_err_database_is_locked - Read/write-access to the database \"/d/x.db\" is denied (why)."},
        {3, "vl_err_database_exists - The database \"/d/x.db\" already exists."},
        {6, "vl_err_file - Database open/create error: \"why\""},
        {7, "vl_err_file - Database open/create error: \"why\""},
        {8, "vl_err_invalid_pathname - The pathname \"/d/x.db\" is invalid (why)."},
        {9, "vl_err_database_not_found - The database \"/d/x.db\" could not be found."},
        {10, "vl_err_file - Database open/create error: \"why\""},
        {11, "vl_err_invalid_pathname - The pathname \"/d/x.db\" is invalid (why)."},
        {12, "vl_err_write_permission_denied - Read/write-access to the database \"/d/x.db\" is denied.  The "
             "file-system is read-only."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report_of([&] { vl_database_open_failed(c.kind, "/d/x.db", "why"); }), c.report) << c.kind;
}

TEST_F(Databases, TransientDatabaseAndRecovery)
{
    VLDB* transient = VLDB::transient();
    int local = 0;
    // An address that lies in no open database belongs to the transient one, while an address
    // inside a mapped database gives that database, as checked further down.
    EXPECT_EQ(VLDB::of(&local), transient);
    for (auto run : std::vector<std::function<void()>>{[&] { transient->close(); }, [&] { transient->destroy(); },
                                                       [&] { transient->size(); }, [&] { VLDB::is_open(transient); }})
        EXPECT_EQ(report_of(run), "vl_err_database_transient - Illegal operation on transient database");

    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    EXPECT_EQ(VLDB::of(db->as_start + 100), db);
    db->close();
    std::string bytes = file_bytes(path_);
    // The byte right after the 24 bytes of text. Opening still succeeds with it set; the refusal
    // comes on the first use, here size().
    bytes[24] = 1;  // the dirty flag
    write_file(path_, bytes);
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    EXPECT_EQ(report_of([&] { db->size(); }),
              "vl_err_database_needs_recovery - Trying to access a database which needs recovery (" + path_ + ").");
    db->close();
    // The comparison covers the whole file, so the flag too must survive the close and the
    // database keeps asking for recovery.
    EXPECT_EQ(file_bytes(path_), bytes) << "a database that needs recovery is not written";
}

TEST_F(Databases, GrowthStopsAtTheNextDatabase)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 1);
    VLDB* next = VLDB::create(temp_path("next.db").c_str(), 0600, 1, 0);
    // The second database must start exactly where the first one ends, or there would be room left
    // to grow into.
    ASSERT_EQ(next->as_start, db->as_end());
    std::string report = "<nothing thrown>";
    // A block of 4064 bytes takes a page to itself, and a sub-range of 1 MB has 256 pages, so 300
    // rounds are more than enough to reach the refusal. The loop ends at the first report.
    for (int i = 0; i < 300 && report == "<nothing thrown>"; ++i)
        report = report_of([&] { db->db_alloc->alloc(4064, vl_typespec::get_char(), 4064, true); });
    EXPECT_EQ(report, "vl_err_address_space_exhausted - Cannot grow address space for database " + path_ +
                          ". Allocating new page failed.");
    // All of the sub-range was used, and the refused allocation did not change the size.
    EXPECT_EQ(db->size(), 1u << 20);
    db->close();
    next->close();
}

// A database grown past the sub-range it was made with: each page, the last ones too, is
// found once in memory (the first of a walk not before), whatever the order it comes in,
// and again after the pages were given back; addresses around the sub-range find nothing.
TEST_F(Databases, PagesBeyondTheFirstSubRangeAreFound)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 1);
    const unsigned first_range = db->as_size;
    std::vector<size_t> offsets;
    // Goes on until the size is at least 8 pages beyond the first sub-range. No other database is
    // placed behind this one, so it can grow.
    while (db->size() < first_range + 8 * DB_PAGE_SIZE) {
        auto* block = static_cast<char*>(db->db_alloc->alloc(4064, vl_typespec::get_char(), 4064, true));
        *block = char('A' + offsets.size() % 26);
        offsets.push_back(size_t(block - db->as_start));
    }
    ASSERT_GT(db->as_size, first_range);
    int lock = -1;
    ASSERT_TRUE(db->page_lock(db->as_start + offsets.back(), &lock));
    EXPECT_EQ(lock, LW);
    db->self_check();
    db->close();

    db = VLDB::open(path_.c_str(), 0, 0, 0);
    // The structure check last: the allocator's part reads every page.
    auto read_all = [&](bool backwards) {
        for (size_t k = 0; k < offsets.size(); ++k) {
            size_t i = backwards ? offsets.size() - 1 - k : k;
            char* block = db->as_start + offsets[i];
            // A walk in order reads pages ahead of the one it faults on: only the first page
            // of a walk is surely not there yet.
            if (k == 0)
                ASSERT_FALSE(db->page_lock(block, &lock)) << "block " << i << " before its first access";
            ASSERT_EQ(*block, char('A' + i % 26)) << "block " << i;
            ASSERT_TRUE(db->page_lock(block, &lock)) << "block " << i;
            EXPECT_EQ(lock, LR);
        }
        db->self_check();
    };
    read_all(true);
    // At least one page for each block, so the second walk starts with none of them in memory, as
    // its first check demands.
    EXPECT_GE(db->return_all_pages(), offsets.size());
    read_all(false);
    // The page just before the start, the first address past the end and one 64 pages further: the
    // lookup must answer false for them instead of going outside its tables.
    for (const char* outside : {db->as_start - DB_PAGE_SIZE, db->as_end(), db->as_end() + 64 * DB_PAGE_SIZE})
        EXPECT_FALSE(db->page_lock(outside, &lock));
    db->close();
}

// Opening reads the system pages only; choosing a page reads none just to reject it,
// except the search among unmapped pages, which stops after an eighth of them.
TEST_F(Databases, PagesReadAreBounded)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    for (int i = 0; i < 96; ++i)
        db->db_alloc->alloc(2056, vl_typespec::get_char(), 2056, true);  // 2000 bytes left in each page
    db->close();

    unsigned long before = vl_pages_read();
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    // The count comes from the group's own record, so the test holds if the number of system pages
    // changes.
    EXPECT_EQ(vl_pages_read() - before, db->db_alloc->group_record(0)->count()) << "the system pages";
    struct Case {
        size_t bytes;
        unsigned long reads;
    } cases[] = {
        {2200, 0},       // no class holds pages with room for it: a new page
        {2040, 97 / 8},  // class 6 pages, all too full, looked at up to the limit
    };
    for (const Case& c : cases) {
        before = vl_pages_read();
        db->db_alloc->alloc(c.bytes, vl_typespec::get_char(), vl4u(c.bytes), true);
        EXPECT_EQ(vl_pages_read() - before, c.reads) << c.bytes;
    }
    db->close();
}

TEST_F(Databases, FreedRunsAreJudgedWithoutReadingThem)
{
    VLDB* db = VLDB::create(path_.c_str(), 0600, 1, 0);
    // 9000 bytes need three pages, as two hold only 8192. Freed before the close, the run is known
    // after the reopen only from what the file records.
    db->db_alloc->free(db->db_alloc->alloc(9000, vl_typespec::get_char(), 9000, true));
    db->close();
    db = VLDB::open(path_.c_str(), 0, 0, 0);
    struct Case {
        size_t bytes;
        unsigned long reads;
    } cases[] = {
        {20000, 0},  // the map says the freed run has three pages: too small
        {9000, 3},   // taken: its three pages are read and zeroed
    };
    for (const Case& c : cases) {
        unsigned long before = vl_pages_read();
        char* obj = static_cast<char*>(db->db_alloc->alloc(c.bytes, vl_typespec::get_char(), vl4u(c.bytes), true));
        EXPECT_EQ(vl_pages_read() - before, c.reads) << c.bytes;
        // The last byte of the object must lead back to its start, which shows that the whole run
        // belongs to it.
        EXPECT_EQ(db->db_alloc->large_object_of(obj + c.bytes - 1), obj);
    }
    db->db_alloc->self_check();
    db->close();
}

// Committing pages one by one with changing protections splits the mapping until the
// kernel's limit on mappings answers ENOMEM: reported, not a crash.
TEST(DatabasePages, DISABLED_ChildRunsOutOfMappings)
{
    char* start = nullptr;
    unsigned size = 0;
    // 0x30000000 bytes are 768 MB, enough for 98304 commits at one page in every two.
    vl_get_address_space(nullptr, 0x30000000, &start, &size);
    std::string report = "<nothing thrown>";
    // Leaves an uncommitted page between two committed ones, so neighbours can not merge and each
    // commit adds to the number of mappings.
    for (unsigned offset = 0; offset < size && report == "<nothing thrown>"; offset += 2 * 4096)
        report = report_of([&] { vl_map_memory(start + offset, 4096, vl_read_only); });
    std::string description = tomelo::SystemErrorText(8);
    // Only the start and the end of the report are compared, because the address between them
    // depends on where the limit was reached.
    EXPECT_EQ(report.rfind("vl_err_internal - vl_map_memory: VirtualAlloc(0x", 0), 0u) << report;
    EXPECT_NE(report.find("PAGE_READONLY) failed - " + description + "\n (8)\n"), std::string::npos) << report;
}

TEST(DatabasePages, MappingLimitIsReported)
{
    // Run in a child because it uses up the mappings of its whole process, which would make later
    // tests fail for want of memory.
    EXPECT_EQ(run_child_test("DatabasePages.DISABLED_ChildRunsOutOfMappings", {}), 0);
}
