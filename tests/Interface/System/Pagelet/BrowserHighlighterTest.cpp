// The browser pagelet's highlighter: highlights and erasures of the selection through the page's highlighter manager, and the page's highlight models kept in step with its list.
#include <gtest/gtest.h>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Interface/System/Pagelet/BrowserPageletFixture.h"
#include "tests/Interface/System/Pagelet/DomStandIns.h"

namespace tomelo::test {
namespace {

// A piece of a split highlight as the manager lists it: its colour and no model yet.
struct Piece : StandIn<Piece, IAnnotationProperties> {
  explicit Piece(long color) : color_(color) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IAnnotationProperties) return E_NOINTERFACE;
    *ppv = static_cast<IAnnotationProperties*>(this);
    AddRef();
    return S_OK;
  }
  // The comma operator stores the value first and then returns S_OK; GetString below does the
  // same.
  STDMETHODIMP GetManagerId(GUID* id) override { return *id = IID_IHighlighterManager, S_OK; }
  STDMETHODIMP GetString(BSTR, BSTR* value) override { return *value = SysAllocString(u"piece"), S_OK; }
  STDMETHODIMP SetString(BSTR, BSTR) override { return S_OK; }
  // Only "color" has a value. Any other name succeeds with 0 instead of failing.
  STDMETHODIMP GetLong(BSTR name, long* value) override {
    const std::string n = narrowOf(name);
    *value = n == "color" ? color_ : 0;
    return S_OK;
  }
  // The setters accept a value and drop it, so a piece doesn't remember anything the pagelet
  // writes to it.
  STDMETHODIMP SetLong(BSTR, long) override { return S_OK; }
  STDMETHODIMP Remove() override { return S_OK; }
  long color_;
};

class BrowserHighlighter : public BrowserPageletTest {
 protected:
  void routes() override { serve("/a.htm", "<html><body>alpha beta gamma</body></html>"); }
  void TearDown() override {
    headless::ClearRecorded();
    BrowserPageletTest::TearDown();
  }
  // Goes through all annotations of the page and keeps those of the highlighter kind. Each entry's
  // reference is taken over by Attach, and the iterator is the caller's to delete.
  std::vector<TModelPtr<TAnnotationModel>> highlights() {
    std::vector<TModelPtr<TAnnotationModel>> found;
    TModelIterator* all = page_->getAnnotations();
    while (all && all->hasMoreElements()) {
      TModelPtr<TObjectModel> entry;
      entry.Attach(all->nextElement());
      auto* a = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(entry));
      if (a && a->isKindOf(T_HIGHLIGHTER_MODEL_NAME)) found.emplace_back(a);
    }
    delete all;
    return found;
  }
  std::vector<DWORD> colors() {
    std::vector<DWORD> got;
    for (auto& h : highlights()) got.push_back(h->getColor());
    // Sorted so that the comparisons don't depend on the order in which the page lists its
    // highlights.
    std::sort(got.begin(), got.end());
    return got;
  }
  // The pagelet over a completed page, with two highlights of colours 4 and 5 shown.
  ProbePagelet* twoHighlights() {
    page_ = addPage(server_.url("/a.htm"));
    ProbePagelet* pagelet = hostPagelet(page_);
    if (!pagelet || control(pagelet)->Load() != S_OK) return nullptr;
    pump();
    highlighter_ = CComQIPtr<IPageletHighlighter>(control(pagelet));
    // Each added model is shown again by its id before the next highlight.
    highlighter_->Highlight(4);
    pump();
    highlighter_->Highlight(5);
    pump();
    return pagelet;
  }
  TModelPtr<TPageModel> page_;
  CComPtr<IPageletHighlighter> highlighter_;
};

TEST_F(BrowserHighlighter, NothingChangesBeforeTheDocumentIsComplete) {
  DomStandIns dom;
  page_ = addPage(server_.url("/a.htm"));
  ProbePagelet* pagelet = hostPagelet(page_);
  ASSERT_NE(pagelet, nullptr);
  CComQIPtr<IPageletHighlighter> highlighter(control(pagelet));
  ASSERT_TRUE(highlighter);
  headless::ClearRecorded();
  EXPECT_EQ(highlighter->Highlight(4), E_FAIL);
  EXPECT_EQ(headless::Recorded().size(), 1u);  // message 1135
  EXPECT_TRUE(highlights().empty());
  // An empty record shows that the refusal came before anything was asked of the manager.
  EXPECT_TRUE(DomRecord::lines.empty());
}

TEST_F(BrowserHighlighter, NewHighlightsGetModelsAndTheManagerListsThemByTheirIds) {
  DomStandIns dom;
  ASSERT_NE(twoHighlights(), nullptr);
  EXPECT_EQ(colors(), (std::vector<DWORD>{4, 5}));
  for (auto& h : highlights()) EXPECT_EQ(std::string(static_cast<LPCSTR>(h->getTextContent())), "marked");
  // Each was shown again from its model after the manager forgot the piece it had made.
  size_t shown = 0;
  // The comparison counts as 0 or 1, so this adds up the lines that match exactly.
  for (const std::string& line : DomRecord::lines) shown += line == "show Highlighter marked visible";
  EXPECT_EQ(shown, 2u);
}

TEST_F(BrowserHighlighter, ErasingRemovesTheModelsTheManagerNoLongerListsAndKeepsThePieces) {
  struct Case {
    const char* what;
    std::function<void(std::vector<CComPtr<IAnnotationProperties>>&)> erase;
    std::vector<DWORD> left;
  } cases[] = {
      {"over both highlights", [](auto& list) { list.clear(); }, {}},
      {"inside the first one",
       [](auto& list) {
         // Plays the manager splitting the first highlight: the list 4, 5 loses its first entry
         // and gains two pieces of colour 4, giving 5, 4, 4. Sorted, the models must then be 4, 4,
         // 5.
         list.erase(list.begin());
         for (int i = 0; i < 2; ++i) {
           CComPtr<IAnnotationProperties> piece;
           piece.Attach(new Piece(4));
           list.push_back(piece);
         }
       },
       {4, 4, 5}},
  };
  for (const Case& c : cases) {
    DomStandIns dom;
    // Every case adds a page of its own, so its highlights start from none and those of the case
    // before don't count.
    ProbePagelet* pagelet = twoHighlights();
    ASSERT_NE(pagelet, nullptr) << c.what;
    // These pointers keep the erased model alive. Without them a new model could get the freed
    // address and be taken for the old one in the counts below.
    const std::vector<TModelPtr<TAnnotationModel>> before = highlights();
    // Set only after both highlights exist, so that the change to the list belongs to the erasing
    // call.
    DomRecord::erase = c.erase;
    // 255 is the colour that erases; the pagelet then has to bring its models in line with the
    // changed list.
    EXPECT_EQ(highlighter_->Highlight(255), S_OK) << c.what;
    pump();
    EXPECT_EQ(colors(), c.left) << c.what;
    if (!c.left.empty()) {
      // The erased one is gone, the other kept; the pieces are new models.
      auto now = highlights();
      EXPECT_EQ(std::count(now.begin(), now.end(), before[0]), 0) << c.what;
      EXPECT_EQ(std::count(now.begin(), now.end(), before[1]), 1) << c.what;
    }
  }
}

TEST_F(BrowserHighlighter, HidingWithoutForceLeavesHiddenAnnotationsAlone) {
  DomStandIns dom;
  ProbePagelet* pagelet = twoHighlights();
  ASSERT_NE(pagelet, nullptr);
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(page_->getDefaultProperty(true));
  // The annotations are hidden through the page's default property first. Hiding them again must
  // then record nothing, while force sends "hide all" regardless.
  defaults->putBool("Annotation_Visibility", false);
  pump();
  struct Case {
    BOOL force;
    std::vector<std::string> lines;
  } cases[] = {{FALSE, {}}, {TRUE, {"hide all"}}};
  for (const Case& c : cases) {
    DomRecord::lines.clear();
    pagelet->hideAnnotations(c.force);
    EXPECT_EQ(DomRecord::lines, c.lines) << c.force;
  }
}

}  // namespace
}  // namespace tomelo::test
