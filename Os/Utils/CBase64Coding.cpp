// Base64 encoding and decoding with whitespace skipped and a mandatory final "=".
#include "Os/Utils/CBase64Coding.h"

#include <cstring>
#include <string>

namespace {

// Turns bytes into Base64 text and back. The Encode overloads pass through encodeBytes and the
// Decode overloads through decodeBytes, which looks characters up in m_DecoderTable, filled on the
// first decoding. The text ends with "=" even after complete groups, and the decoder takes that
// sign as proof that the text was not cut off. Decoding returns 0 for malformed or truncated input
// and 1 otherwise.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const signed char kSkip = -2;
const signed char kInvalid = -1;

}  // namespace

void CBase64Coding::m_InitializeDecoderTable() {
  // A byte fill with -1 works because the elements are single signed chars. Entry 0 becomes -1
  // too, which tells decodeBytes that the table is ready.
  std::memset(m_DecoderTable, kInvalid, sizeof m_DecoderTable);
  for (int i = 0; i < 64; ++i) m_DecoderTable[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  for (char c : {'\t', '\n', '\r', ' '}) m_DecoderTable[static_cast<unsigned char>(c)] = kSkip;
}

std::string CBase64Coding::encodeBytes(const BYTE* data, int size, bool lineBreaks) {
  std::string out;
  int i = 0, groups = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
    if (lineBreaks && ++groups % 18 == 0) out += "\r\n";
  }
  // One byte left, such as "M" (77), gives "TQ=" here; two left, "Ma", give "TWE". The "=" after
  // the branches completes both, and empty input codes as "=" alone.
  if (size - i == 1) {
    out += kAlphabet[data[i] >> 2];
    out += kAlphabet[(data[i] & 3) << 4];
    out += '=';
  } else if (size - i == 2) {
    out += kAlphabet[data[i] >> 2];
    out += kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)];
    out += kAlphabet[(data[i + 1] & 15) << 2];
  }
  out += '=';
  return out;
}

int CBase64Coding::Encode(const CByteArray& source, CString& destination) {
  destination = encodeBytes(source.GetData(), static_cast<int>(source.GetSize()), true).c_str();
  return 1;
}

int CBase64Coding::Encode(const CByteArray& source, CByteArray& destination) {
  std::string out = encodeBytes(source.GetData(), static_cast<int>(source.GetSize()), false);
  destination.SetSize(static_cast<int>(out.size()));
  std::memcpy(destination.GetData(), out.data(), out.size());
  return 1;
}

int CBase64Coding::Encode(const CString& source, CString& destination) {
  // The extra byte is the terminating zero: "Ma" is coded as three bytes and gives "TWEA=".
  destination = encodeBytes(reinterpret_cast<const BYTE*>((LPCSTR)source), source.GetLength() + 1, true).c_str();
  return 1;
}

// When it returns 0, destination still holds the bytes of the groups decoded before the error.
int CBase64Coding::decodeBytes(const BYTE* data, int size, CByteArray& destination) {
  if (m_DecoderTable[0] == 0) m_InitializeDecoderTable();
  destination.RemoveAll();
  int pos = 0;
  // The next character that is not whitespace, or -1 at the end of the input.
  auto read = [&]() -> int {
    while (pos < size) {
      BYTE c = data[pos++];
      if (m_DecoderTable[c] != kSkip) return c;
    }
    return -1;
  };
  for (;;) {
    int c1 = read();
    if (c1 == -1) return 0;  // ran out at a group boundary without the final "="
    if (c1 == '=') return 1;
    if (m_DecoderTable[c1] < 0) return 0;
    int c2 = read();
    // The table marks "=" as invalid, so it is let through by name. A group needs four characters
    // even when padded.
    if (c2 == -1 || (c2 != '=' && m_DecoderTable[c2] < 0)) return 0;
    int c3 = read();
    if (c3 == -1 || (c3 != '=' && m_DecoderTable[c3] < 0)) return 0;
    int c4 = read();
    if (c4 == -1 || (c4 != '=' && m_DecoderTable[c4] < 0)) return 0;
    if (c2 == '=') return 1;
    int v1 = m_DecoderTable[c1], v2 = m_DecoderTable[c2];
    // "TWFu" has the values 19, 22, 5 and 46, which give the bytes 77, 97 and 110, "Man".
    destination.Add(static_cast<BYTE>((v1 << 2) | (v2 >> 4)));
    if (c3 == '=') return 1;
    int v3 = m_DecoderTable[c3];
    destination.Add(static_cast<BYTE>(((v2 & 15) << 4) | (v3 >> 2)));
    if (c4 == '=') return 1;
    destination.Add(static_cast<BYTE>(((v3 & 3) << 6) | m_DecoderTable[c4]));
  }
}

int CBase64Coding::Decode(const CByteArray& source, CByteArray& destination) {
  return decodeBytes(source.GetData(), static_cast<int>(source.GetSize()), destination);
}

int CBase64Coding::Decode(const CString& source, CByteArray& destination) {
  return decodeBytes(reinterpret_cast<const BYTE*>((LPCSTR)source), source.GetLength() + 1, destination);
}

int CBase64Coding::Decode(const CString& source, CString& destination) {
  CByteArray bytes;
  // On failure the caller's destination keeps its old text.
  if (!Decode(source, bytes)) return 0;
  const char* text = reinterpret_cast<const char*>(bytes.GetData());
  // The length stops at the decoded terminating zero, or at the end of the bytes when there is
  // none.
  destination = CString(text, static_cast<int>(strnlen(text ? text : "", bytes.GetSize())));
  return 1;
}
