// What the page and chapter model tests share: models made by name, listeners for a scope, stored annotation counts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "tests/Data/Models/ModelSession.h"

namespace tldata::test {

// A listener registered on a model for the length of a scope (a registration holds the model).
class Listening {
 public:
  Listening(TObjectModel* model, TPropertyChangeListener* listener, const char* name = nullptr)
      : m_model(model), m_listener(listener), m_name(name) {
    m_model->addPropertyChangeListener(m_listener, m_name);
  }
  ~Listening() { m_model->removePropertyChangeListener(m_listener, m_name); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  TObjectModel* m_model;
  TPropertyChangeListener* m_listener;
  const char* m_name;
};

class PageModelsSession : public ModelSession {
 protected:
  template <class Model>
  static TModelPtr<Model> make(const char* modelName) {
    TModelPtr<Model> made;
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &made, true)) << modelName;
    return made;
  }
  static TModelPtr<TPageModel> page(const char* title) {
    TModelPtr<TPageModel> made = make<TPageModel>(T_PAGE_MODEL_NAME);
    made->setTitle(title);
    return made;
  }
  static TModelPtr<TChapterModel> chapter(const char* title) {
    TModelPtr<TChapterModel> made = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
    made->setTitle(title);
    return made;
  }
  static TModelPtr<TAnnotationModel> bookmark() { return make<TAnnotationModel>(T_BOOKMARK_MODEL_NAME); }

  static LONG storedCount(TPageModel* page) {
    LONG count = -1;
    EXPECT_EQ(page->getSubAnnotationsCount(count, false), 0);
    return count;
  }
  static void storeCount(TPageModel* page, LONG count) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(page->getDefaultProperty(true));
    defaults->putLong(TPageModel::kSubAnnotationsCountField, count);
  }

  // "part" holding "a" and the chapter "sub", which holds "b".
  struct Tree {
    TModelPtr<TChapterModel> part, sub;
    TModelPtr<TPageModel> a, b;
  };
  static Tree smallTree() {
    Tree tree{chapter("part"), chapter("sub"), page("a"), page("b")};
    EXPECT_TRUE(tree.part->addPage(tree.a, true));
    EXPECT_TRUE(tree.part->addPage(tree.sub, true));
    EXPECT_TRUE(tree.sub->addPage(tree.b, true));
    return tree;
  }

  // The titles of a chapter's entries in order.
  static std::vector<std::string> titlesOf(TChapterModel* chapter) {
    std::vector<std::string> titles;
    for (int index = 1; index <= chapter->getPageCount(); ++index) {
      TModelPtr<TPageModel> entry;
      chapter->getPageAtPtr(index, &entry);
      titles.push_back(entry ? (LPCSTR)entry->getTitle() : "?");
    }
    return titles;
  }
};

}  // namespace tldata::test
