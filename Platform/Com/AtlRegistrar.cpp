// The registrar: parses a registry script whole, then applies or removes it key by key.
#include "Platform/Com/AtlRegistrar.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "Platform/Com/ComText.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"

namespace tomelo::com {

// Applies a registry script to the registry or takes it back out. Each script goes through the
// same steps: substitute fills in the %name% replacements, Lexer splits the result into tokens,
// Parser builds a tree of roots, keys and values, and registerKey or unregisterKey walks that
// tree. A script that does not parse changes nothing, while a registry error during the walk
// leaves the earlier changes in place. Replacements have to be added before the script is applied.
// Whole trees are removed by deleteRegistryTree, which counts an absent key as success.
LONG deleteRegistryTree(HKEY parent, const std::string& subKey) {
  HKEY key;
  LONG rc = RegOpenKeyEx(parent, subKey.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  char name[1024];
  // Index 0 is read each time because every pass deletes the subkey it found and the rest move up.
  // The key has to be emptied this way, since RegDeleteKey refuses a key that still has subkeys.
  for (;;) {
    DWORD len = sizeof name;
    rc = RegEnumKeyEx(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) rc = deleteRegistryTree(key, std::string(name, len));
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
  }
  RegCloseKey(key);
  rc = RegDeleteKey(parent, subKey.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Doubles each single quote for use inside a quoted script text: it's becomes it''s, which
// Lexer::quoted reads back as it's.
std::string quoteForScript(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace tomelo::com

namespace {

using tomelo::com::deleteRegistryTree;

struct Value {
  std::string name;  // empty: the default value
  DWORD type = REG_SZ;
  // A REG_SZ value includes its closing zero, so s 'ab' holds 3 bytes.
  std::string data;  // the bytes as stored
};

struct Key {
  // Registering creates a Plain or NoRemove key if needed, clears a ForceRemove key first and
  // removes a Delete key. Unregistering deletes a Plain key once it has no subkeys, keeps a
  // NoRemove key, deletes a ForceRemove key with all below it and passes over a Delete key.
  enum Mode { Plain, ForceRemove, NoRemove, Delete } mode = Plain;
  std::string name;
  std::optional<Value> defaultValue;
  std::vector<Value> values;
  std::vector<Key> children;
};

struct Root {
  HKEY hkey;
  std::vector<Key> keys;
};

bool equalsNoCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// ---- Replacements ----

bool substitute(const std::string& script, const std::vector<std::pair<std::string, std::string>>& map,
                std::string& out) {
  out.clear();
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '%') {
      out += script[i];
      continue;
    }
    // Two percent signs stand for one: 100%% becomes 100%. A single sign must open a name that is
    // closed and known, or the whole script fails.
    if (i + 1 < script.size() && script[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t end = script.find('%', i + 1);
    if (end == std::string::npos) return false;
    std::string name = script.substr(i + 1, end - i - 1);
    const std::string* value = nullptr;
    // Searched from the newest entry, so a name added again takes its later value.
    for (auto it = map.rbegin(); it != map.rend() && !value; ++it)
      if (equalsNoCase(it->first, name.c_str())) value = &it->second;
    if (!value) return false;
    // The value is not scanned again, so percent signs in it stay as they are. It is lexed with
    // the script, though, so quotes in it count.
    out += *value;
    i = end;
  }
  return true;
}

// ---- Tokens ----

struct Token {
  enum Kind { End, Word, Quoted, Open, Close, Equals } kind = End;
  std::string text;
};

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  // False for an unterminated quoted text.
  bool next(Token& t) {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    t = Token{};
    if (pos_ >= s_.size()) return true;
    char c = s_[pos_];
    if (c == '\'') return quoted(t);
    if (c == '}' || c == '=') {
      t.kind = c == '}' ? Token::Close : Token::Equals;
      ++pos_;
      return true;
    }
    // A brace alone opens a block; a brace starting a word is part of it, as in {CLSID} names.
    if (c == '{' && (pos_ + 1 >= s_.size() || std::isspace(static_cast<unsigned char>(s_[pos_ + 1])) ||
                     s_[pos_ + 1] == '}')) {
      t.kind = Token::Open;
      ++pos_;
      return true;
    }
    // Only a word that starts with a brace may contain the closing one: {12AB} is a single word,
    // while in Name} the brace is left for the next token. An opening brace inside a word does not
    // end it, so a block's brace needs white space between it and a word.
    bool braced = c == '{';
    size_t start = pos_;
    while (pos_ < s_.size()) {
      char d = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(d)) || d == '=' || d == '\'') break;
      if (d == '}' && !braced) break;
      ++pos_;
      if (d == '}') break;
    }
    t.kind = Token::Word;
    t.text = s_.substr(start, pos_ - start);
    return true;
  }

 private:
  bool quoted(Token& t) {
    t.kind = Token::Quoted;
    // A pair of quotes is one quote of the text and a single one ends it: 'it''s' gives it's.
    // Other characters, line breaks included, are taken as they are.
    for (++pos_; pos_ < s_.size(); ++pos_) {
      if (s_[pos_] != '\'') {
        t.text += s_[pos_];
      } else if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
        t.text += '\'';
        ++pos_;
      } else {
        ++pos_;
        return true;
      }
    }
    return false;
  }

  // A reference: the script text must outlive the lexer, as the local in apply does.
  const std::string& s_;
  size_t pos_ = 0;
};

// ---- Parser ----

class Parser {
 public:
  explicit Parser(const std::string& text) : lex_(text) {}

  bool parse(std::vector<Root>& roots) {
    if (!advance()) return false;
    while (tok_.kind != Token::End) {
      Root root;
      if (tok_.kind != Token::Word || !rootKey(tok_.text, root.hkey) || !advance()) return false;
      if (tok_.kind != Token::Open || !advance()) return false;
      // The null pointer forbids val entries directly under a root.
      if (!block(root.keys, nullptr)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  // One token is read ahead. Each parsing method starts with its first token in tok_ and, on
  // success, leaves the token after its last one there.
  bool advance() { return lex_.next(tok_); }

  static bool rootKey(const std::string& w, HKEY& out) {
    static const std::pair<const char*, HKEY> kRoots[] = {
        {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
    };
    for (auto& [name, key] : kRoots)
      if (equalsNoCase(w, name)) {
        out = key;
        return true;
      }
    return false;
  }

  bool name(std::string& out) {
    if (tok_.kind != Token::Word && tok_.kind != Token::Quoted) return false;
    out = tok_.text;
    // An empty name is refused: in deleteRegistryTree it would open the parent key itself and
    // empty that.
    return !out.empty() && advance();
  }

  // Keys and values up to the closing brace, which is consumed. Values are allowed inside a key only.
  bool block(std::vector<Key>& keys, std::vector<Value>* values) {
    while (tok_.kind != Token::Close) {
      if (tok_.kind == Token::End) return false;
      // Only the bare word counts, so a key called val can be written in quotes. The same holds
      // for the mode words in key.
      if (tok_.kind == Token::Word && equalsNoCase(tok_.text, "val")) {
        if (!values || !advance()) return false;
        Value v;
        if (!name(v.name) || tok_.kind != Token::Equals || !advance() || !value(v)) return false;
        values->push_back(std::move(v));
        continue;
      }
      Key k;
      if (!key(k)) return false;
      keys.push_back(std::move(k));
    }
    return advance();
  }

  bool key(Key& k) {
    if (tok_.kind == Token::Word) {
      static const std::pair<const char*, Key::Mode> kModes[] = {
          {"ForceRemove", Key::ForceRemove}, {"NoRemove", Key::NoRemove}, {"Delete", Key::Delete}};
      for (auto& [word, mode] : kModes)
        if (equalsNoCase(tok_.text, word)) {
          k.mode = mode;
          if (!advance()) return false;
          break;
        }
    }
    if (!name(k.name)) return false;
    if (tok_.kind == Token::Equals) {
      Value v;
      if (!advance() || !value(v)) return false;
      k.defaultValue = std::move(v);
    }
    if (tok_.kind == Token::Open) {
      if (!advance()) return false;
      return block(k.children, &k.values);
    }
    return true;
  }

  bool value(Value& v) {
    if (tok_.kind != Token::Word) return false;
    std::string type = tok_.text;
    if (!advance() || (tok_.kind != Token::Quoted && tok_.kind != Token::Word)) return false;
    std::string text = tok_.text;
    if (!advance()) return false;
    if (equalsNoCase(type, "s")) {
      v.type = REG_SZ;
      v.data = text;
      v.data += '\0';
      return true;
    }
    if (equalsNoCase(type, "d")) return number(text, v);
    if (equalsNoCase(type, "b")) return bytes(text, v);
    return false;
  }

  static bool number(const std::string& text, Value& v) {
    const char* p = text.c_str();
    bool negative = *p == '-';
    if (negative) ++p;
    int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    if (base == 16) p += 2;
    // Catches an empty text, a lone minus and 0x without digits.
    if (!*p) return false;
    uint64_t n = 0;
    for (; *p; ++p) {
      // The base check also rejects a to f in decimal. Stopping above 0xFFFFFFFF keeps n small
      // enough that the next step cannot overflow 64 bits.
      int d = tomelo::com::hexDigit(*p);
      if (d < 0 || d >= base) return false;
      n = n * uint64_t(base) + uint64_t(d);
      if (n > 0xFFFFFFFFull) return false;
    }
    // A minus sign gives the two's complement: -1 is stored as 0xFFFFFFFF.
    DWORD dw = negative ? DWORD(-int64_t(n)) : DWORD(n);
    v.type = REG_DWORD;
    v.data.assign(reinterpret_cast<const char*>(&dw), sizeof dw);
    return true;
  }

  static bool bytes(const std::string& text, Value& v) {
    // Two hex digits make one byte, so 01fF gives 01 and FF; an odd count fails. An empty text
    // gives a value of no bytes.
    if (text.size() % 2) return false;
    v.type = REG_BINARY;
    v.data.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
      int hi = tomelo::com::hexDigit(text[i]), lo = tomelo::com::hexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v.data += char(hi * 16 + lo);
    }
    return true;
  }

  Lexer lex_;
  Token tok_;
};

// ---- Applying ----

LONG setValue(HKEY key, const Value& v) {
  return RegSetValueEx(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type,
                       reinterpret_cast<const BYTE*>(v.data.data()), DWORD(v.data.size()));
}

LONG registerKey(HKEY parent, const Key& k) {
  // A Delete key is finished here; values and subkeys the script gives for it are not used.
  if (k.mode == Key::Delete) return deleteRegistryTree(parent, k.name);
  if (k.mode == Key::ForceRemove) {
    LONG rc = deleteRegistryTree(parent, k.name);
    if (rc != ERROR_SUCCESS) return rc;
  }
  HKEY key;
  LONG rc = RegCreateKeyEx(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (k.defaultValue) rc = setValue(key, *k.defaultValue);
  for (size_t i = 0; rc == ERROR_SUCCESS && i < k.values.size(); ++i) rc = setValue(key, k.values[i]);
  for (size_t i = 0; rc == ERROR_SUCCESS && i < k.children.size(); ++i) rc = registerKey(key, k.children[i]);
  RegCloseKey(key);
  return rc;
}

bool hasSubkeys(HKEY key) {
  char name[1024];
  DWORD len = sizeof name;
  // A result other than the end of the list counts as a subkey, so a key that cannot be listed is
  // kept.
  return RegEnumKeyEx(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
}

LONG unregisterKey(HKEY parent, const Key& k) {
  if (k.mode == Key::Delete) return ERROR_SUCCESS;
  if (k.mode == Key::ForceRemove) return deleteRegistryTree(parent, k.name);
  HKEY key;
  LONG rc = RegOpenKeyEx(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  // Subkeys go first, so that a key whose children are all removed is found empty below.
  for (size_t i = 0; rc == ERROR_SUCCESS && i < k.children.size(); ++i) rc = unregisterKey(key, k.children[i]);
  for (size_t i = 0; rc == ERROR_SUCCESS && i < k.values.size(); ++i) {
    LONG vrc = RegDeleteValue(key, k.values[i].name.c_str());
    if (vrc != ERROR_SUCCESS && vrc != ERROR_FILE_NOT_FOUND) rc = vrc;
  }
  // Values do not count: a Plain key without subkeys is deleted even if values remain in it. A
  // subkey that the script does not name keeps it.
  bool empty = rc == ERROR_SUCCESS && !hasSubkeys(key);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || k.mode == Key::NoRemove || !empty) return rc;
  rc = RegDeleteKey(parent, k.name.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT CRegObject::AddReplacement(const std::string& name, const std::string& value) {
  if (name.empty()) return E_INVALIDARG;
  m_replacements.emplace_back(name, value);
  return S_OK;
}

HRESULT CRegObject::AddReplacement(LPCOLESTR name, LPCOLESTR value) {
  if (!name) return E_INVALIDARG;
  return AddReplacement(tomelo::com::toUtf8(name), tomelo::com::toUtf8(value));
}

HRESULT CRegObject::ClearReplacements() {
  m_replacements.clear();
  return S_OK;
}

HRESULT CRegObject::StringRegister(const std::string& script) { return apply(script, true); }
HRESULT CRegObject::StringUnregister(const std::string& script) { return apply(script, false); }

HRESULT CRegObject::apply(const std::string& script, bool doRegister) {
  std::string text;
  std::vector<Root> roots;
  if (!substitute(script, m_replacements, text) || !Parser(text).parse(roots)) return DISP_E_EXCEPTION;
  for (const Root& root : roots)
    for (const Key& k : root.keys) {
      LONG rc = doRegister ? registerKey(root.hkey, k) : unregisterKey(root.hkey, k);
      if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(DWORD(rc));
    }
  return S_OK;
}

namespace {

// The script text of a resource: its bytes up to the first zero (a resource need not end with one),
// UTF-8, or UTF-16 when it starts with that byte-order mark.
HRESULT loadScript(HINSTANCE module, LPCSTR name, LPCSTR type, std::string& script) {
  HRSRC res = FindResource(module, name, type);
  if (!res) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  HGLOBAL data = LoadResource(module, res);
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  std::string_view raw(bytes, SizeofResource(module, res));
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    // The two mark bytes are skipped and an odd last byte is dropped: 11 bytes give (11 - 2) / 2 =
    // 4 units. Copying also avoids reading misaligned units from the resource.
    std::u16string wide((raw.size() - 2) / 2, u'\0');
    memcpy(wide.data(), raw.data() + 2, wide.size() * 2);
    script = tomelo::com::toUtf8(std::u16string_view(wide.c_str()));
    return S_OK;
  }
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  // Without a zero, find returns npos and substr takes the rest.
  script.assign(raw.substr(0, raw.find('\0')));
  return S_OK;
}

}  // namespace

HRESULT CRegObject::ResourceRegister(HINSTANCE module, LPCSTR name, LPCSTR type) {
  std::string script;
  // A resource that cannot be loaded returns its own error before the registry is touched.
  HRESULT hr = loadScript(module, name, type, script);
  return FAILED(hr) ? hr : apply(script, true);
}

HRESULT CRegObject::ResourceUnregister(HINSTANCE module, LPCSTR name, LPCSTR type) {
  std::string script;
  HRESULT hr = loadScript(module, name, type, script);
  return FAILED(hr) ? hr : apply(script, false);
}
