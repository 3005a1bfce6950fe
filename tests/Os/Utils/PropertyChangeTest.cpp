// Registration, filtering, suppression and veto of property-change events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/Utils/TPropertyChangeSupport.h"

namespace {

// Logs each event as "name:property". A recorder made with new starts with the test's own
// reference, which the closing Release gives back; the support holds references of its own while
// the listener is registered.
class Recorder : public TPropertyChangeListener {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void propertyChange(TPropertyChangeEvent* e) override {
    m_log->push_back(m_name + ":" + e->getPropertyName());
    if (onEvent) onEvent(e);
  }
  LONG Release() override {
    // Counted before the base call, because that call may delete the object.
    ++releases;
    return TListener::Release();
  }
  // Called after the event is logged, so a handler that changes the registrations cannot lose the
  // entry.
  std::function<void(TPropertyChangeEvent*)> onEvent;
  int releases = 0;

 private:
  // Not owned: the log has to outlive the listener, so the tests declare it first.
  std::vector<std::string>* m_log;
  std::string m_name;
};

TEST(PropertyChange, NamesFilterAndRemovalsUndoOneAdditionEach) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* l = new Recorder(&log, "L");
  support.addPropertyChangeListener(l, "A");
  support.addPropertyChangeListener(l, "B");
  for (const char* name : {"A", "B", "C"}) support.firePropertyChange(name, "x", "y");
  EXPECT_EQ(log, (std::vector<std::string>{"L:A", "L:B"}));

  log.clear();
  // Takes away only the name A. The registration for B keeps the listener counted until its own
  // removal.
  support.removePropertyChangeListener(l, "A");
  for (const char* name : {"A", "B"}) support.firePropertyChange(name, "x", "y");
  EXPECT_EQ(log, (std::vector<std::string>{"L:B"}));
  EXPECT_EQ(support.listenerCount(), 1);
  support.removePropertyChangeListener(l, "B");
  EXPECT_EQ(support.listenerCount(), 0);
  l->Release();
}

TEST(PropertyChange, TwiceWithOneNameThenOneRemovalHearsNothing) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* l = new Recorder(&log, "L");
  support.addPropertyChangeListener(l, "A");
  support.addPropertyChangeListener(l, "A");
  // The two additions share one name, and the first removal already takes it away, so the event is
  // not heard. The listener still counts as registered until the second removal matches the second
  // addition.
  support.removePropertyChangeListener(l, "A");
  support.firePropertyChange("A", "x", "y");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(support.listenerCount(), 1);
  support.removePropertyChangeListener(l, "A");
  l->Release();
}

TEST(PropertyChange, NullNameMeansEveryEvent) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* l = new Recorder(&log, "L");
  support.addPropertyChangeListener(l, "A");
  // A null name widens the earlier registration to every event: Z is heard although only A was
  // named, and it is logged once, not once per addition.
  support.addPropertyChangeListener(l, nullptr);
  support.firePropertyChange("Z", "x", "y");
  EXPECT_EQ(log, (std::vector<std::string>{"L:Z"}));
  // Two additions need two removals, whatever names they were made with.
  support.removePropertyChangeListener(l);
  support.removePropertyChangeListener(l);
  l->Release();
}

TEST(PropertyChange, RemovingAStrangerFailsWithoutRelease) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  // Lives on the stack, so a reference dropped by mistake would be harmful. The release count must
  // stay 0, both with no listener registered and with another one present.
  Recorder l(&log, "L");
  EXPECT_EQ(support.removePropertyChangeListener(&l, "A"), E_FAIL);
  support.addPropertyChangeListener(new Recorder(&log, "M"), nullptr);
  EXPECT_EQ(support.removePropertyChangeListener(&l, "A"), E_FAIL);
  EXPECT_EQ(l.releases, 0);
  EXPECT_EQ(support.addPropertyChangeListener(nullptr, "A"), E_FAIL);
}

TEST(PropertyChange, EqualValuesAreSuppressedUnlessForced) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* l = new Recorder(&log, "L");
  support.addPropertyChangeListener(l);
  int value = 0;
  // Values are compared as pointers. Two equal pointers suppress the event with S_FALSE, but two
  // nulls do not count as equal and the event goes out.
  struct Case {
    void* oldValue;
    void* newValue;
    bool force;
    long result;
  } objectCases[] = {{&value, &value, false, S_FALSE}, {&value, &value, true, S_OK}, {nullptr, nullptr, false, S_OK}};
  for (const Case& c : objectCases) EXPECT_EQ(support.firePropertyChange("O", c.oldValue, c.newValue, nullptr, c.force), c.result);
  EXPECT_EQ(support.firePropertyChange("T", "same", "same"), S_FALSE);
  EXPECT_EQ(support.firePropertyChange("T", "same", "same", nullptr, true), S_OK);
  // The cast chooses the overload for texts. A null old text counts as a change.
  EXPECT_EQ(support.firePropertyChange("T", static_cast<const char*>(nullptr), "x"), S_OK);
  // Four events were delivered: the forced object, the two nulls, the forced text and the null old
  // text.
  EXPECT_EQ(log.size(), 4u);
  support.removePropertyChangeListener(l);
  l->Release();
}

TEST(PropertyChange, InvalidatedListenerIsSkippedButCounted) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* l = new Recorder(&log, "L");
  support.addPropertyChangeListener(l);
  l->invalidate();  // the owner's reference goes; the support's keeps it alive
  support.firePropertyChange("A", "x", "y");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(support.listenerCount(), 1);
  // No Release follows, as the test's reference went with invalidate and this drops the last one.
  support.removePropertyChangeListener(l);  // deletes it
}

TEST(PropertyChange, ListenerRemovedDuringDispatchIsNotCalledAfterwards) {
  std::vector<std::string> log;
  TPropertyChangeSupport support;
  auto* a = new Recorder(&log, "A");
  auto* b = new Recorder(&log, "B");
  support.addPropertyChangeListener(a);
  support.addPropertyChangeListener(b);
  // Whichever is called first removes the other.
  a->onEvent = [&](TPropertyChangeEvent*) { support.removePropertyChangeListener(b); };
  // Mirrors the handler above, so the test holds in either calling order: one entry is logged and
  // one listener stays.
  b->onEvent = [&](TPropertyChangeEvent*) { support.removePropertyChangeListener(a); };
  support.firePropertyChange("E", "x", "y");
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(support.listenerCount(), 1);
  a->Release();
  b->Release();
}

// Tells a proposal from its undoing by the address of the new value, and throws only on the
// proposal, so that a revert is never refused.
class Voter : public TVetoableChangeListener {
 public:
  Voter(std::vector<std::string>* log, std::string name, TPropertyVetoException* veto = nullptr)
      : m_log(log), m_name(std::move(name)), m_veto(veto) {}
  void vetoableChange(TPropertyChangeEvent* e) override {
    m_log->push_back(m_name + (e->getNewValue() == &kNew ? ":new" : ":revert"));
    if (m_veto && e->getNewValue() == &kNew) throw m_veto;
  }
  // Only the addresses serve, as two distinct values. They are passed cast to CObject pointers and
  // must not be used as objects.
  static int kOld, kNew;

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
  TPropertyVetoException* m_veto;
};
int Voter::kOld, Voter::kNew;

TEST(VetoableChange, ThirdRefusalRevertsTheFirstTwoAndRethrowsTheSamePointer) {
  std::vector<std::string> log;
  auto* veto = new TPropertyVetoException(2000, 1, "no");
  // Declared before the support and so destroyed after it. The veto sits in the third, which
  // leaves d uncalled and c without a revert.
  Voter a(&log, "a"), b(&log, "b"), c(&log, "c", veto), d(&log, "d");
  TVetoableChangeSupport support(nullptr);
  for (Voter* v : {&a, &b, &c, &d}) support.addVetoableChangeListener(v);
  TException* caught = nullptr;
  try {
    support.fireVetoableChange("X", reinterpret_cast<CObject*>(&Voter::kOld), reinterpret_cast<CObject*>(&Voter::kNew));
  } catch (TException* e) {
    caught = e;
  }
  EXPECT_EQ(caught, veto);
  EXPECT_EQ(log, (std::vector<std::string>{"a:new", "b:new", "c:new", "a:revert", "b:revert"}));
  // The exception is thrown as a pointer and passed on unchanged, so whoever catches it last has
  // to delete it.
  delete veto;
}

}  // namespace
