// XMLBrandingObject: a slot's image carried as a URL content object, and the book's branding put back into its "Author Properties".
#include "Data/Exchange/Xml/XMLPureObjects/XMLBrandingObject.h"

#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/DHtml/TExportBrandingGenerator.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

// Carries a book's three branding images, logo, banner and index, through the document and back
// into the book. On export XMLBookBrandingInfoObject::initFromBook creates one object per slot,
// each of which finds its image and redirect; writeFields then writes references to the enabled
// ones. On import readFields10 resolves those references into the slots, and applyToBook, called
// after reading, copies them into the author properties. The slot number 0, 1 or 2 links class
// names, attribute names and property names.
template <>
const char* XMLKindBrandingObject<0>::className() {
  return "XMLLogoBrandingObject";
}
template <>
const char* XMLKindBrandingObject<1>::className() {
  return "XMLBannerBrandingObject";
}
template <>
const char* XMLKindBrandingObject<2>::className() {
  return "XMLIndexBrandingObject";
}

namespace {

const CString& brandingHolder() {
  static const CString name("XMLBrandingObject");
  return name;
}
const CString& infoHolder() {
  static const CString name("XMLBookBrandingInfoObject");
  return name;
}

// These three tables and the slots array share one index: 0 logo, 1 banner, 2 index. A change of
// order has to be made in the className specializations too.
const char* const kSlotAttributes[3] = {"LogoBranding", "BannerBranding", "IndexBranding"};
const char* const kImageNames[3] = {"BrandingLogo", "BrandingBanner", "BrandingIndex"};
const char* const kRedirectNames[3] = {"BrandingLogoRedirectUrl", "BrandingBannerRedirectUrl",
                                       "BrandingIndexRedirectUrl"};

}  // namespace

CString XMLBrandingObject::getClassName() { return brandingHolder(); }

bool XMLBrandingObject::isKindOf(const CString& className) {
  return className == brandingHolder() || XMLPureObject::isKindOf(className);
}

// The plain object belongs to no slot, so initFromBook clears it and fails, and the book's info
// object refuses it on import.
bool XMLBrandingObject::getBrandingKind(int&) { return false; }

void XMLBrandingObject::clear() {
  enabled = false;
  imageUrl.Empty();
  redirectUrl.Empty();
}

// Copies a resource of the module into a new file in the export's work folder. The result is true
// only once the file is closed; path may already be set when it is false.
bool XMLBrandingObject::writeImage(const CString& module, const CString& name, long type, const CString& extension,
                                   TXMLExportManager* context, CString& path) {
  // Loaded as a data file, the module gives access to its resources without its code being run.
  HMODULE library = LoadLibraryEx(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!library) return false;
  bool written = false;
  CString typeName;
  // FindResource takes a name that starts with "#" as a decimal number, so type 10 is looked up as
  // "#10".
  typeName.Format("#%ld", type);
  HRSRC resource = FindResource(library, name, typeName);
  HGLOBAL data = resource ? LoadResource(library, resource) : nullptr;
  const auto* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (bytes) {
    const DWORD size = SizeofResource(library, resource);
    try {
      TPath::CreateRandomFilePath(context->getWorkFolder(), extension, path);
      CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
      for (DWORD done = 0; done < size;) {
        // The last piece is whatever remains: 10000 bytes go out as 4096, 4096 and 1808. A size of
        // 0 skips the loop and leaves an empty file.
        const UINT piece = UINT(size - done < 4096 ? size - done : 4096);
        file.Write(bytes + done, piece);
        done += piece;
      }
      file.Flush();
      file.Close();
      written = true;
    } catch (CException* e) {
      // MFC throws exceptions by pointer, and the catcher has to delete them. The result stays
      // false and the clean-up below still runs.
      e->Delete();
    }
  }
  if (data) FreeResource(data);
  // The bytes lie inside the loaded module, so it may be freed only after the copy.
  FreeLibrary(library);
  return written;
}

// True does not mean that there is an image: a slot without one is cleared and still counts as
// success. The enabled flag tells the two apart. A missing slot kind or missing resource details
// give false.
bool XMLBrandingObject::initFromBook(TBookModel* book, TXMLExportManager* context) {
  int kind = 0;
  if (!getBrandingKind(kind)) {
    clear();
    return false;
  }
  TNativeExportBrandingGenerator generator(book);
  if (!generator.IsExportingLogo(kind)) {
    clear();
    return true;
  }
  CString path;
  bool found = false;
  if (generator.IsResImageSource(kind)) {
    CString name, module, mime, extension;
    long type = 0;
    if (!generator.GetResImageSourceSpecs(kind, name, module, type, mime)) return false;
    if (mime.IsEmpty()) mime = "image/gif";
    // Zero is the helper's success value. With no known extension the file is still written, under
    // a path made with an empty one.
    if (TSystemMimeHelper().GetExtensionFromMimeType(mime, extension) != 0) extension.Empty();
    // Without a context there is no work folder to write into, so a resource image then counts as
    // not found. An image that is already a file is taken by its path instead.
    found = context && writeImage(module, name, type, extension, context, path);
  } else {
    found = generator.GetFileImageSourceSpecs(kind, path);
  }
  if (!found) {
    clear();
    return true;
  }
  enabled = true;
  imageUrl = path;
  redirectUrl = generator.GetRedirect(kind);
  return true;
}

bool XMLBrandingObject::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  XMLUrlContentObject image;
  // When no content object can be made from the URL, the image attribute is left out, but the
  // redirect below is still written.
  if (image.initFromUrl(imageUrl, context)) {
    XMLObjectModel::openAttribute(buffer, "BrandingImageUrl", brandingHolder());
    buffer->appendLine(image.writtenReference(context), 2);
    XMLObjectModel::closeAttribute(buffer);
  }
  XMLObjectModel::writeText(buffer, "BrandingImageRedirectUrl", brandingHolder(), redirectUrl);
  return XMLPureObject::writeFields(context, buffer);
}

void XMLBrandingObject::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                     CString holder) {
  if (holder != brandingHolder()) return XMLPureObject::readFields10(context, attribute, name, holder);
  if (name == "BrandingImageUrl") {
    TStringArray items;
    if (!XMLObjectModel::readItems(context, attribute, items) || items.GetSize() != 2) return;
    std::unique_ptr<XMLPureObject> resolved(context->getPureObject(items.getAt(0), items.getAt(1)));
    if (!resolved || resolved->getClassName() != "XMLUrlContentObject") return;
    const CString imported = static_cast<XMLUrlContentObject*>(resolved.get())->importContent(context);
    // An import that yields no URL leaves imageUrl as it was.
    if (!imported.IsEmpty()) imageUrl = TPelinorUrl(imported, 0).extendedUrlString(true);
  } else if (name == "BrandingImageRedirectUrl") {
    CString text;
    if (XMLObjectModel::readText(context, attribute, text)) redirectUrl = text;
  }
}

XMLBookBrandingInfoObject::~XMLBookBrandingInfoObject() {
  // The info object owns its slots. Empty ones are null, which delete accepts.
  for (XMLBrandingObject*& object : slots) delete object;
}

CString XMLBookBrandingInfoObject::getClassName() { return infoHolder(); }

bool XMLBookBrandingInfoObject::isKindOf(const CString& className) {
  return className == infoHolder() || XMLPureObject::isKindOf(className);
}

void XMLBookBrandingInfoObject::replace(int kind, XMLBrandingObject* object) {
  // Takes ownership of the new object. It must not be the one already in the slot, which is
  // deleted first.
  delete slots[kind];
  slots[kind] = object;
}

bool XMLBookBrandingInfoObject::initFromBook(TBookModel* book, TXMLExportManager* context) {
  replace(0, new XMLLogoBrandingObject);
  replace(1, new XMLBannerBrandingObject);
  replace(2, new XMLIndexBrandingObject);
  bool ok = true;
  branding = false;
  for (XMLBrandingObject* object : slots) {
    // The call stands before "&& ok" so that a failed slot does not stop later ones from being
    // filled. If the logo fails and the banner has an image, the result is false while branding is
    // true.
    ok = object->initFromBook(book, context) && ok;
    branding = branding || object->isEnabled();
  }
  return ok;
}

bool XMLBookBrandingInfoObject::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  for (int kind = 0; kind < 3; ++kind) {
    // A slot without an image gets no attribute, so reading the document does not fill that slot.
    if (!slots[kind] || !slots[kind]->isEnabled()) continue;
    XMLObjectModel::openAttribute(buffer, kSlotAttributes[kind], infoHolder());
    buffer->appendLine(slots[kind]->writtenReference(context), 2);
    XMLObjectModel::closeAttribute(buffer);
  }
  return XMLPureObject::writeFields(context, buffer);
}

void XMLBookBrandingInfoObject::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                             CString holder) {
  if (holder != infoHolder()) return XMLPureObject::readFields10(context, attribute, name, holder);
  for (int kind = 0; kind < 3; ++kind) {
    if (name != kSlotAttributes[kind]) continue;
    TStringArray items;
    if (!XMLObjectModel::readItems(context, attribute, items) || items.GetSize() != 2) return;
    std::unique_ptr<XMLPureObject> resolved(context->getPureObject(items.getAt(0), items.getAt(1)));
    // Only the branding object of this very slot may fill it: another class would be read as
    // what it is not.
    int resolvedKind = -1;
    auto* object = resolved && resolved->isKindOf("XMLBrandingObject") ? static_cast<XMLBrandingObject*>(resolved.get())
                                                                        : nullptr;
    // The object has to report the slot that the attribute names: a logo object under
    // "BannerBranding" reports 0 where 1 is wanted and is refused. On this return the unique_ptr
    // still owns it and deletes it.
    if (!object || !object->getBrandingKind(resolvedKind) || resolvedKind != kind) return;
    // Ownership has to leave the unique_ptr before the slot takes the object, or it would be
    // deleted twice.
    resolved.release();
    replace(kind, object);
    return;
  }
}

bool XMLBookBrandingInfoObject::applyToBook(TBookModel* book, TVersion10XMLImport*) {
  if (!book) return false;
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(TExportBrandingGenerator::authorPropertiesOf(book));
  if (!author) return false;
  for (int kind = 0; kind < 3; ++kind) {
    // An empty slot leaves the book's two strings alone. A filled one overwrites both, even with
    // empty texts.
    if (!slots[kind]) continue;
    author->putString(kImageNames[kind], slots[kind]->getImageUrl());
    author->putString(kRedirectNames[kind], slots[kind]->getRedirectUrl());
  }
  return true;
}
