// What the tests of the node, content, container and shell-link models share: media to put on shelves and an event log in plain lines.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TBook.h"
#include "Os/Utils/TValueObject.h"
#include "tests/Data/Models/ModelSession.h"

namespace tldata::test {

// A medium of the tests, made by the manager of books or book aliases (a medium has no manager
// of its own); it answers that manager's model name so that it leaves it at its end.
template <class DBClass, const char* ModelName>
class TestMedium : public TMediumModel {
 public:
  explicit TestMedium(DBClass* object) : TMediumModel(object) {}
  CString getModelName() override { return CString(ModelName); }
  bool isKindOf(CString modelName) override { return modelName == ModelName || TMediumModel::isKindOf(modelName); }
  static TObjectModel* make(TDBObject* object) { return new TestMedium(static_cast<DBClass*>(object)); }
};
using TestMediumModel = TestMedium<TBookAlias, T_BOOK_ALIAS_MODEL_NAME>;
using TestBookModel = TestMedium<TBook, T_BOOK_MODEL_NAME>;

// Each event heard as one line "name source: old -> new". Models and other pointers print as
// the labels the test gave them ("-" for none); texts print in quotes; value objects by the
// kind their event carries.
class EventLog {
 public:
  EventLog() {
    m_recorder->onEvent = [this](TPropertyChangeEvent* event) { lines.push_back(describe(event)); };
  }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  void label(const void* pointer, std::string name) { m_labels[pointer] = std::move(name); }
  // Listens to model for every event under the label name.
  void listen(TObjectModel* model, std::string name) {
    label(model, std::move(name));
    model->addPropertyChangeListener(m_recorder.get());
    m_models.push_back(model);
  }
  void stop(TObjectModel* model) {
    model->removePropertyChangeListener(m_recorder.get());
    std::erase(m_models, model);
  }
  void stopAll() {
    for (TObjectModel* model : m_models) model->removePropertyChangeListener(m_recorder.get());
    m_models.clear();
  }
  ~EventLog() { stopAll(); }
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    return taken;
  }
  EventRecorder* recorder() const { return m_recorder.get(); }

  std::vector<std::string> lines;

 private:
  std::string pointerText(const void* pointer) const {
    if (!pointer) return "-";
    auto found = m_labels.find(pointer);
    return found == m_labels.end() ? "?" : found->second;
  }

  std::string valueText(const std::string& name, const void* value, const char* text) const {
    if (text) return "\"" + std::string(text) + "\"";
    if (!value) return "-";
    static const std::map<std::string, char> kinds = {
        {"Set Location (Medium)", 'f'}, {"Set IsAliased (Medium)", 'b'}, {"Content: Set IsIndexed", 'b'},
        {"Remove Container", 'i'},      {"Set Location", 'i'},           {"Set Color", 'd'},
    };
    auto kind = kinds.find(name);
    if (kind == kinds.end()) return pointerText(value);
    auto* object = static_cast<CObject*>(const_cast<void*>(value));
    switch (kind->second) {
      case 'f': return std::to_string(static_cast<float>(*static_cast<TFloat*>(object))).substr(0, 4);
      case 'b': return static_cast<int>(*static_cast<TBoolean*>(object)) ? "true" : "false";
      case 'i': return std::to_string(static_cast<int>(*static_cast<TInteger*>(object)));
      default: return std::to_string(static_cast<unsigned long>(*static_cast<TDoubleWord*>(object)));
    }
  }

  std::string describe(TPropertyChangeEvent* event) const {
    const std::string name = event->getPropertyName() ? event->getPropertyName() : "";
    std::string line = name + " " + pointerText(event->getSource()) + ": " +
                       valueText(name, event->getOldValue(), event->getOldString()) + " -> " +
                       valueText(name, event->getNewValue(), event->getNewString());
    if (event->isForced()) line += " (forced)";
    return line;
  }

  RecorderHandle m_recorder;
  std::map<const void*, std::string> m_labels;
  std::vector<TObjectModel*> m_models;
};

// Runs each step and compares the lines it made.
struct Step {
  const char* what;
  std::function<void()> run;
  std::vector<std::string> events;
};

inline void runSteps(EventLog& log, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(log.take(), step.events) << step.what;
  }
}

// The library database with media of the tests.
class NodeSession : public ModelSession {
 protected:
  // A new medium with one reference for the test.
  static TMediumModel* newMedium() {
    TMediumModel* made = nullptr;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &made, true));
    return made;
  }
  // createNew false: the model a root holds.
  template <class Model>
  static Model* newModel(const char* modelName, bool createNew = true) {
    Model* made = nullptr;
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &made, createNew)) << modelName;
    return made;
  }

  ScopedModelClass media_{T_BOOK_ALIAS_MODEL_NAME, &TestMediumModel::make};
  ScopedModelClass books_{T_BOOK_MODEL_NAME, &TestBookModel::make};
};

}  // namespace tldata::test
