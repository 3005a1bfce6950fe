// The HTML serializer: golden bytes of a framed page and of a page with a body, with and without a visitor,
// the statuses that keep or remove the file, and the visitor's stream and parameter.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/Com/ComText.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Dom/TDomHtmlWriter.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"
#include "tests/Dom/DomSession.h"
#include "tests/Dom/StubElement.h"

namespace tldom::test {
namespace {

using tomelo::html::Document;
using tomelo::html::documentOf;

// A frameset page with every kind of HEAD child.
const char kFramedPage[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\">\n"
    "<!-- before the page -->\n"
    "<html lang=en>\n"
    "<head>\n"
    "<title>Fish &amp; chips &lt;today&gt;</title>\n"
    "<meta name=author content=\"Ann\">\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\n"
    "<base href=\"http://h/dir/\" target=main>\n"
    "<link rel=stylesheet href=\"style.css\" type=\"text/css\">\n"
    "<script language=JavaScript>if (a < b && c) go();\nnext();</script>\n"
    "<script src=\"lib.js\"></script>\n"
    "<style type=\"text/css\">p { color: red }</style>\n"
    "<!-- a comment -->\n"
    "<noscript><link rel=alternate href=plain.htm></noscript>\n"
    "</head>\n"
    "<frameset cols=\"30%,*\" frameborder=no>\n"
    "<frame name=left src=\"left.htm\" scrolling=no noresize>\n"
    "<frame name=main src=\"main.htm\">\n"
    "<noframes>Your browser shows no frames.</noframes>\n"
    "</frameset>\n"
    "</html>\n";

// An ordinary page; the test adds to its tree what the parser would not build there.
const char kBodyPage[] =
    "<html><head><title>Body</title><bgsound src=\"tune.mid\" loop=2><basefont face=Arial size=3>"
    "<style></style></head>"
    "<body class=page onload=\"init()\">Some <b>bold</b> text"
    "<iframe name=inside src=\"inside.htm\"></iframe></body></html>";

// Records the visitor calls; writes a mark at each phase and gives the src of some frames by name.
class RecordingVisitor final : public IDomFrameVisitor {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDomFrameVisitor ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  STDMETHODIMP WriteHeadPart(IHTMLElement* head, long phase, ISequentialStream* out, VARIANT param) override {
    CComBSTR tag;
    head->get_tagName(&tag);
    calls.push_back("head " + text(tag) + " " + std::to_string(phase));
    paramsIntact = paramsIntact && std::memcmp(&param, &expected, sizeof(VARIANT)) == 0;
    char buffer[4];
    ULONG read = 99;
    readAnswer = out->Read(buffer, sizeof buffer, &read);
    readCount = read;
    const std::string mark = "<!-- phase " + std::to_string(phase) + " -->\n";
    ULONG written = 0;
    out->Write(mark.data(), ULONG(mark.size()), &written);
    writtenOk = writtenOk && written == mark.size();
    if (phase == 3) kept = out;  // kept beyond the call, which the stream survives but no longer serves
    return E_NOTIMPL;            // ignored
  }
  STDMETHODIMP GetFrameSrc(IHTMLElement* frame, BSTR* src, VARIANT param) override {
    CComQIPtr<IHTMLFrameBase> base(frame);
    CComBSTR name;
    if (base) base->get_name(&name);
    calls.push_back("src " + text(name));
    paramsIntact = paramsIntact && std::memcmp(&param, &expected, sizeof(VARIANT)) == 0;
    const std::string n = text(name);
    if (n == "left" || n == "outside") {
      *src = SysAllocString(tomelo::com::toUtf16("saved/" + n + ".htm").c_str());
      return S_OK;
    }
    if (n == "main") return S_OK;  // a null string: an empty src
    *src = SysAllocString(u"refused.htm");
    return S_FALSE;
  }

  ULONG refs = 1;
  VARIANT expected{};
  std::vector<std::string> calls;
  bool paramsIntact = true;
  bool writtenOk = true;
  HRESULT readAnswer = S_OK;
  ULONG readCount = 0;
  CComPtr<ISequentialStream> kept;
};

// The parameter the visitor must receive bit for bit: a text, never copied or cleared by the save.
VARIANT visitorParam(BSTR text) {
  VARIANT v;
  std::memset(&v, 0x5A, sizeof v);  // the reserved words too
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

class SerializerTest : public DomSession {
 protected:
  HRESULT save(IUnknown* document, const std::string& file, IDomFrameVisitor* visitor = nullptr,
               VARIANT param = {}) {
    CComBSTR target(tomelo::com::toUtf16(file).c_str());
    return utils()->SaveAsHtml(document, target, visitor, param);
  }
  // The saved bytes against a golden file; with TOMELO_GOLDEN_OUT set, what was written is left there.
  void expectGolden(const std::string& file, const std::string& name) {
    const std::string written = readFile(file);
    if (const char* out = std::getenv("TOMELO_GOLDEN_OUT")) std::ofstream(std::string(out) + "/" + name, std::ios::binary) << written;
    EXPECT_EQ(written, golden(name)) << name;
  }
};

TEST_F(SerializerTest, FramedPageWithoutVisitor) {
  CComPtr<IHTMLDocument2> doc = parse(kFramedPage);
  const std::string file = path("framed.htm");
  EXPECT_EQ(save(doc, file), S_OK);
  expectGolden(file, "framed.htm");
}

TEST_F(SerializerTest, FramedPageWithVisitor) {
  CComPtr<IHTMLDocument2> doc = parse(kFramedPage);
  RecordingVisitor visitor;
  CComBSTR tag(u"tag");
  visitor.expected = visitorParam(tag);
  const std::string file = path("framed.htm");
  EXPECT_EQ(save(doc, file, &visitor, visitor.expected), S_OK);
  expectGolden(file, "framed-visitor.htm");
  const std::vector<std::string> calls = {"head HEAD 0", "head HEAD 1", "head HEAD 2", "head HEAD 3", "src left",
                                          "src main"};
  EXPECT_EQ(visitor.calls, calls);
  EXPECT_TRUE(visitor.paramsIntact);
  EXPECT_TRUE(visitor.writtenOk);
  EXPECT_EQ(visitor.readAnswer, E_FAIL);  // the file is open for writing only
  EXPECT_EQ(visitor.readCount, 0u);
  // A stream kept past its call writes nothing more.
  ASSERT_TRUE(visitor.kept);
  ULONG written = 7;
  EXPECT_EQ(visitor.kept->Write("late", 4, &written), E_FAIL);
  EXPECT_EQ(written, 0u);
  visitor.kept.Release();
  EXPECT_EQ(readFile(file), golden("framed-visitor.htm"));
  EXPECT_EQ(visitor.refs, 1u);
}

// The body page with what only an edit of the tree puts there: an OBJECT (with a child) and an IFRAME in the
// HEAD, text directly under HEAD, a comment under HTML, a CR LF inside the body's text.
struct EditedBodyPage {
  CComPtr<IHTMLDocument2> doc;
  explicit EditedBodyPage(CComPtr<IHTMLDocument2> parsed) : doc(std::move(parsed)) {
    Document* tree = documentOf(doc);
    auto object = tree->createElement("OBJECT");
    object->appendChild(tree->createElement("PARAM"));
    tree->head()->appendChild(object);
    tree->head()->appendChild(tree->createText("stray text"));
    auto outside = tree->createElement("IFRAME");
    outside->setAttribute("name", "outside");
    outside->setAttribute("src", "outside.htm");
    tree->head()->appendChild(outside);
    tree->documentElement()->insertChild(1, tree->createComment(" between "));
    tree->body()->appendChild(tree->createText("line one\r\nline two"));
  }
};

TEST_F(SerializerTest, BodyPageWithoutVisitor) {
  EditedBodyPage page(parse(kBodyPage));
  const std::string file = path("body.htm");
  EXPECT_EQ(save(page.doc, file), S_OK);
  expectGolden(file, "body.htm");
}

TEST_F(SerializerTest, BodyPageWithVisitor) {
  EditedBodyPage page(parse(kBodyPage));
  RecordingVisitor visitor;
  visitor.expected = visitorParam(nullptr);
  const std::string file = path("body.htm");
  EXPECT_EQ(save(page.doc, file, &visitor, visitor.expected), S_OK);
  expectGolden(file, "body-visitor.htm");
  // The IFRAME inside the body is part of its outer HTML: only the rebuilt one is asked for.
  const std::vector<std::string> calls = {"head HEAD 0", "head HEAD 1", "src outside", "head HEAD 2",
                                          "head HEAD 3"};
  EXPECT_EQ(visitor.calls, calls);
  EXPECT_TRUE(visitor.paramsIntact);
}

// The status is the last child's: an unlisted kind or a NOSCRIPT mark last under HTML removes the file.
TEST_F(SerializerTest, StatusesThatRemoveTheFile) {
  struct Case {
    const char* what;
    const char* html;
    const char* appended;  // added last under HTML (null: nothing)
    HRESULT expected;
  } cases[] = {
      {"a body last", "<html><body>x</body></html>", nullptr, S_OK},
      {"a DIV after the body", "<html><body>x</body></html>", "DIV", S_FALSE},
      {"a NOSCRIPT mark last", "<html><body>x</body></html>", "NOSCRIPT", S_FALSE},
      {"the end mark last", "<html><body>x</body></html>", "/NOSCRIPT", S_FALSE},
  };
  for (const Case& c : cases) {
    CComPtr<IHTMLDocument2> doc = parse(c.html);
    if (c.appended) {
      Document* tree = documentOf(doc);
      tree->documentElement()->appendChild(tree->createElement(c.appended));
    }
    const std::string file = path("status.htm");
    EXPECT_EQ(save(doc, file), c.expected) << c.what;
    EXPECT_EQ(exists(file), c.expected == S_OK) << c.what;
    unlink(file.c_str());
  }
  // A HEAD whose last child is unlisted ends in S_FALSE when it is HTML's last child.
  CComPtr<IHTMLDocument2> doc = parse("<html><head><title>t</title></head><body></body></html>");
  Document* tree = documentOf(doc);
  tree->head()->appendChild(tree->createElement("OBJECT"));
  tree->documentElement()->appendChild(tree->head()->detach());
  EXPECT_EQ(save(doc, path("head-last.htm")), S_FALSE);
  EXPECT_FALSE(exists(path("head-last.htm")));
}

TEST_F(SerializerTest, SavesThatWriteNothing) {
  CComPtr<IHTMLDocument2> page = parse("<html><body>x</body></html>");
  auto emptyTree = Document::create();
  CComPtr<IHTMLDocument2> empty;
  ASSERT_EQ(tomelo::html::getDocumentObject(*emptyTree, &empty), S_OK);
  const std::string link = path("dangling.htm");
  ASSERT_EQ(symlink("missing/folder/x.htm", link.c_str()), 0);
  struct Case {
    const char* what;
    IHTMLDocument2* doc;
    CComBSTR target;
    std::string left;  // a file that must not be there afterwards
  } cases[] = {
      {"an empty path", page, CComBSTR(u""), ""},
      {"a null path", page, CComBSTR(), ""},
      {"a missing folder", page, CComBSTR(tomelo::com::toUtf16(path("missing/page.htm")).c_str()), path("missing")},
      {"a link into a missing folder", page, CComBSTR(tomelo::com::toUtf16(link).c_str()), path("missing")},
      {"a document without an HTML element", empty, CComBSTR(tomelo::com::toUtf16(path("empty.htm")).c_str()),
       path("empty.htm")},
  };
  for (Case& c : cases) {
    VARIANT none{};
    EXPECT_EQ(utils()->SaveAsHtml(c.doc, c.target, nullptr, none), S_FALSE) << c.what;
    if (!c.left.empty()) {
      EXPECT_FALSE(exists(c.left)) << c.what;
    }
  }
  // The link the save could not follow is left as it was: a path that could not be created is not removed.
  char target[64] = {};
  EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "missing/folder/x.htm");
}

TEST_F(SerializerTest, OnlyAnHtmlDocumentIsSaved) {
  CComPtr<IHTMLDocument2> doc = parse("<html><body>x</body></html>");
  CComPtr<IHTMLElement> body = element(doc, "BODY");
  const std::string file = path("element.htm");
  EXPECT_EQ(save(body, file), E_INVALIDARG);
  EXPECT_EQ(save(nullptr, file), E_INVALIDARG);
  EXPECT_FALSE(exists(file));
}

// Forms the browser core never gives: a STYLE without a sheet, a TITLE without text, a BODY without outer HTML.
TEST_F(SerializerTest, WritersOfElementsWithoutTheirTexts) {
  struct Case {
    const char* tag;
    HRESULT (TDomHtmlWriter::*writer)(IHTMLElement*);
    HRESULT status;
    const char* bytes;
  } cases[] = {
      {"STYLE", &TDomHtmlWriter::WriteStyleElement, S_OK, "<STYLE >\r\r\n</STYLE>\r\n"},
      {"TITLE", &TDomHtmlWriter::WriteTitleElement, S_OK, "<TITLE >\r\r\n</TITLE>\r\n"},
      {"BODY", &TDomHtmlWriter::WriteBodyElement, S_FALSE, ""},
      {"OBJECT", &TDomHtmlWriter::WriteDomElement, S_FALSE, ""},
  };
  for (const Case& c : cases) {
    StubElement element(c.tag, {});
    const std::string file = path("writer.htm");
    HRESULT status;
    {
      CStdioFile out(file.c_str(), CFile::modeCreate | CFile::modeWrite);
      VARIANT none{};
      TDomHtmlWriter writer(nullptr, none);
      writer.SetFile(&out);
      status = (writer.*c.writer)(&element);
    }
    EXPECT_EQ(status, c.status) << c.tag;
    EXPECT_EQ(readFile(file), c.bytes) << c.tag;
  }
}

// A file that records each write and refuses those that begin with one text.
class RefusingFile final : public CFile {
 public:
  explicit RefusingFile(const char* refused) : refused_(refused) {}
  void Write(const void* buffer, UINT count) override {
    std::string text(static_cast<const char*>(buffer), count);
    if (text.rfind(refused_, 0) == 0) AfxThrowFileException(CFileException::diskFull);
    writes.push_back(text);
  }
  std::vector<std::string> writes;

 private:
  std::string refused_;
};

// A refused write stops its element at once with E_FAIL; the walk goes on with the next sibling.
TEST_F(SerializerTest, ARefusedWriteStopsItsElement) {
  struct Case {
    const char* refused;
    HRESULT status;
    std::vector<std::string> writes;
    std::vector<std::string> calls;
  } cases[] = {
      {"<HEAD", S_OK, {"<HTML >\r\n", "<!-- phase 0 -->\n", "<BODY>x</BODY>", "</HTML>\n"}, {"head HEAD 0"}},
      {"<TITLE", S_OK,
       {"<HTML >\r\n", "<!-- phase 0 -->\n", "<HEAD >\r\n", "<!-- phase 1 -->\n", "<!-- phase 2 -->\n",
        "</HEAD>\n", "<!-- phase 3 -->\n", "<BODY>x</BODY>", "</HTML>\n"},
       {"head HEAD 0", "head HEAD 1", "head HEAD 2", "head HEAD 3"}},
      {"<BODY", E_FAIL,
       {"<HTML >\r\n", "<!-- phase 0 -->\n", "<HEAD >\r\n", "<!-- phase 1 -->\n", "<TITLE >\r\nt</TITLE>\n",
        "<!-- phase 2 -->\n", "</HEAD>\n", "<!-- phase 3 -->\n", "</HTML>\n"},
       {"head HEAD 0", "head HEAD 1", "head HEAD 2", "head HEAD 3"}},
      {"<HTML", E_FAIL, {}, {}},
  };
  CComPtr<IHTMLDocument2> doc = parse("<html><head><title>t</title></head><body>x</body></html>");
  CComPtr<IHTMLElement> root = element(doc, "HTML");
  for (const Case& c : cases) {
    RecordingVisitor visitor;
    RefusingFile file(c.refused);
    TDomHtmlWriter writer(&visitor, visitor.expected);
    writer.SetFile(&file);
    EXPECT_EQ(writer.WriteHtmlRoot(root), c.status) << c.refused;
    EXPECT_EQ(file.writes, c.writes) << c.refused;
    EXPECT_EQ(visitor.calls, c.calls) << c.refused;
  }
}

// An exception of the class library from inside the walk closes and removes the file.
class ThrowingVisitor final : public IDomFrameVisitor {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP WriteHeadPart(IHTMLElement*, long phase, ISequentialStream* out, VARIANT) override {
    out->Write("x\n", 2, nullptr);
    if (phase == 1) throw new CMemoryException;
    return S_OK;
  }
  STDMETHODIMP GetFrameSrc(IHTMLElement*, BSTR*, VARIANT) override { return E_FAIL; }
};

TEST_F(SerializerTest, AnExceptionRemovesTheFile) {
  CComPtr<IHTMLDocument2> doc = parse("<html><head></head><body>x</body></html>");
  ThrowingVisitor visitor;
  const std::string file = path("thrown.htm");
  EXPECT_EQ(save(doc, file, &visitor), S_FALSE);
  EXPECT_FALSE(exists(file));
}

}  // namespace
}  // namespace tldom::test
