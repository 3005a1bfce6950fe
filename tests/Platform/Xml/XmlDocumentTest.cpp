// The XML document object: elements, attributes, texts and children of a document loaded from a moniker file's stream.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/MonikerFile.h"
#include "Platform/Xml/MsXml.h"
#include "tests/support/TestHome.h"

namespace {

// These tests load XML text through the COM document object the way a client would: the bytes go
// to a temporary file, a moniker file opens it, and its stream feeds IPersistStreamInit::Load. The
// checks then walk the elements from the root, with small helpers that turn COM results into C++
// strings and vectors. This helper takes ownership of the BSTR it is given and frees it, so a
// caller must not use or free that value afterwards. The last test covers the moniker file alone.
std::string text(BSTR value) {
  std::string out = tomelo::com::toUtf8(value);
  SysFreeString(value);
  return out;
}

class XmlDocument : public testing::Test {
 protected:
  void SetUp() override {
    // The class has to be registered before load can create a document by its CLSID.
    tomelo::xml::RegisterXmlDocumentClass();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  // The root of a document holding these bytes, read through a moniker file.
  CComPtr<IXMLElement> load(const std::string& bytes, HRESULT* loaded = nullptr) {
    const std::string path = tomelo::test::makeTempDir("xml") + "/doc.plx";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the moniker file opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    CComPtr<IXMLDocument> document;
    EXPECT_EQ(CoCreateInstance(CLSID_XMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDocument,
                               reinterpret_cast<void**>(&document)),
              S_OK);
    CComPtr<IPersistStreamInit> persist;
    // This is a second interface of the same object: what is loaded through persist is then read
    // through document.
    EXPECT_EQ(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    CMonikerFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    // The result is handed out rather than checked here, because one test expects the load to
    // fail.
    const HRESULT hr = persist->Load(file.GetStream());
    if (loaded) *loaded = hr;
    CComPtr<IXMLElement> root;
    // After a failed load root stays null, and callers test for that. The root is returned while
    // the document pointer is released, so the element has to remain usable on its own.
    document->get_root(&root);
    return root;
  }

  static std::vector<CComPtr<IXMLElement>> children(IXMLElement* element) {
    CComPtr<IXMLElementCollection> collection;
    EXPECT_EQ(element->get_children(&collection), S_OK);
    LONG length = 0;
    collection->get_length(&length);
    std::vector<CComPtr<IXMLElement>> all;
    // Goes one index past the last child on purpose: with 2 children it asks for 0, 1 and 2, and
    // the last must answer S_FALSE.
    for (LONG i = 0; i <= length; ++i) {
      VARIANT index, unused;
      VariantInit(&index);
      VariantInit(&unused);
      index.vt = VT_I4;
      index.lVal = i;
      CComPtr<IDispatch> item;
      const HRESULT hr = collection->item(index, unused, &item);
      if (i == length) {
        EXPECT_EQ(hr, S_FALSE) << "past the end";
        break;
      }
      CComPtr<IXMLElement> child;
      // The collection hands out IDispatch, so each item is asked for its element interface.
      item->QueryInterface(IID_IXMLElement, reinterpret_cast<void**>(&child));
      all.push_back(child);
    }
    return all;
  }

  static std::string tag(IXMLElement* element) {
    BSTR name = nullptr;
    element->get_tagName(&name);
    return text(name);
  }
};

TEST_F(XmlDocument, ElementsAttributesTextsAndChildrenInDocumentOrder) {
  CComPtr<IXMLElement> root = load(
      "<!DOCTYPE PlTomelo SYSTEM \"PlTomelo.dtd\">\r\n\r\n<PL_FILE VERSION=\"1.0\">\r\n"
      "  <A NAME=\"x &amp; y\">one<B>two</B><!-- no -->three</A>\r\n  text\r\n  <C/>\r\n</PL_FILE>\r\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(tag(root), "PL_FILE");
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(root->getAttribute(CComBSTR("VERSION"), &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(text(value.bstrVal), "1.0");
  VariantInit(&value);
  EXPECT_EQ(root->getAttribute(CComBSTR("version"), &value), S_FALSE) << "names are case-sensitive";
  // A missing attribute leaves the variant empty, so the type can be tested as well as the result.
  EXPECT_EQ(value.vt, VT_EMPTY);

  auto kids = children(root);
  // The loose text and the white space between the elements do not count as children.
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(tag(kids[0]), "A");
  EXPECT_EQ(tag(kids[1]), "C");
  VariantInit(&value);
  kids[0]->getAttribute(CComBSTR("NAME"), &value);
  EXPECT_EQ(text(value.bstrVal), "x & y");
  BSTR all = nullptr;
  kids[0]->get_text(&all);
  // The text of an element includes that of its descendants in document order and leaves the
  // comment out.
  EXPECT_EQ(text(all), "onetwothree");
  CComPtr<IXMLElement> parent;
  EXPECT_EQ(kids[1]->get_parent(&parent), S_OK);
  EXPECT_EQ(tag(parent), "PL_FILE");
}

TEST_F(XmlDocument, DeclaredEntitiesStayUnexpandedAndNoDtdIsRead) {
  const std::string dtdFolder = tomelo::test::makeTempDir("dtd");
  // The file really exists, so an empty result for &planted; shows that it was not read, not that
  // it was missing.
  std::ofstream(dtdFolder + "/outside.dtd") << "<!ENTITY planted \"from the dtd\">";
  // Expanded, b would be four times the ten letters of a, 40 in all.
  CComPtr<IXMLElement> root = load("<!DOCTYPE R SYSTEM \"" + dtdFolder +
                                   "/outside.dtd\" [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                   "<R V=\"&b;\">[&b;][&planted;]</R>");
  ASSERT_TRUE(root);
  BSTR all = nullptr;
  root->get_text(&all);
  // Both references contribute nothing, whereas the built-in &amp; in the test above does become a
  // character.
  EXPECT_EQ(text(all), "[][]");
  VARIANT value;
  VariantInit(&value);
  root->getAttribute(CComBSTR("V"), &value);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(text(value.bstrVal).find("aaaa"), std::string::npos);
}

TEST_F(XmlDocument, ABrokenDocumentFailsToLoadAndHasNoRoot) {
  HRESULT loaded = S_OK;
  // The inner element is still open when the outer one closes, so the text is not well-formed.
  CComPtr<IXMLElement> root = load("<PL_FILE><open></PL_FILE>", &loaded);
  EXPECT_TRUE(FAILED(loaded));
  EXPECT_FALSE(root);
}

TEST(MonikerFile, OpensLocalFilesOnlyAndReportsTheCause) {
  CMonikerFile file;
  CFileException error;
  EXPECT_FALSE(file.Open((tomelo::test::makeTempDir("m") + "/missing.plx").c_str(), &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(file.Open("http://example.com/doc.plx", &error));
  // A web address counts as a bad path, a different cause from a local file that is absent.
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  EXPECT_EQ(file.GetStream(), nullptr);
}

}  // namespace
