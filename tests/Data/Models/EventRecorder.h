// The event recorder of the model tests: every event a model fires, with its name, source, values, texts and force flag.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Os/Utils/TPropertyChangeSupport.h"

namespace tldata::test {

// One event as heard. Texts are copied (the event's texts live only for the dispatch); a
// missing text is nullopt, so that "no text" and "empty text" differ.
struct RecordedEvent {
  std::string name;
  const void* source = nullptr;
  const void* oldValue = nullptr;
  const void* newValue = nullptr;
  std::optional<std::string> oldText;
  std::optional<std::string> newText;
  bool forced = false;

  bool operator==(const RecordedEvent&) const = default;
};

inline void PrintTo(const RecordedEvent& e, std::ostream* out) {
  *out << "{" << e.name << ", source " << e.source << ", old " << e.oldValue << ", new " << e.newValue;
  if (e.oldText) *out << ", old text \"" << *e.oldText << "\"";
  if (e.newText) *out << ", new text \"" << *e.newText << "\"";
  *out << (e.forced ? ", forced}" : "}");
}

// Rows of expected tables.
inline RecordedEvent objectEvent(const char* name, const void* source, const void* oldValue, const void* newValue,
                                 bool forced = false) {
  return {name, source, oldValue, newValue, std::nullopt, std::nullopt, forced};
}
inline RecordedEvent textEvent(const char* name, const void* source, std::optional<std::string> oldText,
                               std::optional<std::string> newText, bool forced = false) {
  return {name, source, nullptr, nullptr, std::move(oldText), std::move(newText), forced};
}

// Made on the heap (listeners are reference counted); the test's handle gives the owner's
// reference up with invalidate at its end. onEvent runs after the event was recorded, for
// listeners that act on what they hear.
class EventRecorder : public TPropertyChangeListener {
 public:
  void propertyChange(TPropertyChangeEvent* event) override {
    RecordedEvent e;
    e.name = event->getPropertyName() ? event->getPropertyName() : "";
    e.source = event->getSource();
    e.oldValue = event->getOldValue();
    e.newValue = event->getNewValue();
    if (event->getOldString()) e.oldText = event->getOldString();
    if (event->getNewString()) e.newText = event->getNewString();
    e.forced = event->isForced();
    events.push_back(e);
    if (onEvent) onEvent(event);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const RecordedEvent& e : events) all.push_back(e.name);
    return all;
  }

  std::vector<RecordedEvent> events;
  std::function<void(TPropertyChangeEvent*)> onEvent;
};

// Owns one recorder for a test.
class RecorderHandle {
 public:
  RecorderHandle() : m_recorder(new EventRecorder) {}
  ~RecorderHandle() { m_recorder->invalidate(); }
  RecorderHandle(const RecorderHandle&) = delete;
  RecorderHandle& operator=(const RecorderHandle&) = delete;

  EventRecorder* operator->() const { return m_recorder; }
  EventRecorder* get() const { return m_recorder; }

 private:
  EventRecorder* m_recorder;
};

}  // namespace tldata::test
