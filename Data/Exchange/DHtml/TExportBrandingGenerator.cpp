// TExportBrandingGenerator: the production branding of each slot, the book's own values over it, and the branding module.
#include "Data/Exchange/DHtml/TExportBrandingGenerator.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/IBrandingInfo.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Resources/ProductInfo.h"

#include <cctype>
#include <string>

namespace {

// Decides, for the three branding slots of an export, which picture is shown and where a click on
// it leads. A derived constructor first fills in the production values through setProduction and
// then lets InitializeBrandingByBookValues put the book's own values over them; the other order
// would lose the book's redirects. After that the getters only read the stored arrays, where slots
// 0, 1 and 2 are logo, banner and index. The two derived classes differ in their resource names,
// click sources and redirects.
constexpr long kHtmlResource = 23;

const char* const kImageFields[3] = {"BrandingLogo", "BrandingBanner", "BrandingIndex"};
const char* const kRedirectFields[3] = {"BrandingLogoRedirectUrl", "BrandingBannerRedirectUrl",
                                        "BrandingIndexRedirectUrl"};

// Leaves into as it was when the field is not a string or cannot be read, which is how the
// production values survive. A value that is read replaces it, even an empty one.
void readField(TPropertyObjectModel* fields, const char* name, CString& into) {
  CString value;
  if (fields->getFieldType(name) == "STRING" && fields->getString(name, value)) into = value;
}

}  // namespace

// Loads nothing: a base constructor cannot reach an override in a derived class, so each derived
// constructor does the loading.
TExportBrandingGenerator::TExportBrandingGenerator(TBookModel*) {}

CString TExportBrandingGenerator::homePage() {
  CString page;
  // GetString gives 0 on success; a preference that is missing or empty falls back to the built-in
  // page.
  if (TPreferences("Settings").GetString("BrandingHomePage", page) != 0 || page.IsEmpty())
    page = "http://www.tomelo.example/";
  return page;
}

// Reading can change the book: when it has no Author Properties, an empty set is created and put
// into it. Null comes back only without a book or when that creation fails.
TPropertyObjectModel* TExportBrandingGenerator::authorPropertiesOf(TBookModel* book) {
  if (!book) return nullptr;
  TPropertyObjectModel* author = book->getProperty("Author Properties");
  if (author) return author;
  TPropertyObjectModel* made = nullptr;
  if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &made, true) || !made) return nullptr;
  book->putProperty("Author Properties", made);
  return made;
}

void TExportBrandingGenerator::InitializeBrandingByBookValues(TBookModel* book) {
  TModelPtr<TPropertyObjectModel> author;
  // Attach takes the pointer over, so author releases it at the end of the function.
  author.Attach(authorPropertiesOf(book));
  if (author) {
    readField(author, "AuthorUser", authorUser);
    readField(author, "AuthorSKU", authorSKU);
    readField(author, "AuthorPartner", authorPartner);
    for (int slot = 0; slot < 3; ++slot) {
      readField(author, kImageFields[slot], bookImages[slot]);
      readField(author, kRedirectFields[slot], redirects[slot]);
    }
  }
  TAppInfo program;
  // The program's values only fill gaps, so each of the three is decided on its own and a book may
  // supply just one of them.
  if (authorUser.IsEmpty()) authorUser = program.GetAuthorUser();
  if (authorSKU.IsEmpty()) authorSKU = program.GetAuthorSKU();
  if (authorPartner.IsEmpty()) authorPartner = program.GetAuthorPartner();
  // The branding object names the module; without it the program's own one is used.
  const HRESULT started = CoInitialize(nullptr);
  CComPtr<IBrandingInfo> branding;
  CComBSTR path;
  if (SUCCEEDED(CoCreateInstance(CLSID_TBrandingInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IBrandingInfo,
                                 reinterpret_cast<void**>(&branding))) &&
      branding && SUCCEEDED(branding->get_BrandingFullPath(&path)) && path)
    modulePath = path.ToUtf8().c_str();
  else
    modulePath = program.GetPath() + "/" + TAppInfo::m_szBrandingModule;
  // Must come before CoUninitialize. Left to its destructor, the pointer would be released at the
  // end of the function, after COM has been closed.
  branding.Release();
  // Only a successful CoInitialize is balanced, S_FALSE included. If it failed because the thread
  // already uses another mode, COM belongs to the caller and stays open.
  if (SUCCEEDED(started)) CoUninitialize();
}

CString TExportBrandingGenerator::GetBookAuthorUser() { return authorUser; }
CString TExportBrandingGenerator::GetBookAuthorSKU() { return authorSKU; }
CString TExportBrandingGenerator::GetBookAuthorPartner() { return authorPartner; }
// Empty here; the derived generators supply the real target.
CString TExportBrandingGenerator::GetRedirect(int) { return CString(); }

CString TExportBrandingGenerator::GetClickSource(int slot) {
  static const char* const kSources[3] = {"ExportLogo", "ExportBanner", "ExportIndex"};
  return isSlot(slot) ? CString(kSources[slot]) : CString("Unknown");
}

bool TExportBrandingGenerator::IsExportingLogo(int slot) { return isSlot(slot) && enabled[slot]; }

// A slot without a picture of the book's own takes it from the module. False can also mean a slot
// out of range, which is why GetFileImageSourceSpecs checks isSlot first.
bool TExportBrandingGenerator::IsResImageSource(int slot) { return isSlot(slot) && bookImages[slot].IsEmpty(); }

// False has two forms: the arguments stay untouched when the slot is out of range or has a picture
// from the book, and are cleared when the slot is switched off.
bool TExportBrandingGenerator::GetResImageSourceSpecs(int slot, CString& name, CString& module, long& type,
                                                      CString& mime) {
  if (!IsResImageSource(slot)) return false;
  if (!enabled[slot]) {
    name.Empty();
    module.Empty();
    type = 0;
    mime.Empty();
    return false;
  }
  name = resourceNames[slot];
  module = modulePath;
  type = resourceTypes[slot];
  mime = mimeTypes[slot];
  return true;
}

bool TExportBrandingGenerator::GetFileImageSourceSpecs(int slot, CString& path) {
  if (!isSlot(slot) || IsResImageSource(slot)) return false;
  path = bookImages[slot];
  return true;
}

// Expects three names, in slot order. All slots start switched on and lead to the same home page.
void TExportBrandingGenerator::setProduction(const char* const names[3]) {
  const CString home = homePage();
  for (int slot = 0; slot < 3; ++slot) {
    enabled[slot] = true;
    redirects[slot] = home;
    resourceNames[slot] = names[slot];
    resourceTypes[slot] = kHtmlResource;
    mimeTypes[slot] = "image/gif";
  }
}

TNativeExportBrandingGenerator::TNativeExportBrandingGenerator(TBookModel* book) : TExportBrandingGenerator(book) {
  // Has to run before the book's values are read, since it sets every redirect.
  ProductionBrandingValues();
  InitializeBrandingByBookValues(book);
}

void TNativeExportBrandingGenerator::ProductionBrandingValues() {
  // Logo and index share one resource.
  static const char* const kResources[3] = {"LOGO", "NEWMEDIUM", "LOGO"};
  setProduction(kResources);
}

// The target is given directly, without the click tracker that TAutoRunBrandingGenerator puts in
// front.
CString TNativeExportBrandingGenerator::GetRedirect(int slot) {
  return IsExportingLogo(slot) ? redirects[slot] : CString();
}

TAutoRunBrandingGenerator::TAutoRunBrandingGenerator(TBookModel* book) : TExportBrandingGenerator(book) {
  ProductionBrandingValues();
  InitializeBrandingByBookValues(book);
}

void TAutoRunBrandingGenerator::ProductionBrandingValues() {
  static const char* const kResources[3] = {"LOGOSMALL", "NEWMEDIUMSMALL", "LOGOSMALL"};
  setProduction(kResources);
}

// Same slots as in the base class, but under names that tell autorun clicks from those in the
// exported book.
CString TAutoRunBrandingGenerator::GetClickSource(int slot) {
  static const char* const kSources[3] = {"AutorunLogo", "AutorunBanner", "AutorunIndex"};
  return isSlot(slot) ? CString(kSources[slot]) : CString("Unknown");
}

CString TAutoRunBrandingGenerator::clickTracker() {
  CString tracker;
  if (TPreferences("Settings").GetString("BrandingClickTracker", tracker) != 0 || tracker.IsEmpty())
    tracker = "http://" TOMELO_WEB_HOST "/asp/TomeloRegProcessing/click.asp";
  return tracker;
}

// Keeps ASCII letters, digits and - . _ ~ and writes other bytes as % and two hex digits: "a&b"
// gives "a%26b", as 0x26 splits into 2 and 6. A character of several UTF-8 bytes becomes several
// such groups.
CString TAutoRunBrandingGenerator::percentEncoded(const CString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are unsigned because isalnum is undefined for negative values and c >> 4 has to be a
  // valid index into kHex.
  for (const unsigned char c : std::string(static_cast<LPCSTR>(value))) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return CString(out.c_str());
}

// Leads through the click tracker, which receives the slot's source, the author values and the
// real target as parameters. Each value is encoded, since a & or = inside the target would
// otherwise be read as part of the outer query. Empty for a slot that is out of range or switched
// off.
CString TAutoRunBrandingGenerator::GetRedirect(int slot) {
  if (!IsExportingLogo(slot)) return CString();
  return clickTracker() + "?ClickSource=" + percentEncoded(GetClickSource(slot)) +
         "&AuthorUser=" + percentEncoded(GetBookAuthorUser()) + "&AuthorSKU=" + percentEncoded(GetBookAuthorSKU()) +
         "&AuthorPartner=" + percentEncoded(GetBookAuthorPartner()) + "&Redirect=" + percentEncoded(redirects[slot]);
}
