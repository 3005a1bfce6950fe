// The controller module: registration by class and name, aggregation, and the context controller following the current book.
#include <atomic>

#include "Data/Models/TContextModel.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Module.h"
#include "tests/Control/ControlSession.h"
#include "tests/support/TestHome.h"

namespace tlcontrol::test {
namespace {

// A null value name reads the key's default value. If the key can't be opened the text stays
// empty, so a missing key shows up as a failed comparison in the caller.
CString readText(const std::string& key, const char* value = nullptr) {
  TRegKey reg;
  CString text;
  if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS) reg.QueryValue(text, value);
  return text;
}

// Hands back the lookup's own result, so that a test can also expect it to fail.
HRESULT classOf(const char* progId, CLSID& clsid) {
  return CLSIDFromProgID(tomelo::com::toUtf16(progId).c_str(), &clsid);
}

// One row for each class the module serves. The registration test uses the names, the aggregation
// test the interface.
struct ClassRow {
  const CLSID* clsid;
  const char* progId;
  const IID* iid;
};
const ClassRow kClasses[] = {
    {&CLSID_TBookControler, "Tomelo.Controler.Book", &IID_IBookControler},
    {&CLSID_TContextControler, "Tomelo.Controler.Context", &IID_IContextControler},
    {&CLSID_TChapterControler, "Tomelo.Controler.Chapter", &IID_IChapterControler},
};

using ModuleTest = ControlSession;

// Goes through the registry in both directions: from the name with and without version to the
// class, and from the class back to both names. For "Tomelo.Controler.Book" the versioned name is
// "Tomelo.Controler.Book.1", and CurVer must lead from the first to the second.
TEST_F(ModuleTest, EachClassIsRegisteredUnderBothNames) {
  for (const ClassRow& row : kClasses) {
    const std::string versioned = std::string(row.progId) + ".1";
    // Zeroed for each row, so that a failed lookup can't pass on the class of the row before.
    CLSID clsid{};
    EXPECT_EQ(classOf(row.progId, clsid), S_OK) << row.progId;
    EXPECT_EQ(clsid, *row.clsid) << row.progId;
    EXPECT_EQ(classOf(versioned.c_str(), clsid), S_OK) << versioned;
    EXPECT_EQ(clsid, *row.clsid) << versioned;
    EXPECT_STREQ(readText(std::string(row.progId) + "\\CurVer"), versioned.c_str());
    const std::string key = "CLSID\\" + tomelo::com::guidToString(*row.clsid);
    EXPECT_STREQ(readText(key + "\\ProgID"), versioned.c_str());
    EXPECT_STREQ(readText(key + "\\VersionIndependentProgID"), row.progId);
    EXPECT_STREQ(readText(key + "\\InprocServer32"), (tomelo::test::binDir() + "/TLControl.so").c_str());
    // ThreadingModel is a named value on the same key whose default value is the module's path.
    EXPECT_STREQ(readText(key + "\\InprocServer32", "ThreadingModel"), "both");
  }
}

// The second call finds nothing left to remove and must still report success. The name no longer
// resolves afterwards, and the next fixture registers the module again.
TEST_F(ModuleTest, UnregisteringTwiceSucceedsTwice) {
  const std::string module = tomelo::test::binDir() + "/TLControl.so";
  EXPECT_EQ(tomelo::com::registerServerModule(module, false), S_OK);
  EXPECT_EQ(tomelo::com::registerServerModule(module, false), S_OK);
  CLSID clsid{};
  EXPECT_NE(classOf("Tomelo.Controler.Book", clsid), S_OK);
}

TEST_F(ModuleTest, TheModuleMayGoOnlyWhenNoObjectLives) {
  CComPtr<IChapterControler> controler = chapterControler(nullptr);
  // Takes the test's own hold on the module, so the function pointer stays valid after the
  // controller is released. FreeLibrary therefore comes last.
  HMODULE module = LoadLibrary((tomelo::test::binDir() + "/TLControl.so").c_str());
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  ASSERT_NE(canUnload, nullptr);
  // S_FALSE means that the module is still in use, here by the one controller alive.
  EXPECT_EQ(canUnload(), S_FALSE);
  controler.Release();
  EXPECT_EQ(canUnload(), S_OK);
  FreeLibrary(module);
}

// An outer object that only counts its references.
class Outer : public IUnknown {
 public:
  // Answers for IUnknown alone. A request for a controller interface has to go to the inner object
  // directly.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
  // Doesn't delete at zero, because the object lives on the test's stack.
  STDMETHODIMP_(ULONG) Release() override { return --count; }
  // Starts at 1 for the test's own reference, the value it must be back at in the end.
  std::atomic<ULONG> count{1};
};

// COM requires IID_IUnknown when an outer object is given, and inner is the one pointer that
// counts for the inner object itself. The references on itf go to outer, so its count runs 1, 2
// with itf, 3 with controlling, and back to 1. Asking itf for IUnknown must give outer, as both
// have to look like one object.
TEST_F(ModuleTest, EachClassCanBeAggregated) {
  for (const ClassRow& row : kClasses) {
    Outer outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(CoCreateInstance(*row.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK)
        << row.progId;
    IUnknown* itf = nullptr;
    ASSERT_EQ(inner->QueryInterface(*row.iid, reinterpret_cast<void**>(&itf)), S_OK) << row.progId;
    IUnknown* controlling = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&controlling)), S_OK);
    EXPECT_EQ(controlling, &outer) << row.progId;
    controlling->Release();
    itf->Release();
    inner->Release();
    EXPECT_EQ(outer.count.load(), 1u) << row.progId;
  }
}

class ContextControlerTest : public ControlSession {
 protected:
  // The controller isn't bound to a book. It acts on changes of the global context, so having it
  // alive is all the setup the tests need.
  ContextControlerTest() {
    other_ = newBook("other");
    book_ = newBook("book");
    EXPECT_EQ(controler_.CoCreateInstance(CLSID_TContextControler), S_OK);
  }
  // Runs before the ControlSession destructor, so the controller goes while the global context and
  // COM are still up.
  ~ContextControlerTest() override {
    controler_.Release();
    other_.Release();
  }
  TModelPtr<TBookModel> other_;
  CComPtr<IContextControler> controler_;
};

// The controller's work is done by listening, and a direct call with 0 gets E_NOTIMPL from each
// method.
TEST_F(ContextControlerTest, ItsMethodsDoNothing) {
  EXPECT_EQ(controler_->Reserved1(0), E_NOTIMPL);
  EXPECT_EQ(controler_->Reserved2(0), E_NOTIMPL);
  EXPECT_EQ(controler_->Reserved3(0), E_NOTIMPL);
  EXPECT_EQ(controler_->Reserved4(0), E_NOTIMPL);
}

// View modes 4 and 8 need a book, so closing it has to fall back to mode 2. Mode 1 stays as it is.
// The sounds are asked once at the end and cover all three closings.
TEST_F(ContextControlerTest, ClosingTheBookLeavesTheBookAndPageViews) {
  TModelPtr<TContextModel>& context = TContextModel::gContext;
  for (int mode : {4, 8}) {
    context->setBook(book_, false);
    context->setViewMode(mode, false);
    context->setBook(nullptr, false);
    EXPECT_EQ(context->getViewMode(), 2) << mode;
  }
  context->setViewMode(1, false);
  context->setBook(book_, false);
  context->setBook(nullptr, false);
  EXPECT_EQ(context->getViewMode(), 1);
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
}

// The sound needs three things: a book before, a different book after, and a view other than mode
// 1. Each step leaves out one of them, and as soundsAsked clears the record, each check sees only
// the steps since the last one.
TEST_F(ContextControlerTest, ChangingFromOneBookToAnotherPlaysTheBookSound) {
  TModelPtr<TContextModel>& context = TContextModel::gContext;
  context->setBook(book_, false);  // a first book: no sound
  context->setViewMode(4, false);
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
  context->setBook(other_, false);
  EXPECT_EQ(soundsAsked(), std::vector<int>{100});
  context->setBook(other_, false);
  context->setBook(other_, true);  // the same book again
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
  context->setViewMode(1, false);
  context->setBook(book_, false);  // in the library view
  EXPECT_EQ(soundsAsked(), std::vector<int>{});
}

// The counterpart to the closing test: with the controller gone, mode 8 outlives the book where it
// would otherwise become 2. This shows that the fallback comes from the controller and not from
// the context.
TEST_F(ContextControlerTest, ItStopsListeningWhenReleased) {
  TModelPtr<TContextModel>& context = TContextModel::gContext;
  controler_.Release();
  context->setBook(book_, false);
  context->setViewMode(8, false);
  context->setBook(nullptr, false);
  EXPECT_EQ(context->getViewMode(), 8);
}

}  // namespace
}  // namespace tlcontrol::test
