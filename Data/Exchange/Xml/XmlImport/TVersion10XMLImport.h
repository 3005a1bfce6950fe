// The readers of the XML book document versions "1.0" and "1.1", which are also the import context of the serializers.
#pragma once
#include <memory>

#include "Collections/TLockedMap.h"
#include "Platform/Mfc/CString.h"

struct TImportData;
class TObjectModel;
class TProgressHelper;
class TPtrArray;
class TStringArray;
class TXMLImportManager;
class TXMLImportUtils;
class XMLFileDescriptionObject;
class XMLPureObject;
struct IXMLElement;

// One object to import.
struct TImportReference {
  CString type;
  int id = 0;
};

class TXMLVersionImport {
 public:
  // The manager may be null: the reader then has no folder and no progress.
  explicit TXMLVersionImport(TXMLImportManager* manager);
  virtual ~TXMLVersionImport();
  TXMLVersionImport(const TXMLVersionImport&) = delete;
  TXMLVersionImport& operator=(const TXMLVersionImport&) = delete;

  virtual bool import(IXMLElement* root, TImportData* request) = 0;
  virtual bool getBooksInfo(IXMLElement* root, TPtrArray* list) = 0;

  TXMLImportUtils* getUtils() { return utils; }
  TImportData* getImportData() { return request; }
  // The folder the archive was unzipped into; without a manager, the one set here.
  CString getTempFolder();
  void setTempFolder(const CString& path) { folder = path; }
  TProgressHelper* getProgressHelper();
  void notifyGlobalProgress();

 protected:
  TXMLImportUtils* utils;
  TImportData* request = nullptr;
  TXMLImportManager* manager;
  CString folder;
};

// Every model read is kept in the registry (with one reference) from before its attributes are
// read, so a reference back to it finds it; the models stay in the library after the reader.
class TVersion10XMLImport : public TXMLVersionImport {
 public:
  explicit TVersion10XMLImport(TXMLImportManager* manager);
  ~TVersion10XMLImport() override;

  bool import(IXMLElement* root, TImportData* request) override;
  bool getBooksInfo(IXMLElement* root, TPtrArray* list) override;

  // The model of that type and id, read from the document on first use; null when the id is
  // not a number, the document lacks the object (traced) or the type has no serializer.
  TObjectModel* getModelObject(CString type, CString idText);
  // A new pure object read from the document (the caller deletes it), or null.
  XMLPureObject* getPureObject(CString type, CString idText);
  // Appends the parts of one bracket group: [a;[b;c]] gives a and [b;c].
  static void parseReferenceList(CString text, TStringArray* parts);

  // The PL_OBJECT of that type and id, with a reference for the caller.
  bool findObjectElement(const CString& type, int id, IXMLElement** element);
  // The root's PL_OBJECTS, found once.
  bool findObjectsElement(IXMLElement* root);
  // Keeps the request (which must have importedObjects) and zeroes the counters.
  bool beginImport(TImportData* request);
  // One object read: kind 0, then the reading phase's share, then the count.
  void objectRead();

  int totalObjects = 0;
  int describedBooks = 0;
  int selectedBooks = 0;
  int objectsRead = 0;

 protected:
  bool importWith(IXMLElement* root, TImportData* request, bool fileProperties);
  bool listBooks(IXMLElement* root, TPtrArray* list, bool fileProperties);
  void readFileProperties(IXMLElement* properties, bool listing);
  void select(const TImportReference& reference);
  void importSelectedBooks();
  bool readModel(TObjectModel* model, IXMLElement* element);
  // The document's file description (id 1), owned by the caller; null when it has none.
  XMLFileDescriptionObject* fileDescription();

  TPtrArray* importList;
  TPtrArray* wizardList = nullptr;
  IXMLElement* objectsElement = nullptr;
  TStringToPtrHashTable registry;  // type name to a TPtrToPtrHashTable of id to model

 private:
  // The objects of each bag type by id, made on the first look into that bag.
  struct ElementIndex;
  std::unique_ptr<ElementIndex> elementIndex;
  TObjectModel* readModelObject(const CString& type, const CString& idText);
};

class TVersion11XMLImport : public TVersion10XMLImport {
 public:
  using TVersion10XMLImport::TVersion10XMLImport;
  bool import(IXMLElement* root, TImportData* request) override;
  bool getBooksInfo(IXMLElement* root, TPtrArray* list) override;
};
