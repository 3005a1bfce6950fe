// A worked example of the engine's use: persistent classes with virtual functions, a graph under a named root, read back by a second process.
//
// The steps a program takes:
//   1. vltcorepr_start() at its start, then each persistent class's typespec registered
//      (vl_ts<T>::the_instance.initialize()), then vl_transaction::initialize();
//   2. a _VKR_fault_handler on the stack of every thread that touches persistent data;
//   3. vl_database::create or open;
//   4. an update transaction, objects made with new (database or neighbour, typespec),
//      the entry object stored under a root, commit;
//   5. in another run: open, a read-only transaction, the root's value, and from there
//      plain pointers and virtual calls: the engine maps each page on first touch and
//      gives its objects this run's virtual tables (a typespec's fetch hooks run then).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Engine/vltcorepr.h"
#include "tests/Engine/EngineSession.h"

using namespace vl_vlt;

namespace {

// A metro line: stations linked to the next one, some with a change to another line.
class Station {
public:
    virtual ~Station() = default;
    virtual std::string describe() const
    {
        std::string text = std::string("station ") + name;
        if (transfer)
            text += " (change for " + transfer->describe() + ")";
        return text;
    }
    char name[16] = {};
    Station* next = nullptr;
    Station* transfer = nullptr;
};

class Terminus : public Station {
public:
    std::string describe() const override { return std::string("terminus ") + name + " with " + std::to_string(platforms) + " platforms"; }
    int platforms = 0;
};

// Where the pointers and the virtual-table pointer of a station lie: pointer offsets
// ended by -1, then virtual-table offsets ended by -1.
const intptr_t* station_layout()
{
    static intptr_t layout[5];
    Station probe;
    auto at = [&](const void* field) {
        return reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&probe);
    };
    const intptr_t values[] = {at(&probe.next), at(&probe.transfer), -1, at(&probe), -1};
    std::memcpy(layout, values, sizeof layout);
    return layout;
}

} // namespace

// The typespecs, defined once beside the classes (a library exports them).
template <>
vl_vlt::vl_basic_typespec vl_vlt::vl_ts<Station>::the_instance{"Station", sizeof(Station), station_layout(),
                                                               vl_vlt::vl_probe_for<Station>()};
template <>
vl_vlt::vl_basic_typespec vl_vlt::vl_ts<Terminus>::the_instance{"Terminus", sizeof(Terminus), station_layout(),
                                                                vl_vlt::vl_probe_for<Terminus>()};

namespace {

template <class T>
vl_typespec* ts()
{
    return vl_typespec::get_internal(vl_ts<T>::the_instance);
}

template <class T>
T* make(const void* near_or_db, vl_database* db, const char* name)
{
    T* station = db ? new (db, ts<T>()) T : new (near_or_db, ts<T>()) T;
    std::strcpy(station->name, name);
    return station;
}

class Example : public ::testing::Test {
protected:
    Example()
    {
        vltcorepr_start();
        vl_ts<Station>::the_instance.initialize();
        vl_ts<Terminus>::the_instance.initialize();
        vl_transaction::initialize();
    }
    ~Example() override
    {
        vaultine::deregister_type(&vl_ts<Terminus>::the_instance);
        vaultine::deregister_type(&vl_ts<Station>::the_instance);
        vltcorepr_stop();
    }
    _VKR_fault_handler scope_;
    std::string path_ = vl_vlt::test::temp_path("metro.db");
};

const char* const kLine =
    "station Alder (change for terminus Harbour with 4 platforms) > station Birch > terminus Cedar with 2 platforms";

} // namespace

TEST_F(Example, AGraphUnderANamedRootIsWalkedInASecondProcess)
{
    vl_database* db = vl_database::create(path_.c_str(), 0600, 1, 0);
    vl_transaction::begin(vl_transaction::update);
    auto* cedar = make<Terminus>(nullptr, db, "Cedar");
    cedar->platforms = 2;
    auto* harbour = make<Terminus>(nullptr, db, "Harbour");
    harbour->platforms = 4;
    // A neighbour's address places the new object beside it, in the same database.
    auto* birch = make<Station>(cedar, nullptr, "Birch");
    auto* alder = make<Station>(birch, nullptr, "Alder");
    alder->next = birch;
    alder->transfer = harbour;
    birch->next = cedar;
    db->create_root("Line 1")->set_value(alder, ts<Station>());
    vl_transaction::commit();
    db->close();

    EXPECT_EQ(vl_vlt::test::run_child_test("Example.DISABLED_ChildWalksTheLine", {"EXAMPLE_DB=" + path_}), 0);
}

// The second process: another load address for the program, so other virtual tables.
TEST_F(Example, DISABLED_ChildWalksTheLine)
{
    const char* path = std::getenv("EXAMPLE_DB");
    ASSERT_NE(path, nullptr);
    vl_database* db = vl_database::open(path, 1, 0, 0);
    // A fetch hook sees every station as its page is brought in, after its pointers and
    // virtual table were set for this run.
    static std::string fetched;
    ts<Station>()->_set_fetch_hook(
        1, [](void* object, intptr_t, void*, void*) { fetched += static_cast<Station*>(object)->name[0]; }, nullptr);
    vl_transaction::begin(vl_transaction::read_only);

    // By the root: its value, checked against the type it was stored with.
    auto* first = static_cast<Station*>(db->find_root("Line 1")->get_value(ts<Station>()));
    std::string line;
    for (Station* s = first; s; s = s->next)
        line += (line.empty() ? "" : " > ") + s->describe();
    EXPECT_EQ(line, kLine);
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, "AB");
    ts<Station>()->_unset_fetch_hook(1);

    // By the cursor: every object of the database with its typespec.
    std::map<std::string, int> kinds;
    vl_object_cursor cursor(db);
    for (cursor.first(); cursor.more(); cursor.next()) {
        void* object;
        vl_typespec* type;
        unsigned count;
        ASSERT_TRUE(cursor.current(object, type, count));
        kinds[type->get_name()]++;
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"Station", 2}, {"Terminus", 2}}));

    vl_transaction::commit();
    db->close();
}
