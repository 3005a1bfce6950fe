// The table-of-contents listeners: which model events become which messages, with one reference per posted model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/TTocListeners.h"
#include "Platform/MfcWin/AfxWin.h"

namespace tomelo::test {
namespace {

// addRef returns the new count, so one less is the count before the call. The release straight
// after leaves the model as it was.
int references(TObjectModel& model) {
  int count = model.addRef();
  model.release();
  return count - 1;
}

struct TocListeners : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The models are members, not heap objects. This extra reference keeps their counts above
    // zero, so releasing a message's reference can never try to delete them.
    for (TObjectModel* m : {&chapter, &other, &page}) m->addRef();  // the test's own
  }
  // A test may already have destroyed the window, which leaves m_hWnd null.
  void TearDown() override {
    if (window.m_hWnd) window.DestroyWindow();
  }
  // The posted messages as "message wParam lParam", the models named by letters; each taken reference given back.
  std::string taken() {
    std::string got;
    MSG msg;
    while (::PeekMessage(&msg, window.m_hWnd, 0, 0, PM_REMOVE)) {
      // Messages are written as offsets from WM_USER, so "2 C P" is WM_USER + 2 with the chapter
      // in wParam and the page in lParam.
      got += (got.empty() ? "" : ", ") + std::to_string(msg.message - WM_USER) + " " + letter(msg.wParam) + " " +
             letter(static_cast<WPARAM>(msg.lParam));
      // Does the receiver's part by releasing each model that was sent. The counts therefore
      // balance only if the listener added exactly one reference for each.
      for (auto value : {msg.wParam, static_cast<WPARAM>(msg.lParam)})
        if (value) reinterpret_cast<TObjectModel*>(value)->release();
    }
    return got;
  }
  std::string letter(WPARAM value) {
    auto* m = reinterpret_cast<TObjectModel*>(value);
    return m == &chapter ? "C" : m == &other ? "O" : m == &page ? "P" : m ? "?" : "0";
  }
  CWnd window;
  TObjectModel chapter{nullptr}, other{nullptr}, page{nullptr};
};

TEST_F(TocListeners, EventsBecomeTheirMessagesWithAReferenceOnEachModel) {
  enum Kind { CHAPTER, BOOK, PAGE, PROPERTY };
  // Some cases expect silence: a chapter listener ignores pages added to another chapter and title
  // changes, a book listener ignores the chapter's add event, and a property listener wants the
  // exact field name, so a trailing underscore or a null field posts nothing.
  struct Case {
    Kind kind;
    const char* event;
    char source;  // 'C' chapter, 'O' another chapter, 'P' page
    const char* field;
    const char* posted;
  } cases[] = {
      {CHAPTER, TChapterModel::T_REMOVE_PAGE_PROPERTY, 'C', nullptr, "1 0 P"},
      {CHAPTER, TChapterModel::T_REMOVE_PAGE_AT_PROPERTY, 'C', nullptr, "1 0 P"},
      {CHAPTER, TIndexModel::T_INDEX_REMOVE_PAGE_PROPERTY, 'C', nullptr, "1 0 P"},
      {CHAPTER, TChapterModel::T_ADD_PAGE_PROPERTY, 'C', nullptr, "2 C P"},
      {CHAPTER, TChapterModel::T_INSERT_PAGE_PROPERTY, 'C', nullptr, "2 C P"},
      {CHAPTER, TChapterModel::T_ADD_PAGE_PROPERTY, 'O', nullptr, ""},
      {CHAPTER, TPageModel::T_ADD_ANNOTATION_PROPERTY, 'P', nullptr, "3 0 P"},
      {CHAPTER, TPageModel::T_REMOVE_ANNOTATION_PROPERTY, 'P', nullptr, "4 0 P"},
      {CHAPTER, TPageModel::T_SET_TITLE_PROPERTY, 'P', nullptr, ""},
      {PAGE, TPageModel::T_SET_TITLE_PROPERTY, 'P', nullptr, "5 0 P"},
      {PAGE, TObjectModel::T_WANT_TO_BE_DESTROYED, 'P', nullptr, "6 0 P"},
      {BOOK, TBookModel::T_ADD_PAGE_PROPERTY, 'O', nullptr, "7 0 P"},
      {BOOK, TBookModel::T_INSERT_PAGE_PROPERTY, 'O', nullptr, "7 0 P"},
      {BOOK, TBookModel::T_REMOVE_PAGE_PROPERTY, 'O', nullptr, "9 0 P"},
      {BOOK, TObjectModel::T_WANT_TO_BE_DESTROYED, 'O', nullptr, "10 0 P"},
      {BOOK, TChapterModel::T_ADD_PAGE_PROPERTY, 'O', nullptr, ""},
      {PROPERTY, TPropertyObjectModel::T_PUT_FIELD_PROPERTY, 'O', "Annotation_Visibility", "11 0 C"},
      {PROPERTY, TPropertyObjectModel::T_PUT_FIELD_PROPERTY, 'O', "Annotation_Visibility_", ""},
      {PROPERTY, TPropertyObjectModel::T_PUT_FIELD_PROPERTY, 'O', nullptr, ""},
  };
  for (const Case& c : cases) {
    TTocListener* listener = nullptr;
    switch (c.kind) {
      case CHAPTER: listener = new TTocChapterListener(window.m_hWnd, &chapter); break;
      case BOOK: listener = new TTocBookListener(window.m_hWnd); break;
      case PAGE: listener = new TTocPageListener(window.m_hWnd); break;
      // The property event carries no chapter or page of its own interest, so the listener posts
      // the model it was constructed with. That is why the expected lParam is C.
      case PROPERTY: listener = new TTocPropertyListener(window.m_hWnd, &chapter); break;
    }
    TObjectModel* source = c.source == 'C' ? &chapter : c.source == 'O' ? &other : &page;
    // Read after the listener is built, so a reference it may hold itself is already part of the
    // baseline.
    const int held[] = {references(chapter), references(other), references(page)};
    // The page fills both value slots, so the add and remove cases can share one event shape.
    TPropertyChangeEvent event(source, c.event, &page, &page, c.field, nullptr);
    static_cast<TPropertyChangeListener*>(listener)->propertyChange(&event);
    EXPECT_EQ(taken(), c.posted) << c.event << " from " << c.source;
    EXPECT_EQ(references(chapter), held[0]) << c.event;
    EXPECT_EQ(references(other), held[1]) << c.event;
    EXPECT_EQ(references(page), held[2]) << c.event;
    // Ends the listener's life. The test holds no reference of its own here, so the pointer must
    // not be used afterwards.
    listener->invalidate();
  }
}

TEST_F(TocListeners, ADeafListenerOrAGoneWindowKeepsNoReference) {
  auto* listener = new TTocPageListener(window.m_hWnd);
  TPropertyChangeEvent event(&page, TPageModel::T_SET_TITLE_PROPERTY, nullptr, nullptr, nullptr, nullptr);
  // Keeps the object alive past invalidate, so that propertyChange can still be called on it. The
  // Release below gives this reference back.
  listener->AddRef();
  listener->invalidate();
  listener->propertyChange(&event);
  EXPECT_EQ(taken(), "") << "an invalidated listener is deaf";
  listener->Release();

  auto* chapterListener = new TTocChapterListener(window.m_hWnd, &chapter);
  // The listener keeps the handle of a window that no longer exists, so its post fails. The
  // reference it took for the message then has no receiver, and the listener has to release it
  // itself.
  window.DestroyWindow();
  // Counted after the window has gone, so the comparison covers the failed post alone.
  const int held = references(page);
  TPropertyChangeEvent added(&chapter, TChapterModel::T_ADD_PAGE_PROPERTY, &page, nullptr, nullptr, nullptr);
  chapterListener->propertyChange(&added);
  EXPECT_EQ(references(page), held);
  chapterListener->invalidate();
}

}  // namespace
}  // namespace tomelo::test
