// The export's DOM visitors through their interfaces: documents handed over, texts written into a saved HEAD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Exchange/DHtml/TDHTMLVisitors.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "tests/Data/Exchange/ExchangeSession.h"

namespace {

// The static vector keeps a reference to each parsed document until the program exits, so the
// document does not depend on the returned interface pointer alone.
CComPtr<IHTMLDocument2> parsed(const std::string& html) {
  static std::vector<tomelo::html::Ref<tomelo::html::Document>> kept;
  kept.push_back(tomelo::html::Document::parse(html, "http://h/page.htm"));
  CComPtr<IHTMLDocument2> document;
  EXPECT_EQ(tomelo::html::getDocumentObject(*kept.back(), &document), S_OK);
  return document;
}

// The pointers are stored as they come, without AddRef, so they may be used only while the test's
// own CComPtr holds the document.
struct Handed {
  std::vector<IHTMLDocument2*> documents;
};

// The data pointer is the second member of the visit record; it must point to a Handed, since the
// cast is unchecked.
void collect(IHTMLDocument2* document, void* data) { static_cast<Handed*>(data)->documents.push_back(document); }

// Records what is written to it.
class Sink final : public ISequentialStream {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because a Sink lives on the stack: Release never reaches zero and
  // never deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void*, ULONG, ULONG* read) override {
    if (read) *read = 0;
    return E_FAIL;
  }
  STDMETHODIMP Write(const void* bytes, ULONG size, ULONG* written) override {
    // Bytes are taken by length, not up to a terminating zero, so the comparison sees exactly what
    // was written.
    text.append(static_cast<const char*>(bytes), size);
    ++writes;
    if (written) *written = size;
    return S_OK;
  }
  std::string text;
  int writes = 0;
};

// Both values arrive as untyped pointers from the record and must point to CStrings. Joining them
// in order lets the expected text show that first and second were not swapped.
void produce(CString& text, void* first, void* second) {
  text = *static_cast<CString*>(first) + *static_cast<CString*>(second);
}

TEST(WebBookVisitors, TheDocumentVisitorHandsOverDocumentsOnly) {
  CComPtr<IHTMLDocument2> document = parsed("<html><body><p>x</p></body></html>");
  CComPtr<IHTMLElement> body;
  document->get_body(&body);
  // Only the IUnknown part of this pointer is valid, as the object behind it is the body element.
  // The visitor can query it for an interface but must not call a document method on it.
  auto* notADocument = reinterpret_cast<IHTMLDocument2*>(static_cast<IUnknown*>(body.p));
  IDomElementVisitor* visitor = TDHTMLDocumentVisitor::create();
  Handed handed;
  TDHTMLDocumentVisitRecord record{&collect, &handed};
  const VARIANT param = tlshare::paramOfRecord(&record);
  // The variant's type follows the record's address: with 8-byte pointers, a record above
  // 0x7FFFFFFF needs VT_I8, while a lower one fits VT_I4.
  EXPECT_EQ(param.vt, sizeof(void*) > 4 && reinterpret_cast<intptr_t>(&record) > INT32_MAX ? VT_I8 : VT_I4);
  struct Case {
    const char* what;
    int call;  // 0 VisitDocument, 1 VisitFrame, 2 VisitFrameset
    IHTMLDocument2* element;
    long state;
    HRESULT result;
    // The count runs on over the whole table, because the rows share one Handed; reordering rows
    // changes the expected numbers. It goes to 1 with the first document and to 2 only when the
    // frameset is left.
    size_t handedAfter;
  } cases[] = {
      {"a document", 0, document, 0, S_OK, 1},
      {"an element", 0, notADocument, 0, E_INVALIDARG, 1},
      {"null", 0, nullptr, 0, E_INVALIDARG, 1},
      {"a frame entered", 1, nullptr, 1, S_OK, 1},
      {"a frameset entered", 2, document, 1, S_OK, 1},
      {"a frameset left", 2, document, 2, S_OK, 2},
      {"an element's frameset left", 2, notADocument, 2, E_INVALIDARG, 2},
      {"an element's frameset entered", 2, notADocument, 1, S_OK, 2},
  };
  for (const Case& c : cases) {
    // State 1 means entered and 2 left. A frameset's document is handed over and checked on
    // leaving only, so entering with a non-document still gives S_OK. VisitFrame gets a null frame
    // whatever the row's element is.
    HRESULT result = c.call == 0   ? visitor->VisitDocument(c.element, param)
                     : c.call == 1 ? visitor->VisitFrame(nullptr, c.state, param)
                                   : visitor->VisitFrameset(c.element, c.state, param);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(handed.documents.size(), c.handedAfter) << c.what;
  }
  // Identity is compared through IUnknown, since COM guarantees one pointer per object for that
  // interface only.
  for (IHTMLDocument2* handedDocument : handed.documents) EXPECT_TRUE(CComPtr<IUnknown>(handedDocument).IsEqualObject(document));
  VARIANT narrow;
  VariantInit(&narrow);
  // VT_BSTR is neither of the two integer types that carry a record's address.
  narrow.vt = VT_BSTR;
  EXPECT_EQ(visitor->VisitDocument(document, narrow), S_OK) << "no record: nothing to call";
  IUnknown* unknown = nullptr;
  EXPECT_EQ(visitor->QueryInterface(IID_IDomFrameVisitor, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  // Zero shows that create gave a single reference and that the visits left none behind.
  EXPECT_EQ(visitor->Release(), 0u);
}

TEST(WebBookVisitors, TheSaveVisitorWritesItsTextsAfterTheHeadTags) {
  IDomFrameVisitor* visitor = TDHTMLSaveVisitor::create();
  // The two escaped bytes are one accented letter in UTF-8; they must come out unchanged.
  CString first("<script src=\"caf\xC3\xA9.js\">"), second("</script>\n"), empty;
  // Kind 1 writes the record's text and kind 3 what the producer makes of first and second; kinds
  // 0 and 2 write nothing. Kind 3 needs the producer and both values, and without one of them it
  // still succeeds with nothing written.
  struct Case {
    const char* what;
    CString text;
    void* first;
    TDHTMLTextProducer producer;
    void* second;
    long kind;
    const char* written;
  } cases[] = {
      {"kind 0", "<meta>", &first, &produce, &second, 0, ""},
      {"kind 1", "<meta charset=\"\xC3\xA9\">", &first, &produce, &second, 1, "<meta charset=\"\xC3\xA9\">"},
      {"kind 1, no text", "", &first, &produce, &second, 1, ""},
      {"kind 2", "<meta>", &first, &produce, &second, 2, ""},
      {"kind 3", "<meta>", &first, &produce, &second, 3, "<script src=\"caf\xC3\xA9.js\"></script>\n"},
      {"kind 3, empty text produced", "<meta>", &empty, &produce, &empty, 3, ""},
      {"kind 3, no producer", "<meta>", &first, nullptr, &second, 3, ""},
      {"kind 3, no first value", "<meta>", nullptr, &produce, &second, 3, ""},
      {"kind 3, no second value", "<meta>", &first, &produce, nullptr, 3, ""},
  };
  for (const Case& c : cases) {
    TDHTMLSaveVisitRecord record;
    record.text = c.text;
    record.first = c.first;
    record.producer = c.producer;
    record.second = c.second;
    Sink sink;
    EXPECT_EQ(visitor->WriteHeadPart(nullptr, c.kind, &sink, tlshare::paramOfRecord(&record)), S_OK) << c.what;
    EXPECT_EQ(sink.text, c.written) << c.what;
    // A text goes out in one Write call, not in pieces; rows with nothing to write may make none.
    EXPECT_LE(sink.writes, 1) << c.what;
  }
  Sink sink;
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(visitor->WriteHeadPart(nullptr, 1, &sink, none), S_OK);
  BSTR src = nullptr;
  EXPECT_EQ(visitor->GetFrameSrc(nullptr, &src, none), E_NOTIMPL);
  EXPECT_EQ(visitor->Release(), 0u);
}

// Through TLDom's own save: the text lands after "<HEAD …>", the producer's after "</HEAD>".
class SavedThroughTheDomUtilities : public ::testing::Test {
 protected:
  SavedThroughTheDomUtilities() {
    // The variable is set before the module is registered, and registration comes before the test
    // creates the object by its class id.
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    CoInitialize(nullptr);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLDom.so", true), S_OK);
  }
  // The test body's interface pointers are locals, released before this destructor ends COM.
  ~SavedThroughTheDomUtilities() override { CoUninitialize(); }
};

TEST_F(SavedThroughTheDomUtilities, TheTextsStandAroundTheHead) {
  CComPtr<IHTMLDocument2> document = parsed("<html><head><title>T</title></head><body>b</body></html>");
  CComPtr<IDomUtils> utils;
  ASSERT_EQ(CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER, IID_IDomUtils,
                             reinterpret_cast<void**>(&utils)),
            S_OK);
  CString first("<script>"), second("</script>");
  TDHTMLSaveVisitRecord record;
  record.text = "<!-- opened -->";
  record.first = &first;
  record.producer = &produce;
  record.second = &second;
  IDomFrameVisitor* visitor = TDHTMLSaveVisitor::create();
  const std::string path = tomelo::test::makeTempDir("saved") + "/page.htm";
  // The record travels as an address, so it and the two strings it points to must live until the
  // save returns.
  ASSERT_EQ(utils->SaveAsHtml(document, CComBSTR(path.c_str()), visitor, tlshare::paramOfRecord(&record)), S_OK);
  visitor->Release();
  const std::string saved = tlshare::test::readAll(path);
  // The tags are searched in upper case because the save writes them so, although the source has
  // them in lower case. "<HEAD" is left open to allow for attributes.
  const size_t head = saved.find("<HEAD"), opened = saved.find("<!-- opened -->"), title = saved.find("<TITLE>"),
               closed = saved.find("</HEAD>"), produced = saved.find("<script></script>");
  ASSERT_NE(head, std::string::npos) << saved;
  EXPECT_LT(head, opened) << saved;
  EXPECT_LT(opened, title) << saved;
  EXPECT_LT(closed, produced) << saved;
  // Needed beside the order check: npos is the largest size_t, so a missing text would pass as
  // standing after "</HEAD>".
  EXPECT_NE(produced, std::string::npos) << saved;
}

}  // namespace
