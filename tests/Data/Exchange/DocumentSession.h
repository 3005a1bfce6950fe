// What the tests of the book document share: documents written through the export context and read back through a version reader.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Data/Exchange/Xml/TXMLUtils.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Exchange/Xml/XmlImport/TXMLImportUtils.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/MonikerFile.h"
#include "Platform/Xml/MsXml.h"
#include "tests/Data/Exchange/ExchangeSession.h"
#include "tests/Platform/Zip/RawZip.h"

namespace tlshare::test {

using PropertyPtr = TModelPtr<TPropertyObjectModel>;

// The terminating zero is encoded along with the text, as the exporter does for names and strings,
// so "Ann" (four bytes with its zero) becomes QW5uAA== and an empty text becomes AA==. Tests use
// it to build the exact text to look for in a document.
inline std::string base64(const char* text) {
  CString out;
  TXMLUtils::encodeBase64(text, &out);
  return std::string(out);
}

class DocumentSession : public ExchangeSession {
 protected:
  // The reading side creates its parser through COM, so the XML document class is registered and
  // COM is started before a test body runs.
  DocumentSession() {
    tomelo::xml::RegisterXmlDocumentClass();
    CoInitialize(nullptr);
  }
  // Members are destroyed only after this body ends, so the reader and the root element are let go
  // by hand here, while COM is still initialized.
  ~DocumentSession() override {
    reader_.reset();
    root_.Release();
    CoUninitialize();
  }

  // The document after each model was written by its serializer, in order.
  std::string exportDocument(const std::vector<TObjectModel*>& models, std::vector<int>* ids = nullptr,
                             TExportData* request = nullptr) {
    TXMLExportManager exporter;
    if (request) exporter.checkRequest(request, "Trip.zip");
    exporter.beginTables();
    for (TObjectModel* model : models) {
      // A model without a serializer yields null here. The expectation then fails, but 0 is still
      // pushed, so ids stays parallel to models.
      std::unique_ptr<XMLObjectModel> serializer(exporter.getXMLUtils()->createXMLModel(model));
      EXPECT_TRUE(serializer);
      const int id = serializer ? serializer->writeObject(&exporter) : 0;
      if (ids) ids->push_back(id);
    }
    // The name is appended without a separator, so the work folder's path has to end in one.
    const std::string path = std::string(exporter.getWorkFolder()) + "document.plx";
    EXPECT_TRUE(exporter.writeDocument(path.c_str()));
    // The copies are taken before the exporter goes out of scope, and the returned text is read
    // from the work folder for the same reason.
    archived_ = archiveEntries(exporter);
    exporter.endTables();
    return tlshare::test::readAll(path);
  }

 public:
  // Returns the bag from its opening tag through the blank line after its closing tag, or an empty
  // string when the document has no bag of that type. It suits exported documents: the
  // hand-written ones have a single line end after the closing tag.
  static std::string bagOf(const std::string& document, const std::string& type) {
    const std::string open = "<PL_OBJECT_BAG TYPE=\"" + type + "\">";
    const size_t start = document.find(open);
    if (start == std::string::npos) return std::string();
    const std::string close = "</PL_OBJECT_BAG>\r\n\r\n";
    return document.substr(start, document.find(close, start) + close.size() - start);
  }
 protected:

  // A reader over the document, with its request started.
  TVersion10XMLImport& read(const std::string& document) {
    const std::string path = tomelo::test::makeTempDir("read") + "/document.plx";
    tomelo::test::writeFile(path, document);
    CComPtr<IXMLDocument> parser;
    EXPECT_EQ(CoCreateInstance(CLSID_XMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDocument,
                               reinterpret_cast<void**>(&parser)),
              S_OK);
    CComPtr<IPersistStreamInit> persist;
    parser->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    CMonikerFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(persist->Load(file.GetStream()), S_OK);
    // get_root writes through the address of root_, so the root of an earlier read has to be
    // released first or its reference would be lost.
    root_.Release();
    parser->get_root(&root_);
    // Each call replaces the reader, so a reference returned by an earlier call must no longer be
    // used.
    reader_ = std::make_unique<TVersion10XMLImport>(nullptr);
    // The reader works on the address of request_, so fields a test changes after this call, such
    // as the callback, still take effect.
    request_.importedObjects = &imported_;
    EXPECT_TRUE(reader_->beginImport(&request_));
    EXPECT_TRUE(reader_->findObjectsElement(root_));
    return *reader_;
  }

  PropertyPtr readProperty(const std::string& document, const char* id = "1") {
    TObjectModel* model = read(document).getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, id);
    EXPECT_TRUE(model && model->isKindOf(T_PROPERTY_OBJECT_MODEL_NAME));
    return PropertyPtr(static_cast<TPropertyObjectModel*>(model));
  }

  // A document of property objects written by hand: each object is its attribute lines.
  static std::string handWritten(const std::vector<std::string>& objects, const char* extraBag = nullptr) {
    // IDs follow the order of the vector: objects[0] gets ID 1, objects[1] gets ID 2. References
    // inside the attribute lines have to be written with those numbers.
    std::string text = "<PL_FILE VERSION=\"1.0\">\r\n<PL_OBJECTS>\r\n<PL_OBJECT_BAG TYPE=\"TPropertyObjectModel\">\r\n";
    for (size_t i = 0; i < objects.size(); ++i)
      text += "<PL_OBJECT ID=\"" + std::to_string(i + 1) + "\">\r\n" + objects[i] + "</PL_OBJECT>\r\n";
    text += "</PL_OBJECT_BAG>\r\n";
    // The extra text lands beside the property bag and inside PL_OBJECTS, so it has to be a
    // complete bag of its own.
    if (extraBag) text += extraBag;
    return text + "</PL_OBJECTS>\r\n</PL_FILE>\r\n";
  }
  // The name goes in unchanged, so callers pass it already encoded where the reader expects
  // Base64. The value has to bring its own brackets.
  static std::string field(const char* name, const std::string& value, const char* holder = "TPropertyObjectModel") {
    return std::string("<PL_ATTRIBUTE NAME=\"") + name + "\" HOLDER=\"" + holder + "\">\r\n" + value + "\r\n</PL_ATTRIBUTE>\r\n";
  }

  // The archive names the exporter registered, with copies of their files (the work folder
  // goes with the exporter).
  static std::map<std::string, std::string> archiveEntries(TXMLExportManager& exporter) {
    std::map<std::string, std::string> all;
    TStringToStringHashTable* table = exporter.getArchiveEntries();
    if (!table) return all;
    std::unique_ptr<TStringIterator> names(table->createKeyIterator());
    while (names && names->hasMoreElements()) {
      const CString name = names->nextElement();
      CString path;
      table->lookup(name, path);
      all[std::string(name)] = tlshare::test::readAll(std::string(path));
    }
    return all;
  }
  // The archived files unzipped into a new folder, which the reader takes as its unzip folder.
  std::string unzipArchived() {
    const std::string folder = tomelo::test::makeTempDir("unzipped");
    for (const auto& [name, bytes] : archived_) {
      const std::filesystem::path file = std::filesystem::path(folder) / name;
      // An archive name may contain folders, which have to exist before the stream can create the
      // file.
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << bytes;
    }
    // Only the current reader gets the folder, so call this after read; a later read makes a
    // reader that does not know it.
    if (reader_) reader_->setTempFolder(folder.c_str());
    return folder;
  }

  std::map<std::string, std::string> archived_;
  // Declared before reader_, which holds its address, so it outlives the reader.
  TImportData request_;
  TPtrArray imported_;
  CComPtr<IXMLElement> root_;
  std::unique_ptr<TVersion10XMLImport> reader_;
};

}  // namespace tlshare::test
