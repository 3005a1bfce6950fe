// XMLBrandingObject and its three kinds: one branding image of a book with its redirect, and the book's set of them.
#pragma once
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"

class TBookModel;

class XMLBrandingObject : public XMLPureObject {
 public:
  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

  // The slot number (0 logo, 1 banner, 2 index); false for the base, which has none.
  virtual bool getBrandingKind(int& kind);
  // Decides the slot's image and redirect for the book; false when there is no kind or the
  // slot's resource cannot be described.
  virtual bool initFromBook(TBookModel* book, TXMLExportManager* context);

  bool isEnabled() const { return enabled; }
  CString getImageUrl() const { return imageUrl; }
  CString getRedirectUrl() const { return redirectUrl; }

 protected:
  void clear();
  bool writeImage(const CString& module, const CString& name, long type, const CString& extension,
                  TXMLExportManager* context, CString& path);

  bool enabled = false;
  CString imageUrl, redirectUrl;
};

template <int Kind>
class XMLKindBrandingObject : public XMLBrandingObject {
 public:
  static const char* className();
  bool getBrandingKind(int& kind) override {
    kind = Kind;
    return true;
  }
  CString getClassName() override { return className(); }
  bool isKindOf(const CString& name) override { return name == className() || XMLBrandingObject::isKindOf(name); }
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override {
    if (holder == className()) return;
    XMLBrandingObject::readFields10(context, attribute, name, holder);
  }
};

using XMLLogoBrandingObject = XMLKindBrandingObject<0>;
using XMLBannerBrandingObject = XMLKindBrandingObject<1>;
using XMLIndexBrandingObject = XMLKindBrandingObject<2>;

class XMLBookBrandingInfoObject : public XMLPureObject {
 public:
  XMLBookBrandingInfoObject() = default;
  ~XMLBookBrandingInfoObject() override;
  XMLBookBrandingInfoObject(const XMLBookBrandingInfoObject&) = delete;
  XMLBookBrandingInfoObject& operator=(const XMLBookBrandingInfoObject&) = delete;

  bool initFromBook(TBookModel* book, TXMLExportManager* context);
  bool hasBranding() const { return branding; }
  // The slots' images and redirects stored in the book's "Author Properties".
  bool applyToBook(TBookModel* book, TVersion10XMLImport* context);
  // The slot's object (0 logo, 1 banner, 2 index), or null.
  XMLBrandingObject* slot(int kind) const { return kind >= 0 && kind < 3 ? slots[kind] : nullptr; }

  bool writeFields(TXMLExportManager* context, TExportBuffer* buffer) override;
  void readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name, CString holder) override;
  CString getClassName() override;
  bool isKindOf(const CString& className) override;

 private:
  void replace(int kind, XMLBrandingObject* object);

  bool branding = false;
  XMLBrandingObject* slots[3] = {nullptr, nullptr, nullptr};
};
