// Text files of the string map: comment block, key=value lines, backslash escapes of the values.
#include "Os/Utils/TStringToStringHashTable.h"

#include <string>

#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/CTime.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value's leading spaces are written "\ ": the reader skips the blanks after "=", so written
// bare they would be lost, and "\ " reads back as a space.
std::string escape(const CString& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  int n = value.GetLength();
  bool leading = true;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    leading = leading && c == ' ';
    if (leading) {
      out += "\\ ";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c >= 127) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string toStd(const CString& s) { return std::string(static_cast<LPCSTR>(s), static_cast<size_t>(s.GetLength())); }

// Each line of a comment gets its own "# ", so that no line of it is read as an entry.
std::string commentLines(const CString& comment) {
  std::string text = toStd(comment);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", start);
    out += "# " + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

CString fromStd(const std::string& s) { return CString(s.data(), static_cast<int>(s.size())); }

}  // namespace

bool TStringToStringHashTable::isWritableKey(const CString& key) {
  for (int i = 0; i < key.GetLength(); ++i)
    if (key[i] == '\0' || key[i] == '\r' || key[i] == '\n') return false;
  return true;
}

CString TStringToStringHashTable::get(CString key) {
  TLockerGuard guard(&m_lock);
  CString value;
  lookup(key, value);
  return value;
}

bool TStringToStringHashTable::setAt(CString key, CString value, CString* previous) {
  // A key is written as it is, so one that would end or cut its line could not be read back.
  if (!isWritableKey(key)) return false;
  return TLockedMap::setAt(key, value, previous);
}

CString TStringToStringHashTable::put(CString key, CString value) {
  TLockerGuard guard(&m_lock);
  CString previous;
  setAt(key, value, &previous);
  return previous;
}

CString TStringToStringHashTable::remove(CString key) {
  TLockerGuard guard(&m_lock);
  CString previous;
  removeKey(key, &previous);
  return previous;
}

CString TStringToStringHashTable::readKey(CString& line) {
  int n = line.GetLength();
  int end = 0;
  while (end < n && line[end] != '=' && line[end] != ':' && !isBlank(line[end])) ++end;
  CString key = line.Mid(0, end);
  int at = end;
  while (at < n && isSpaceOrTab(line[at])) ++at;
  if (at < n && (line[at] == '=' || line[at] == ':')) ++at;
  while (at < n && isSpaceOrTab(line[at])) ++at;
  line = line.Mid(at);
  return key;
}

CString TStringToStringHashTable::readValue(CString& line) {
  int n = line.GetLength();
  std::string value;
  int i = 0;
  while (i < n && line[i] != '\r' && line[i] != '\n') {
    char c = line[i++];
    if (c != '\\') {
      value += c;
      continue;
    }
    if (i == n) break;  // a backslash that ends the line adds nothing
    c = line[i++];
    if (c == 't') {
      value += '\t';
    } else if (c == 'n') {
      value += '\n';
    } else if (c == 'r') {
      value += '\r';
    } else if (c == 'u') {
      while (i < n && line[i] == 'u') ++i;
      int code = 0;
      for (int k = 0; k < 4 && i < n; ++k, ++i) {
        int digit = hexValue(line[i]);
        if (digit >= 0) code = (code << 4) + digit;
      }
      value += static_cast<char>(code & 0xFF);
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i < n && line[i] == '\n') ++i;
      while (i < n && isSpaceOrTab(line[i])) ++i;
    } else {
      value += c;
    }
  }
  line = line.Mid(i);
  return fromStd(value);
}

void TStringToStringHashTable::load(CStdioFile& file, int invert) {
  CString line;
  while (file.ReadString(line)) {
    int start = 0;
    while (start < line.GetLength() && isBlank(line[start])) ++start;
    CString rest = line.Mid(start);
    if (rest.IsEmpty() || rest[0] == '#' || rest[0] == '!') continue;
    CString key = readKey(rest);
    CString value = readValue(rest);
    if (invert)
      put(value, key);
    else
      put(key, value);
  }
}

void TStringToStringHashTable::save(CStdioFile& file, const CString& comment, int invert) {
  if (!comment.IsEmpty()) {
    CString date = CTime::GetCurrentTime().Format("%A, %B %d, %Y - %H:%M:%S");
    file.WriteString("#\n");
    file.WriteString(commentLines(comment).c_str());
    file.WriteString("#\n# ");
    file.WriteString(date);
    file.WriteString("\n#\n");
  }
  // No lock across the walk: an entry changed meanwhile is written as it is when it is read.
  KeyIterator* keys = createKeyIterator();
  while (keys->hasMoreElements()) {
    CString key = keys->nextElement();
    CString value = get(key);
    // Inverted, the value is written as the key: one that would cut its line is left out.
    if (invert && !isWritableKey(value)) continue;
    std::string line = invert ? toStd(value) + "=" + escape(key) : toStd(key) + "=" + escape(value);
    line += '\n';
    file.WriteString(line.c_str());
  }
  delete keys;
}
