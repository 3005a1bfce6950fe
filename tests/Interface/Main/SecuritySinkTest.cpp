// The model security sink: what it refuses before showing anything, and the password dialog cancelled, left alone or answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TModelSecuritySink.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

// Each test gets a started library and its own sink. The dialog driver and the recorded dialogs
// live outside the fixture, so they are cleared around every test, or one test's texts would show
// up in the next.
class SecuritySinkTest : public tldata::test::ModelSession {
 protected:
  SecuritySinkTest() {
    EXPECT_TRUE(TLGuiStart());
    EXPECT_TRUE(TLGuiStart());  // a second start changes nothing
    EXPECT_EQ(TModelSecuritySink::Create(&sink_), S_OK);
    tomelo::headless::ClearRecorded();
  }
  ~SecuritySinkTest() override {
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::headless::ClearRecorded();
    sink_->Release();
    // One stop for each start in the constructor. The sink is released before them, while the
    // library still runs.
    TLGuiStop();
    TLGuiStop();
  }

  template <class Model>
  static TModelPtr<Model> make(const char* name) {
    TModelPtr<Model> model;
    // The name decides what is created and the template argument what the pointer is typed as, so
    // a caller has to pass a matching pair.
    EXPECT_TRUE(TMetaManager::createModelInstance(name, &model, true));
    return model;
  }

  // What the dialogs answered without a user put on record, all texts joined.
  static std::string recordedTexts() {
    std::string all;
    for (const auto& r : tomelo::headless::Recorded()) all += r.kind + "|" + r.caption + "|" + r.text + "\n";
    return all;
  }

  IModelSecuritySink* sink_ = nullptr;
};

TEST_F(SecuritySinkTest, ANullOutPointerOrAnythingButALiveBookIsRefusedBeforeAnythingIsShown) {
  TModelPtr<TPageModel> page = make<TPageModel>(T_PAGE_MODEL_NAME);
  TModelPtr<TChapterModel> chapter = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
  TModelPtr<TBookModel> book = make<TBookModel>(T_BOOK_MODEL_NAME);
  // A valid, non-zero address of something else: a check for null alone would let it through.
  int notAModel = 0;
  struct Case {
    const char* what;
    LONG_PTR model;
    bool withOut;
  } cases[] = {
      {"book without out pointer", reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(book)), false},
      {"no model", 0, true},
      {"an address that is no model", reinterpret_cast<LONG_PTR>(&notAModel), true},
      {"page", reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(page)), true},
      {"chapter", reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(chapter)), true},
  };
  for (const Case& c : cases) {
    // The variable starts with a real string, so a null afterwards proves that the sink wrote to
    // it. The second pointer keeps that string reachable for the free at the end of the pass.
    BSTR password = SysAllocString(u"left over");
    BSTR kept = password;
    EXPECT_EQ(sink_->PasswordDialog(c.model, c.withOut ? &password : nullptr), E_FAIL) << c.what;
    if (c.withOut) {
      EXPECT_EQ(password, nullptr) << c.what;  // the caller's value is not freed by the sink
    }
    SysFreeString(kept);
  }
  EXPECT_EQ(recordedTexts(), "");
}

TEST_F(SecuritySinkTest, ForABookTheDialogAnswersCancelUnlessTheUserConfirmsAndTheTextIsNeverWrittenDown) {
  TModelPtr<TBookModel> book = make<TBookModel>(T_BOOK_MODEL_NAME);
  // The cast to the base comes first, because the handle is the address of the TObjectModel part,
  // which need not equal that of the whole book.
  const LONG_PTR handle = reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(book));
  struct Case {
    const char* what;
    const char* typed;  // null: no driver at all
    bool pressOk;
    HRESULT result;
  } cases[] = {
      {"nobody there", nullptr, false, S_FALSE},
      {"typed, not confirmed", "s3cret-typed", false, S_FALSE},
      {"typed and confirmed", "s3cret-OK", true, S_OK},
      {"confirmed empty", "", true, S_OK},
  };
  for (const Case& c : cases) {
    tomelo::headless::ClearRecorded();
    tomelo::gui::SetDialogDriver(nullptr);
    if (c.typed) {
      // The driver refers to this pass's case. It runs inside the PasswordDialog call below and is
      // replaced at the start of the next pass.
      tomelo::gui::SetDialogDriver([&c](HWND dialog) {
        SetDlgItemText(dialog, 1116, c.typed);
        // Without this message the text is typed but not confirmed, and the sink must answer
        // S_FALSE with no string.
        if (c.pressOk) SendMessage(dialog, WM_COMMAND, IDOK, 0);
      });
    }
    BSTR password = nullptr;
    EXPECT_EQ(sink_->PasswordDialog(handle, &password), c.result) << c.what;
    // A confirmed empty text is still an answer: S_OK with an empty string, not null. Null is kept
    // for a dialog that was not confirmed.
    if (c.result == S_OK) {
      ASSERT_NE(password, nullptr) << c.what;
      EXPECT_EQ(tomelo::com::toUtf8(password), c.typed) << c.what;
    } else {
      EXPECT_EQ(password, nullptr) << c.what;
    }
    SysFreeString(password);
    const std::string texts = recordedTexts();
    if (!c.pressOk) {
      EXPECT_NE(texts.find("Protected book"), std::string::npos) << c.what << ": " << texts;
    }
    // Searching for an empty text finds it at position 0 of any string, so the confirmed empty
    // case has to be left out.
    if (c.typed && *c.typed) {
      EXPECT_EQ(texts.find(c.typed), std::string::npos) << c.what << ": " << texts;
    }
  }
}

// The context's read check over the sink: a wrong password asks again, the right one opens the book,
// and without a user the check gives up instead of asking for ever.
TEST_F(SecuritySinkTest, TheGlobalContextOpensAProtectedBookOnlyWithItsPassword) {
  TContextModel::initGlobalContext();
  TContextModel::gContext->setPasswordPrompt(sink_);
  TModelPtr<TBookModel> book = make<TBookModel>(T_BOOK_MODEL_NAME);
  TModelPtr<TPropertyObjectModel> security;
  security.Attach(newPropertyModel());
  book->putProperty(TContextModel::kSecurityProperties, security);
  security->putBool(TContextModel::kReadProtectedField, true);
  security->putString(TContextModel::kReadPasswordField, "open sesame");
  // The reference from getBook is given back at once. The pointer serves for comparison, while the
  // test's own pointer keeps the book alive.
  auto current = [] {
    TBookModel* now = nullptr;
    TContextModel::gContext->getBook(&now);
    const bool some = now != nullptr;
    if (now) now->release();
    return some ? now : nullptr;
  };

  TContextModel::gContext->setBook(book, false);
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(tomelo::headless::Recorded().size(), 1u);  // asked once, cancelled

  std::vector<std::string> answers{"wrong", "open sesame"};
  size_t asked = 0;
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    // The index stops at the last answer: questions 0 and 1 get "wrong" and "open sesame", and a
    // third would get "open sesame" again. A surplus question thus shows in the count and not as a
    // read past the end.
    SetDlgItemText(dialog, 1116, answers[std::min(asked++, answers.size() - 1)].c_str());
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  TContextModel::gContext->setBook(book, false);
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(current(), static_cast<TBookModel*>(book));
  // The prompt is taken out before the context ends and before the destructor releases the sink.
  TContextModel::gContext->setPasswordPrompt(nullptr);
  TContextModel::exitGlobalContext();
}

}  // namespace
