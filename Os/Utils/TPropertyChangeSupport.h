// Property-change events: the listener bases, the event record and the two supports that dispatch them.
#pragma once
#include "Collections/TLockedMap.h"
#include "Os/Utils/TException.h"
#include "Os/Utils/TLocker.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Win32/Sync.h"

class TPropertyChangeEvent;

// Reference-counted base of every listener. The owner's reference is the one made at
// construction; it gives it up with invalidate, which also makes the listener deaf.
class TListener {
 public:
  TListener() = default;
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;
  virtual ~TListener() = default;

  virtual LONG invalidate() {
    m_valid = 0;
    return Release();
  }
  virtual LONG AddRef() { return InterlockedIncrement(&m_refCount); }
  virtual LONG Release() {
    LONG count = InterlockedDecrement(&m_refCount);
    if (count != 0) return count;
    delete this;
    return 0;
  }

  bool isValid() const { return __atomic_load_n(&m_valid, __ATOMIC_SEQ_CST) != 0; }

 private:
  LONG m_refCount = 1;
  LONG m_valid = 1;
};

class TPropertyChangeListener : public TListener {
 public:
  virtual void propertyChange(TPropertyChangeEvent* event) = 0;
};

// May refuse a change by throwing a TPropertyVetoException by pointer.
class TVetoableChangeListener : public TListener {
 public:
  virtual void vetoableChange(TPropertyChangeEvent* event) = 0;
};

class TPropertyVetoException : public TException {
 public:
  TPropertyVetoException() = default;
  TPropertyVetoException(int family, int code, LPCSTR text) : TException(family, code, text) {}
};

// One change; the firer owns the values and texts, and the event lives only for the dispatch.
// Forced tells a listener that the firer asked for the event to go out even with equal values.
class TPropertyChangeEvent {
 public:
  TPropertyChangeEvent(CObject* source, const char* name, void* newValue, void* oldValue, const char* newString,
                       const char* oldString, bool forced = false)
      : m_source(source), m_name(name), m_newValue(newValue), m_oldValue(oldValue), m_newString(newString),
        m_oldString(oldString), m_forced(forced) {}

  CObject* getSource() const { return m_source; }
  const char* getPropertyName() const { return m_name; }
  void* getNewValue() const { return m_newValue; }
  void* getOldValue() const { return m_oldValue; }
  const char* getNewString() const { return m_newString; }
  const char* getOldString() const { return m_oldString; }
  bool isForced() const { return m_forced; }

 private:
  CObject* m_source;
  const char* m_name;
  void* m_newValue;
  void* m_oldValue;
  const char* m_newString;
  const char* m_oldString;
  bool m_forced;
};

// One registered listener: how many additions are not yet undone, and the names it hears
// (no list: every event).
struct TListenerEntry {
  int count = 0;
  TStringArray* names = nullptr;
};

class TPropertyChangeSupport : public CObject {
 public:
  TPropertyChangeSupport() = default;
  ~TPropertyChangeSupport() override;
  TPropertyChangeSupport(const TPropertyChangeSupport&) = delete;
  TPropertyChangeSupport& operator=(const TPropertyChangeSupport&) = delete;

  void setSource(CObject* source) { m_source = source; }

  long addPropertyChangeListener(TPropertyChangeListener* listener, const char* name = nullptr);
  long removePropertyChangeListener(TPropertyChangeListener* listener, const char* name = nullptr);

  long firePropertyChange(const char* name, void* oldValue, void* newValue, CObject* source = nullptr,
                          bool force = false);
  long firePropertyChange(const char* name, const char* oldString, const char* newString, CObject* source = nullptr,
                          bool force = false);

  // Distinct listeners, not additions; read without the support's lock.
  long listenerCount() const { return m_table ? m_table->countUnlocked() : 0; }

 private:
  void dispatch(TPropertyChangeEvent& event);

  TPtrToPtrHashTable* m_table = nullptr;
  CObject* m_source = nullptr;
  TLocker m_lock;
};

class TVetoableChangeSupport : public CObject {
 public:
  explicit TVetoableChangeSupport(CObject* source) : m_source(source) {}
  ~TVetoableChangeSupport() override;
  TVetoableChangeSupport(const TVetoableChangeSupport&) = delete;
  TVetoableChangeSupport& operator=(const TVetoableChangeSupport&) = delete;

  void addVetoableChangeListener(TVetoableChangeListener* listener);
  void removeVetoableChangeListener(TVetoableChangeListener* listener);

  // Throws the refusing listener's TPropertyVetoException pointer after the listeners that
  // had accepted were told to take the change back.
  void fireVetoableChange(const char* name, CObject* oldValue, CObject* newValue);

 private:
  TPtrArray* m_listeners = nullptr;
  CObject* m_source;
  TLocker m_lock;
};
