// Registration and dispatch of property-change and vetoable-change events.
#include "Os/Utils/TPropertyChangeSupport.h"

#include <cstring>
#include <memory>

namespace {

// Keeps listeners with the names they want to hear and calls them when a property changes.
// Property-change listeners sit in a hash table, keyed by listener pointer, whose entry counts
// additions and may hold a list of names; firing builds an event on the stack and dispatch walks
// the table's keys. Vetoable listeners sit in a plain array and are asked in order, and the first
// refusal makes those already asked take the change back. Adding, removing and firing on one
// support take the same lock, which stays held while the listeners run.
TListenerEntry* entryOf(TPtrToPtrHashTable* table, void* listener) {
  void* entry = nullptr;
  return table->lookup(listener, entry) ? static_cast<TListenerEntry*>(entry) : nullptr;
}

// An entry without a list hears every event, even one without a name. An entry with a list never
// hears a nameless event.
bool hears(const TListenerEntry* entry, const char* name) {
  if (!entry->names) return true;
  return name && entry->names->contains(CString(name));
}

}  // namespace

TPropertyChangeSupport::~TPropertyChangeSupport() {
  if (!m_table) return;
  std::unique_ptr<TPtrIterator> values(m_table->createValueIterator());
  while (values->hasMoreElements()) {
    auto* entry = static_cast<TListenerEntry*>(values->nextElement());
    if (!entry) continue;
    // The entry owns its name list through a raw pointer and has no destructor, so the list must
    // be deleted first.
    delete entry->names;
    delete entry;
  }
  delete m_table;
}

long TPropertyChangeSupport::addPropertyChangeListener(TPropertyChangeListener* listener, const char* name) {
  if (!listener) return E_FAIL;
  TLockerGuard guard(&m_lock);
  if (!m_table) m_table = new TPtrToPtrHashTable;
  void* found = nullptr;
  TListenerEntry* entry;
  if (m_table->lookup(listener, found)) {
    // A key stored with a null value has no entry to count on, so the addition fails before any
    // reference is taken.
    if (!found) return E_FAIL;
    entry = static_cast<TListenerEntry*>(found);
  } else {
    entry = new TListenerEntry;
    m_table->setAt(listener, entry, nullptr);
  }
  // Counts additions, not names: adding one listener for "a" and then for "b" gives one entry with
  // count 2 and two names.
  ++entry->count;
  if (name) {
    if (!entry->names) entry->names = new TStringArray;
    if (!entry->names->contains(CString(name))) entry->names->add(CString(name));
  } else {
    // An addition without a name widens the listener to every event, since hears takes a missing
    // list as no filter.
    delete entry->names;
    entry->names = nullptr;
  }
  // Each successful addition takes one reference, which a matching removal gives back.
  listener->AddRef();
  return S_OK;
}

long TPropertyChangeSupport::removePropertyChangeListener(TPropertyChangeListener* listener, const char* name) {
  if (!listener || !m_table) return E_FAIL;
  TLockerGuard guard(&m_lock);
  TListenerEntry* entry = entryOf(m_table, listener);
  if (!entry) return E_FAIL;
  // The entry goes only with the last addition; until then the listener stays in the table and
  // only the given name is taken off its list.
  if (--entry->count == 0) {
    delete entry->names;
    delete entry;
    m_table->removeKey(listener, nullptr);
  } else if (name && entry->names) {
    entry->names->remove(CString(name));
  }
  // Must come last: this may be the final reference and destroy the listener, whose pointer is the
  // table's key until removeKey.
  listener->Release();
  return S_OK;
}

long TPropertyChangeSupport::firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source,
                                                bool force) {
  // Compares the pointers, not what they point to. Two null values still send the event, because
  // null cannot show that nothing changed.
  if (!force && oldValue && oldValue == newValue) return S_FALSE;
  TLockerGuard guard(&m_lock);
  TPropertyChangeEvent event(source ? source : m_source, name, newValue, oldValue, nullptr, nullptr, force);
  dispatch(event);
  return S_OK;
}

long TPropertyChangeSupport::firePropertyChange(const char* name, const char* oldString, const char* newString,
                                                CObject* source, bool force) {
  // Here the texts themselves are compared, so equal texts in different buffers are dropped. If
  // either is null the event goes out.
  if (!force && oldString && newString && std::strcmp(oldString, newString) == 0) return S_FALSE;
  TLockerGuard guard(&m_lock);
  TPropertyChangeEvent event(source ? source : m_source, name, nullptr, nullptr, newString, oldString, force);
  dispatch(event);
  return S_OK;
}

void TPropertyChangeSupport::dispatch(TPropertyChangeEvent& event) {
  if (!m_table) return;
  // Listeners added or removed by a listener take effect in the table at once; this
  // dispatch keeps its snapshot, skips the removed ones and does not call the new ones.
  std::unique_ptr<TPtrIterator> keys(m_table->createKeyIterator());
  while (keys->hasMoreElements()) {
    auto* listener = static_cast<TPropertyChangeListener*>(keys->nextElement());
    TListenerEntry* entry = entryOf(m_table, listener);
    // The entry is looked up before the listener is touched, because a listener removed during
    // this dispatch may already be deleted. The order of these tests must stay.
    if (!entry || !listener->isValid() || !hears(entry, event.getPropertyName())) continue;
    listener->propertyChange(&event);
  }
}

TVetoableChangeSupport::~TVetoableChangeSupport() { delete m_listeners; }

void TVetoableChangeSupport::addVetoableChangeListener(TVetoableChangeListener* listener) {
  TLockerGuard guard(&m_lock);
  if (!m_listeners) m_listeners = new TPtrArray;
  // No reference is taken, unlike addPropertyChangeListener, so the listener must stay alive until
  // it is removed.
  m_listeners->add(listener);
}

void TVetoableChangeSupport::removeVetoableChangeListener(TVetoableChangeListener* listener) {
  TLockerGuard guard(&m_lock);
  if (m_listeners) m_listeners->remove(listener);
}

void TVetoableChangeSupport::fireVetoableChange(const char* name, CObject* oldValue, CObject* newValue) {
  TLockerGuard guard(&m_lock);
  if (!m_listeners) return;
  int refusedAt = -1;
  TPropertyVetoException* veto = nullptr;
  {
    TPropertyChangeEvent event(m_source, name, newValue, oldValue, nullptr, nullptr);
    for (int i = 0; i < m_listeners->getSize(); ++i) {
      try {
        static_cast<TVetoableChangeListener*>(m_listeners->getAt(i))->vetoableChange(&event);
      } catch (TPropertyVetoException* e) {
        // The first refusal ends the round, so later listeners never hear of the change.
        veto = e;
        refusedAt = i;
        break;
      }
    }
  }
  if (!veto) return;
  // Old and new values are swapped, so the listener sees an ordinary change back to the former
  // value.
  TPropertyChangeEvent revert(m_source, name, oldValue, newValue, nullptr, nullptr);
  // Stops before the refusing listener: if number 2 of 0 to 4 refuses, only 0 and 1 are called
  // again.
  for (int i = 0; i < refusedAt; ++i) {
    try {
      static_cast<TVetoableChangeListener*>(m_listeners->getAt(i))->vetoableChange(&revert);
    } catch (TPropertyVetoException* ignored) {
      // Refusing to take the change back changes nothing; this handler is the last to see it.
      delete ignored;
    }
  }
  guard.release();
  // The exception travels by pointer, so whoever finally handles it has to delete it.
  throw veto;
}
