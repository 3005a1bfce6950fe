// TXMLUtils: the factory of the serializers and pure objects of the book document, and its Base64 texts.
#pragma once
#include "Platform/Mfc/CString.h"

class TObjectModel;
class XMLObjectModel;
class XMLPureObject;

class TXMLUtils {
 public:
  TXMLUtils() = default;
  virtual ~TXMLUtils() = default;

  // A new serializer bound to the model (the caller deletes it), chosen by the model's exact
  // model name; null for a null model or a name of no serializer.
  XMLObjectModel* createXMLModel(TObjectModel* model);
  // Whether a model name has a serializer: a reader makes no model for a type that has none.
  static bool hasSerializerFor(const CString& modelName);
  // A new pure object of that exact class name, or null.
  XMLPureObject* createXMLObject(CString className);

  // The Base64 of the text with its terminating zero; always ends in "=".
  static bool encodeBase64(CString text, CString* out);
  // False for a character outside the alphabet or a text that ends before its "=".
  static bool decodeBase64(CString text, CString* out);
};
