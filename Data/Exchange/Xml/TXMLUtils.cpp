// TXMLUtils: the family of serializers and pure objects by name, and the Base64 of the document's texts.
#include "Data/Exchange/Xml/TXMLUtils.h"

#include "Data/Exchange/Xml/XMLAnnotationModel.h"
#include "Data/Exchange/Xml/XMLBookModel.h"
#include "Data/Exchange/Xml/XMLBookAliasModel.h"
#include "Data/Exchange/Xml/XMLBookmarkModel.h"
#include "Data/Exchange/Xml/XMLChapterModel.h"
#include "Data/Exchange/Xml/XMLContentModel.h"
#include "Data/Exchange/Xml/XMLDispatchNodeModel.h"
#include "Data/Exchange/Xml/XMLDispatchNodeRefModel.h"
#include "Data/Exchange/Xml/XMLDividerModel.h"
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"
#include "Data/Exchange/Xml/XMLHighlighterModel.h"
#include "Data/Exchange/Xml/XMLIndexModel.h"
#include "Data/Exchange/Xml/XMLKeywordModel.h"
#include "Data/Exchange/Xml/XMLKeywordsStickerModel.h"
#include "Data/Exchange/Xml/XMLMediaCaseModel.h"
#include "Data/Exchange/Xml/XMLMediaContainerModel.h"
#include "Data/Exchange/Xml/XMLMediaLibraryModel.h"
#include "Data/Exchange/Xml/XMLMediaShelfModel.h"
#include "Data/Exchange/Xml/XMLMediumModel.h"
#include "Data/Exchange/Xml/XMLObjectModel.h"
#include "Data/Exchange/Xml/XMLPageModel.h"
#include "Data/Exchange/Xml/XMLPropertyObjectModel.h"
#include "Data/Exchange/Xml/XMLStickerModel.h"
#include "Data/Exchange/Xml/XMLSubscriptionModel.h"
#include "Data/Exchange/Xml/XMLSummaryModel.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBookAvailableDescription.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBrandingObject.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLFileDescriptionObject.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLPureObject.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TObjectModel.h"
#include "Os/Utils/CBase64Coding.h"
#include "Os/Utils/TErr.h"
#include "Platform/Mfc/Exceptions.h"

#include <vector>

namespace {

// Turns names into new objects through two tables that are scanned from the top: model names lead
// to serializers, class names to pure objects. Each row pairs a name with a function pointer, and
// this template supplies the pointer for a serializer class and binds the new object to the model.
// createXMLModel and hasSerializerFor share the first table, so what one reports the other can
// make; createXMLObject uses the second. An unknown name gives null, and so does a CException,
// which is traced first. The Base64 functions stand apart and use a fresh coder for each call.
template <class Serializer>
XMLObjectModel* make(TObjectModel* model) {
  return new Serializer(model);
}

// The instances of make share one signature although the classes differ, so a plain function
// pointer fits every row. A new serializer needs one more row in kSerializers, and lookup and
// creation both know it from then on.
struct SerializerClass {
  const char* modelName;
  XMLObjectModel* (*create)(TObjectModel*);
};

// In the order in which model names are tested.
const SerializerClass kSerializers[] = {
    {T_OBJECT_MODEL_NAME, &make<XMLObjectModel>},
    {T_GENERIC_CONTAINER_MODEL_NAME, &make<XMLGenericContainerModel>},
    {T_MEDIA_CASE_MODEL_NAME, &make<XMLMediaCaseModel>},
    {T_MEDIA_CONTAINER_MODEL_NAME, &make<XMLMediaContainerModel>},
    {T_MEDIA_LIBRARY_MODEL_NAME, &make<XMLMediaLibraryModel>},
    {T_MEDIA_SHELF_MODEL_NAME, &make<XMLMediaShelfModel>},
    {T_MEDIUM_MODEL_NAME, &make<XMLMediumModel>},
    {T_BOOK_MODEL_NAME, &make<XMLBookModel>},
    {T_BOOK_ALIAS_MODEL_NAME, &make<XMLBookAliasModel>},
    {T_CHAPTER_MODEL_NAME, &make<XMLChapterModel>},
    {T_DIVIDER_MODEL_NAME, &make<XMLDividerModel>},
    {T_INDEX_MODEL_NAME, &make<XMLIndexModel>},
    {T_PAGE_MODEL_NAME, &make<XMLPageModel>},
    {T_SUBSCRIPTION_MODEL_NAME, &make<XMLSubscriptionModel>},
    {T_SUMMARY_MODEL_NAME, &make<XMLSummaryModel>},
    {T_ANNOTATION_MODEL_NAME, &make<XMLAnnotationModel>},
    {T_BOOKMARK_MODEL_NAME, &make<XMLBookmarkModel>},
    {T_KEYWORDS_STICKER_MODEL_NAME, &make<XMLKeywordsStickerModel>},
    {T_KEYWORD_MODEL_NAME, &make<XMLKeywordModel>},
    {T_HIGHLIGHTER_MODEL_NAME, &make<XMLHighlighterModel>},
    {T_STICKER_MODEL_NAME, &make<XMLStickerModel>},
    {T_CONTENT_MODEL_NAME, &make<XMLContentModel>},
    {T_DISPATCH_NODE_REF_MODEL_NAME, &make<XMLDispatchNodeRefModel>},
    {T_DISPATCH_NODE_MODEL_NAME, &make<XMLDispatchNodeModel>},
    {T_PROPERTY_OBJECT_MODEL_NAME, &make<XMLPropertyObjectModel>},
};

// The creator takes no argument, unlike the one for serializers, because a pure object is made
// without a model.
struct PureObjectClass {
  const char* className;
  XMLPureObject* (*create)();
};

// Pure must have a default constructor and derive from XMLPureObject. The new object belongs to
// whoever called the creator.
template <class Pure>
XMLPureObject* makePure() {
  return new Pure;
}

// The pure objects of the document, in the order in which class names are tested. The
// branding base has no kind of its own and is never made by name.
const std::vector<PureObjectClass>& pureObjectClasses() {
  // Built on the first call and kept after it, so the returned reference stays valid between
  // calls.
  static const std::vector<PureObjectClass> classes = {
      {"XMLPureObject", &makePure<XMLPureObject>},
      {"XMLUrlContentObject", &makePure<XMLUrlContentObject>},
      {"XMLFileDescriptionObject", &makePure<XMLFileDescriptionObject>},
      {"XMLObjectAvailableDescription", &makePure<XMLObjectAvailableDescription>},
      {"XMLBookAvailableDescription", &makePure<XMLBookAvailableDescription>},
      {"XMLBookBrandingInfoObject", &makePure<XMLBookBrandingInfoObject>},
      {"XMLLogoBrandingObject", &makePure<XMLLogoBrandingObject>},
      {"XMLBannerBrandingObject", &makePure<XMLBannerBrandingObject>},
      {"XMLIndexBrandingObject", &makePure<XMLIndexBrandingObject>},
  };
  return classes;
}

// The buffer starts zeroed, so text reads as empty if GetErrorMessage writes nothing. It takes at
// most 255 characters and the terminating zero. The exception is only read here, and the handler
// still has to delete it.
CString messageOf(CException* e) {
  char text[256] = {};
  e->GetErrorMessage(text, sizeof text);
  return CString(text);
}

}  // namespace

bool TXMLUtils::hasSerializerFor(const CString& modelName) {
  for (const SerializerClass& entry : kSerializers)
    if (modelName == entry.modelName) return true;
  return false;
}

// The name is declared outside the try block so that the handler can trace it; it is still empty
// there if getModelName itself threw.
XMLObjectModel* TXMLUtils::createXMLModel(TObjectModel* model) {
  if (!model) return nullptr;
  CString name;
  try {
    name = model->getModelName();
    for (const SerializerClass& entry : kSerializers)
      if (name == entry.modelName) return entry.create(model);
  } catch (CException* e) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID,
             "Couldn't create a new XML[?]Model from [%1] - Exception cause : [%2]", (LPCSTR)name,
             (LPCSTR)messageOf(e));
    // MFC exceptions caught by pointer are released with Delete. This has to follow the trace,
    // which still reads the message from e.
    e->Delete();
  }
  // Reached for an unknown name, which leaves no trace, and after a handled exception, which does.
  // The caller sees null in both cases.
  return nullptr;
}

// Works as createXMLModel does, with the name handed in instead of asked from a model. The caller
// owns the result and must check it for null.
XMLPureObject* TXMLUtils::createXMLObject(CString className) {
  try {
    for (const PureObjectClass& entry : pureObjectClasses())
      if (className == entry.className) return entry.create();
  } catch (CException* e) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID,
             "Couldn't create a new XML[?]Object from [%1] - Exception cause : [%2]", (LPCSTR)className,
             (LPCSTR)messageOf(e));
    e->Delete();
  }
  return nullptr;
}

// The coder's nonzero result means success and becomes true. A null out is refused before the
// coder runs.
bool TXMLUtils::encodeBase64(CString text, CString* out) {
  if (!out) return false;
  CBase64Coding coder;
  return coder.Encode(text, *out) != 0;
}

// Callers should use out only after true, since the text may fail partway through decoding.
bool TXMLUtils::decodeBase64(CString text, CString* out) {
  if (!out) return false;
  CBase64Coding coder;
  return coder.Decode(text, *out) != 0;
}
