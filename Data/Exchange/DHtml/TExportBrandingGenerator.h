// TExportBrandingGenerator and its archive and Web-book kinds: what an exported book shows in its three branding slots.
#pragma once
#include "Platform/Mfc/CString.h"

class TBookModel;
class TPropertyObjectModel;

// Slot 0 is the logo, 1 the banner, 2 the index image. A slot's image is a resource of the
// branding module unless the book names an image file for it.
class TExportBrandingGenerator {
 public:
  explicit TExportBrandingGenerator(TBookModel* book = nullptr);
  virtual ~TExportBrandingGenerator() = default;
  TExportBrandingGenerator(const TExportBrandingGenerator&) = default;
  TExportBrandingGenerator& operator=(const TExportBrandingGenerator&) = default;

  virtual CString GetBookAuthorUser();
  virtual CString GetBookAuthorSKU();
  virtual CString GetBookAuthorPartner();
  virtual CString GetRedirect(int slot);
  virtual CString GetClickSource(int slot);
  virtual bool IsExportingLogo(int slot);
  virtual bool IsResImageSource(int slot);
  virtual bool GetResImageSourceSpecs(int slot, CString& name, CString& module, long& type, CString& mime);
  virtual bool GetFileImageSourceSpecs(int slot, CString& path);

  // The book's own values over the production ones; may give the book an empty "Author Properties".
  void InitializeBrandingByBookValues(TBookModel* book);
  void ProductionBrandingValues() {}

  // The production redirect of every slot (setting "Settings"/"BrandingHomePage").
  static CString homePage();
  // The book's "Author Properties", made empty on the book when it has none; null without a book.
  static TPropertyObjectModel* authorPropertiesOf(TBookModel* book);

 protected:
  static bool isSlot(int slot) { return slot >= 0 && slot < 3; }
  // Every slot enabled with the home-page redirect and the named GIF of the branding module.
  void setProduction(const char* const names[3]);

  CString authorUser, authorSKU, authorPartner;
  CString redirects[3];
  bool enabled[3] = {false, false, false};
  CString resourceNames[3];
  long resourceTypes[3] = {0, 0, 0};
  CString mimeTypes[3];
  CString bookImages[3];
  CString modulePath;
};

// The book archive's generator: resources "LOGO" and "NEWMEDIUM", redirects straight to their
// destination.
class TNativeExportBrandingGenerator : public TExportBrandingGenerator {
 public:
  explicit TNativeExportBrandingGenerator(TBookModel* book);
  CString GetRedirect(int slot) override;
  virtual void ProductionBrandingValues();
};

// The Web book's generator: resources "LOGOSMALL" and "NEWMEDIUMSMALL", redirects through the
// maker's click-tracking address. Also used when pages are printed.
class TAutoRunBrandingGenerator : public TExportBrandingGenerator {
 public:
  explicit TAutoRunBrandingGenerator(TBookModel* book);
  CString GetRedirect(int slot) override;
  CString GetClickSource(int slot) override;
  void ProductionBrandingValues();

  // The click-tracking address without its query (setting "Settings"/"BrandingClickTracker").
  static CString clickTracker();
  // Every byte but letters, digits and "-._~" as %XX, so a value holding "&" or "=" arrives whole.
  static CString percentEncoded(const CString& value);
};
