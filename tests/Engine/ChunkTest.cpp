// Blocks inside database pages: body sizes and runs, freeing with coalescing, reuse of runs, checks, trace and dump.
#include <cstring>

#include "Engine/LargeObjectMap.h"
#include "Engine/PageGroup.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

// Gives each test a new database. Tests that loop over cases call open_fresh() again, so that
// their page numbers and free sizes don't depend on the case before.
class Chunks : public EngineSession {
protected:
    void SetUp() override { open_fresh(); }
    void TearDown() override
    {
        // SetUp may fail before there is a database, which leaves the pointer null.
        if (db_)
            db_->destroy();
    }
    void open_fresh()
    {
        // The same path is used each time, so the old database has to go before the new one is
        // created.
        if (db_)
            db_->destroy();
        db_ = VLDB::create(temp_path("chunks.db").c_str(), 0600, 1, 0);
        dba_ = db_->db_alloc;
    }
    // A char takes one byte, so the count equals the size and the allocator's size check passes
    // for any n.
    void* chars(size_t n) { return dba_->alloc(n, vl_typespec::get_char(), vl4u(n), true); }
    // Free bodies along the page's free list, newest first.
    std::vector<vl4u> free_list(void* obj)
    {
        std::vector<vl4u> sizes;
        for (_DB_object_header* f = dba_->page_header_of(obj)->first_free(); f; f = f->get_next())
            sizes.push_back(f->free_size());
        return sizes;
    }

    VLDB* db_ = nullptr;
    _DB_alloc* dba_ = nullptr;
};

// The diagnostics switches are read by the first allocator after the engine starts.
class ChunksVerified : public Chunks {
protected:
    void SetUp() override
    {
        setenv("VL_VLT_VERIFY_ALLOC", "1", 1);
        Chunks::SetUp();
    }
    // The variable stays set until the database is gone, then is removed so that later tests run
    // without the check.
    void TearDown() override
    {
        Chunks::TearDown();
        unsetenv("VL_VLT_VERIFY_ALLOC");
    }
};

class ChunksTraced : public Chunks {
protected:
    void SetUp() override
    {
        setenv("VL_VLT_TRACE_ALLOC", "1", 1);
        Chunks::SetUp();
    }
    void TearDown() override
    {
        Chunks::TearDown();
        unsetenv("VL_VLT_TRACE_ALLOC");
    }
};

} // namespace

// The first allocation of a fresh database appends page 1 (or a run behind page 0).
TEST_F(Chunks, BodySizesAndRuns)
{
    // An empty page offers a body of 4064 bytes, and each further block costs an 8-byte header: a
    // body of 16 leaves 4064 - 16 - 8 = 4040. After 4056 bytes only 8 would be left, room for a
    // header and no body, so the object gets them. Larger bodies take whole pages with 32 bytes of
    // headers: 8160 + 32 fills two pages exactly, and 8161, rounded to 8168, needs a third.
    struct Case {
        size_t bytes;
        vl4u block;
        bool extra;
        bool large;
        vl4u pages;
        vl4u free_after;
        vl4u largest_after;
    } cases[] = {
        {1, 8, false, false, 1, 4048, 4048},
        {12, 16, false, false, 1, 4040, 4040},
        {4048, 4048, false, false, 1, 8, 8},
        {4056, 4064, true, false, 1, 0, 0},  // 8 bytes left over go to the object
        {4064, 4064, false, false, 1, 0, 0},
        {4065, 4072, false, true, 2, 0, 0},
        {8160, 8160, false, true, 2, 0, 0},
        {8161, 8168, false, true, 3, 0, 0},
        {10000, 10000, false, true, 3, 0, 0},
    };
    for (const Case& c : cases) {
        open_fresh();
        char* obj = static_cast<char*>(chars(c.bytes));
        _DB_object_header* h = header_of(obj);
        _DB_page_header* ph = dba_->page_header_of(obj);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(h->get_block_size(dba_), c.block);
        EXPECT_EQ(h->has_extra_bytes(), c.extra);
        EXPECT_EQ(h->is_large(), c.large);
        EXPECT_EQ(h->count(), c.bytes);
        EXPECT_EQ(_DB_object_header::pages_spanned(h, c.block), c.pages);
        EXPECT_EQ(dba_->n_pages(), 1 + c.pages);
        EXPECT_EQ(ph->free_bytes(), c.free_after);
        EXPECT_EQ(ph->largest_free(), c.largest_after);
        EXPECT_EQ(dba_->which_page(ph), 1u);
        // An address in the last page of a run must lead back to the object's start; for a small
        // object the answer is null.
        EXPECT_EQ(dba_->large_object_of(obj + (c.pages - 1) * 4096), c.large ? obj : nullptr);
        EXPECT_EQ(dba_->large_object_of(obj), c.large ? obj : nullptr);
        ph->verify(dba_, 1, true);
        for (size_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(obj[i], 0) << "bodies come zeroed";
    }
}

TEST_F(Chunks, SizeChecksAndTheArrayCookie)
{
    // Five ints with the 8-byte count before them: 28 bytes, a 32-byte body.
    void* v = dba_->alloc(28, vl_typespec::get_int(), 5, true);
    EXPECT_TRUE(header_of(v)->has_vector_header());
    EXPECT_EQ(header_of(v)->get_block_size(dba_), 32u);
    // Both sizes are accepted for five ints: 20 bytes without the count, 28 with it. The 22 and 24
    // below match neither.
    void* plain = dba_->alloc(20, vl_typespec::get_int(), 5, true);
    EXPECT_FALSE(header_of(plain)->has_vector_header());
    for (size_t bytes : {22, 24})
        EXPECT_EQ(report_of([&] { dba_->alloc(bytes, vl_typespec::get_int(), 5, true); }),
                  "vl_err_operator_new_args - Error detected in array size.  The compiler is trying to allocate " +
                      std::to_string(bytes) +
                      " bytes, but the count/typespec given to persistent new requires 20 bytes.");
    // A count of 0 means a single object, so the size must be exactly that of the type and the
    // message speaks of an object, not an array.
    EXPECT_EQ(report_of([&] { dba_->alloc(10, vl_typespec::get_int(), 0, true); }),
              "vl_err_operator_new_args - Error detected in object size.  The compiler is trying to allocate 10 bytes, "
              "but the typespec given to persistent new requires 4 bytes.");
    EXPECT_EQ(report_of([&] { dba_->alloc(4, nullptr, 0, true); }),
              "vl_err_operator_new_args - A non-null vl_typespec* argument must be supplied for persistent allocation");
}

// Four 24-byte objects A B C D at the start of page 1, then its free tail of 3936.
TEST_F(Chunks, FreeingCoalescesOnBothSides)
{
    // A merge also gains the header between two blocks. B and C give 24 + 8 + 24 = 56, and B freed
    // between A and C gives 3 x 24 + 2 x 8 = 88. D touches the free tail and joins it: 24 + 8 +
    // 3936 = 3968. With all four freed, in either order, the page is back to 4064.
    struct Case {
        const char* frees;
        std::vector<vl4u> free_list;
    } cases[] = {
        {"B", {24, 3936}},
        {"BC", {56, 3936}},
        {"ACB", {88, 3936}},
        {"D", {3968}},
        {"ABCD", {4064}},
        {"DCBA", {4064}},
    };
    for (const Case& c : cases) {
        open_fresh();
        void* objects[4];
        for (void*& o : objects)
            o = chars(24);
        ASSERT_EQ(static_cast<char*>(objects[3]) - static_cast<char*>(objects[0]), 96);
        for (const char* f = c.frees; *f; ++f)
            dba_->free(objects[*f - 'A']);
        SCOPED_TRACE(c.frees);
        EXPECT_EQ(free_list(objects[0]), c.free_list);
        _DB_page_header* ph = dba_->page_header_of(objects[0]);
        // The page counts the free bodies only, not the headers in front of them.
        vl4u sum = 0;
        for (vl4u s : c.free_list)
            sum += s;
        EXPECT_EQ(ph->free_bytes(), sum);
        ph->verify(dba_, 1, true);
    }
    // The page emptied again is one free block, filled with 0xBA behind its header.
    unsigned char* body = static_cast<unsigned char*>(dba_->page_header_of(chars(8))->first_object()->body());
    dba_->free(body);
    EXPECT_EQ(body[0], 0xBA);
    // Byte 4000 lies far outside the 8 bytes just freed, so the fill must cover the whole merged
    // block.
    EXPECT_EQ(body[4000], 0xBA);
}

TEST_F(Chunks, DoubleFreeIsReported)
{
    void* a = chars(24);
    // Stays allocated behind a, so that the freed block can't merge with the page's free tail and
    // remains a block of its own.
    chars(24);
    dba_->free(a);
    EXPECT_EQ(report_of([&] { dba_->free(a); }),
              "vl_err_heap_corruption - Attempt to free an already freed block at persistent address " + hex(a));
    void* big = chars(10000);
    dba_->free(big);
    EXPECT_EQ(report_of([&] { dba_->free(big); }),
              "vl_err_heap_corruption - Attempt to free an already freed block at persistent address " + hex(big));
    // An address inside the run is not the start of an object, so it gets a different error from a
    // block freed twice.
    EXPECT_EQ(report_of([&] { dba_->free(static_cast<char*>(big) + 4096); }),
              "vl_err - Attempt to pass an invalid address to free");
}

TEST_F(Chunks, FreedRunsAreReusedByLargeObjectsThenBySmallOnes)
{
    char* big = static_cast<char*>(chars(10000));
    dba_->free(big);
    EXPECT_EQ(dba_->large_object_of(big + 2 * 4096), big) << "a freed run keeps its entries";
    EXPECT_EQ(dba_->page_header_of(big)->free_bytes(), 3 * 4096u - 32);
    // 9000 bytes and the headers still need three pages, so the freed run fits and is taken whole,
    // with nothing left free.
    char* again = static_cast<char*>(chars(9000));
    EXPECT_EQ(again, big);
    EXPECT_EQ(dba_->page_header_of(big)->free_bytes(), 0u);
    dba_->free(again);
    // No page of any class takes a small object: the run becomes three single pages.
    void* small = chars(100);
    EXPECT_EQ(dba_->page_header_of(small), dba_->page_header_of(big));
    // Once the run is split, its pages must no longer lead to the old large object. The page count
    // of 4 below shows that the database didn't grow for the small one.
    EXPECT_EQ(dba_->large_object_of(big + 2 * 4096), nullptr);
    EXPECT_EQ(dba_->group_record(1)->count(), 3u);
    EXPECT_EQ(dba_->n_pages(), 4u);
    dba_->self_check();
}

TEST_F(ChunksVerified, DamageIsReportedAtTheNextAllocation)
{
    void* a = chars(24);
    _DB_page_header* ph = dba_->page_header_of(a);
    // Makes the stored count differ from the sum over the free blocks, which the check works out
    // again.
    reinterpret_cast<vl4u*>(ph)[1] += 8;  // the free byte count
    // The first 60 characters end just after "n_free"; the rest of the report is not compared.
    EXPECT_EQ(report_of([&] { chars(24); }).substr(0, 60),
              "vl_err_internal - Assertion \"calculated_free_bytes == n_free");
    // Takes off the 8 added above and another 32, the size of a 24-byte body with its header,
    // before TearDown destroys the database with the check still switched on.
    reinterpret_cast<vl4u*>(ph)[1] -= 8 + 32;
}

TEST_F(ChunksTraced, AllocationTrace)
{
    testing::internal::CaptureStdout();
    // This allocation sets up the page. Its trace is captured and dropped, so that the expected
    // text covers only the second object.
    void* first = chars(24);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    void* second = chars(30);
    dba_->free(second);
    std::string trace = testing::internal::GetCapturedStdout();
    _DB_page_header* ph = dba_->page_header_of(first);
    // 30 bytes round up to 32, or 40 with the header. The first object left a free tail of 4064 -
    // 32 = 4032 bytes; when the second is freed it joins what remains of that tail, giving 4032 +
    // 8 = 4040 with the header.
    EXPECT_EQ(trace, "Entering _Page_header::findchunk.\n\treq sz = 32, typename = char, count = 30, has_vector_header= 0\n"
                     "\ttotal block size (with header) = 40\n"
                     "\tretval = " + hex(second) + ", page_header = " + hex(ph) +
                         "\nReturning from _Page_header::findchunk.\n"
                         "In _Page_header::freechunk.\n\tchunk = " + hex(header_of(second)) + ", page_header = " +
                         hex(ph) + ", chunk_size (with header) = 40, count = 30, vector_header = 0, typename = char\n"
                         "\t\tIn _Page_header::coalesce() - consolidating w/ next\n\t\tobj_head = " +
                         hex(header_of(second)) + ", new_free_block_head = " + hex(header_of(second)) +
                         ", total_size = 4040\n");
}

// The walk returns the array before the int allocated ahead of it. A count of 0 marks a single
// object, and at the end both the result and the type are null.
TEST_F(Chunks, ObjectsOfAPageNewestFirst)
{
    char* single = static_cast<char*>(dba_->alloc(4, vl_typespec::get_int(), 0, true));
    char* array = static_cast<char*>(dba_->alloc(28, vl_typespec::get_int(), 5, true));
    _DB_page_object_iterator it(dba_, dba_->page_header_of(single));
    vl_typespec* ts = nullptr;
    EXPECT_EQ(it.first(&ts), array + VL_ARRAY_COOKIE_SIZE) << "behind the array's count";
    EXPECT_EQ(ts, vl_typespec::get_int());
    EXPECT_EQ(it.count(), 5u);
    EXPECT_EQ(it.next(&ts), single);
    EXPECT_EQ(it.count(), 0u);
    EXPECT_EQ(it.pages_spanned(), 1u);
    EXPECT_EQ(it.next(&ts), nullptr);
    EXPECT_EQ(ts, nullptr);
}

// The mix gives the dump a single object, a freed gap, an array with its count and a two-page run.
// The whole output is compared, so a change in the order or sizes here also changes the expected
// file.
TEST_F(Chunks, DumpOfPages)
{
    dba_->alloc(4, vl_typespec::get_int(), 0, true);
    void* text = chars(100);
    dba_->alloc(28, vl_typespec::get_int(), 5, true);
    chars(5000);
    dba_->free(text);
    testing::internal::CaptureStdout();
    dba_->dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fixture("dump.txt"));
}
