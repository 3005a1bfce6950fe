// Base64 as the book exchange and the random names use it: a final "=" always written and expected.
#pragma once
#include "Platform/Mfc/Collections.h"
#include "Platform/Mfc/CString.h"

class CBase64Coding {
 public:
  CBase64Coding() { m_DecoderTable[0] = 0; }
  CBase64Coding(const CBase64Coding&) : CBase64Coding() {}
  CBase64Coding& operator=(const CBase64Coding&) { return *this; }
  virtual ~CBase64Coding() = default;

  // Texts are coded with their terminating zero byte.
  virtual int Decode(const CString& source, CString& destination);
  virtual int Decode(const CString& source, CByteArray& destination);
  virtual int Decode(const CByteArray& source, CByteArray& destination);
  virtual int Encode(const CString& source, CString& destination);
  // The text form breaks the line after every 72 characters of complete groups.
  virtual int Encode(const CByteArray& source, CString& destination);
  virtual int Encode(const CByteArray& source, CByteArray& destination);

 protected:
  virtual void m_InitializeDecoderTable();

 private:
  int decodeBytes(const BYTE* data, int size, CByteArray& destination);
  std::string encodeBytes(const BYTE* data, int size, bool lineBreaks);

  signed char m_DecoderTable[256];
};
