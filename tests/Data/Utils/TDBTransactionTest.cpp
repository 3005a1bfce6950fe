// The transaction scope object over a manager that records what it is asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/TDBErrors.h"
#include "Data/TDBTransaction.h"

namespace {

// Takes TDBTransaction through the ways a scope can end and compares the calls its manager
// received, in order, with an expected list. The manager notes a begin or commit before it decides
// to fail, so refused calls are in the list too. Each scenario gets a new manager, so no calls or
// pending failures carry over.
class RecordingManager : public TDBManager {
 public:
  std::vector<std::string> calls;
  bool failBegin = false;
  int commitFailures = 0;  // the next commits that fail

  void beginTransaction(int mode) override {
    calls.push_back("begin " + std::to_string(mode));
    if (failBegin) throw new TException(DB_ERR_BEGIN);
  }
  void commitTransaction() override {
    calls.push_back("commit");
    if (commitFailures > 0) {
      // Counted down per failed commit, so a value of 1 fails the first commit and lets a second
      // one through.
      --commitFailures;
      throw new TException(DB_ERR_COMMIT, "disk full");
    }
  }
  void abortTransaction() override { calls.push_back("abort"); }

  void initialize() override {}
  bool exists(LPCSTR) override { return false; }
  void create(LPCSTR, int, bool, int) override {}
  void open(LPCSTR, int) override {}
  void close() override {}
  void copy(LPCSTR, bool) override {}
  void createRoot(LPCSTR, void*) override {}
  void* findRoot(LPCSTR) override { return nullptr; }
  void destroyRoot(LPCSTR) override {}
  void touch(const void*) override {}
  vl_vlt::vl_database* getDatabase() override { return nullptr; }
  void setName(LPCSTR) override {}
  CString getName() override { return CString(); }
  void destroyDatabase() override {}
};

// run sets the failures it wants and then opens the scope; calls is the exact record expected
// afterwards.
struct Scenario {
  const char* name;
  std::function<void(RecordingManager&)> run;
  std::vector<std::string> calls;
};

TEST(TDBTransactionTest, EveryWayOutOfAScopeClosesItsLevelOnce) {
  const Scenario scenarios[] = {
      {"scope ends", [](RecordingManager& m) { TDBTransaction t(&m, 1); }, {"begin 1", "commit"}},
      {"scope left by an exception",
       [](RecordingManager& m) {
         try {
           TDBTransaction t(&m, 0);
           throw 7;
         } catch (int) {
         }
       },
       {"begin 0", "commit"}},
      {"explicit commit",
       [](RecordingManager& m) {
         TDBTransaction t(&m, 1);
         t.commit();
       },
       {"begin 1", "commit"}},
      {"refused begin",
       [](RecordingManager& m) {
         // The constructor throws, so the language runs no destructor for t: neither commit nor
         // abort may follow.
         m.failBegin = true;
         try {
           TDBTransaction t(&m, 1);
         } catch (TException* e) {
           delete e;
         }
       },
       {"begin 1"}},
      {"failed commit at the end of the scope",
       [](RecordingManager& m) {
         // Here the commit fails inside the destructor. Nothing in this scenario catches, so the
         // failure must end there, leaving just the abort.
         m.commitFailures = 1;
         TDBTransaction t(&m, 1);
       },
       {"begin 1", "commit", "abort"}},
      {"failed commit while an exception leaves the scope",
       [](RecordingManager& m) {
         // The destructor runs while 7 is in flight; a second exception leaving it would terminate
         // the program.
         m.commitFailures = 1;
         try {
           TDBTransaction t(&m, 1);
           throw 7;
         } catch (int) {
         }
       },
       {"begin 1", "commit", "abort"}},
      {"failed explicit commit reaches the caller, the scope closes the level",
       [](RecordingManager& m) {
         // The first failure goes to the explicit commit and reaches the caller. While the stack
         // unwinds, before the catch body runs, the destructor tries again, uses up the second
         // failure and aborts.
         m.commitFailures = 2;
         try {
           TDBTransaction t(&m, 1);
           t.commit();
         } catch (TException* e) {
           EXPECT_TRUE(e->is(DB_ERR_COMMIT));
           delete e;
         }
       },
       {"begin 1", "commit", "commit", "abort"}},
  };
  for (const Scenario& s : scenarios) {
    RecordingManager manager;
    s.run(manager);
    EXPECT_EQ(manager.calls, s.calls) << s.name;
  }
}

}  // namespace
