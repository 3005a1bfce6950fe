// CArchive: buffered reads and writes, counts, texts, and the class and object tags of the stream.
#include "Platform/Mfc/CArchive.h"

#include "Platform/Mfc/CFile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr DWORD kMaxIndex = 0x3FFFFFFE;
}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*)
    : m_pFile(file), m_nMode(mode), m_bufferSize(bufferSize > 0 ? bufferSize : 4096) {}

CArchive::~CArchive() {
  if (!m_pFile) return;
  if (IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Flush();
    } catch (CException* e) {
      e->Delete();
    }
  }
  Abort();
}

UINT CArchive::GetObjectSchema() {
  const UINT schema = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);  // each schema is handed out once
  return schema;
}

bool CArchive::FillBuffer() {
  m_buffer.resize(m_bufferSize);
  m_readPos = 0;
  const UINT n = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_bufferSize));
  m_buffer.resize(n);
  return n > 0;
}

UINT CArchive::Read(void* buffer, UINT count) {
  if (IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  auto* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (m_readPos == m_buffer.size() && !FillBuffer()) break;
    const size_t n = std::min<size_t>(count - done, m_buffer.size() - m_readPos);
    memcpy(out + done, m_buffer.data() + m_readPos, n);
    m_readPos += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CArchive::Write(const void* buffer, UINT count) {
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly);
  const auto* in = static_cast<const BYTE*>(buffer);
  m_buffer.insert(m_buffer.end(), in, in + count);
  if (m_buffer.size() >= m_bufferSize) Flush();
}

void CArchive::Flush() {
  if (IsLoading()) return;
  if (!m_buffer.empty()) {
    std::vector<BYTE> pending;
    pending.swap(m_buffer);
    m_pFile->Write(pending.data(), static_cast<UINT>(pending.size()));
  }
}

void CArchive::Close() {
  if (m_pFile && IsStoring()) Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_buffer.clear();
  m_readPos = 0;
  m_pFile = nullptr;
}

void CArchive::WriteString(LPCSTR text) { Write(text, static_cast<UINT>(strlen(text))); }

LPSTR CArchive::ReadString(LPSTR buffer, UINT max) {
  if (!buffer || max == 0) return nullptr;
  UINT n = 0;
  BYTE c;
  while (n + 1 < max && Read(&c, 1) == 1) {
    if (c == '\r') continue;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n ? buffer : nullptr;
}

BOOL CArchive::ReadString(CString& line) {
  std::string text;
  BYTE c;
  bool any = false;
  while (Read(&c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') text += static_cast<char>(c);
  }
  line = CString(text.data(), static_cast<int>(text.size()));
  return any;
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  return d;
}

void CArchive::WriteCount(DWORD_PTR count) {
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
    return;
  }
  *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
}

void CArchive::WriteIndex(DWORD index) {
  if (index < kBigObjectTag) {
    *this << static_cast<WORD>(index);
  } else {
    *this << kBigObjectTag << index;
  }
}

void CArchive::WriteClass(const CRuntimeClass* runtimeClass) {
  if (runtimeClass->m_wSchema == 0xFFFF) AfxThrowNotSupportedException();
  auto seen = m_stored.find(runtimeClass);
  if (seen != m_stored.end()) {
    const DWORD index = seen->second;
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(kClassTag | index);
    } else {
      *this << kBigObjectTag << (kBigClassTag | index);
    }
    return;
  }
  *this << kNewClassTag;
  runtimeClass->Store(*this);
  const DWORD index = static_cast<DWORD>(m_stored.size() + 1);
  if (index > kMaxIndex) AfxThrowArchiveException(CArchiveException::badIndex);
  m_stored[runtimeClass] = index;
}

void CArchive::WriteObject(const CObject* object) {
  if (!object) {
    *this << kNullTag;
    return;
  }
  auto seen = m_stored.find(object);
  if (seen != m_stored.end()) {
    WriteIndex(seen->second);
    return;
  }
  WriteClass(object->GetRuntimeClass());
  const DWORD index = static_cast<DWORD>(m_stored.size() + 1);
  if (index > kMaxIndex) AfxThrowArchiveException(CArchiveException::badIndex);
  m_stored[object] = index;
  const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema, DWORD* tag) {
  WORD w;
  *this >> w;
  DWORD value = w;
  if (w == kBigObjectTag) *this >> value;
  if (tag) *tag = value;
  const bool isNew = w == kNewClassTag;
  const bool isClass = w != kBigObjectTag ? (w & kClassTag) != 0 : (value & kBigClassTag) != 0;
  if (!isNew && !isClass) return nullptr;  // a null or an object reference: no class follows
  CRuntimeClass* found = nullptr;
  UINT loadedSchema = static_cast<UINT>(-1);
  if (isNew) {
    found = CRuntimeClass::Load(*this, &loadedSchema);
    if (!found) AfxThrowArchiveException(CArchiveException::badClass);
    if ((found->m_wSchema & ~VERSIONABLE_SCHEMA) != loadedSchema && !(found->m_wSchema & VERSIONABLE_SCHEMA))
      AfxThrowArchiveException(CArchiveException::badSchema);
    m_loaded.push_back(found);
    m_loadedIsClass.push_back(true);
  } else {
    const DWORD index = w != kBigObjectTag ? (w & ~kClassTag) : (value & ~kBigClassTag);
    if (index == 0 || index >= m_loaded.size() || !m_loadedIsClass[index])
      AfxThrowArchiveException(CArchiveException::badIndex);
    found = static_cast<CRuntimeClass*>(const_cast<void*>(m_loaded[index]));
    loadedSchema = found->m_wSchema & ~VERSIONABLE_SCHEMA;
  }
  if (expected && !found->IsDerivedFrom(expected)) AfxThrowArchiveException(CArchiveException::badClass);
  if (schema) *schema = loadedSchema;
  m_nObjectSchema = loadedSchema;
  return found;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
  UINT schema;
  DWORD tag;
  CRuntimeClass* runtimeClass = ReadClass(expected, &schema, &tag);
  if (!runtimeClass) {
    if (tag == kNullTag) return nullptr;
    if (tag >= m_loaded.size() || m_loadedIsClass[tag]) AfxThrowArchiveException(CArchiveException::badIndex);
    auto* object = static_cast<CObject*>(const_cast<void*>(m_loaded[tag]));
    if (expected && !object->IsKindOf(expected)) AfxThrowArchiveException(CArchiveException::badClass);
    return object;
  }
  CObject* object = runtimeClass->CreateObject();
  if (!object) AfxThrowMemoryException();
  m_loaded.push_back(object);
  m_loadedIsClass.push_back(false);
  m_nObjectSchema = schema;
  object->Serialize(*this);
  return object;
}

void CRuntimeClass::Store(CArchive& ar) const {
  const WORD length = static_cast<WORD>(strlen(m_lpszClassName));
  ar << static_cast<WORD>(m_wSchema & ~VERSIONABLE_SCHEMA) << length;
  ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
  WORD wire, length;
  ar >> wire >> length;
  if (length >= 64) AfxThrowArchiveException(CArchiveException::badClass);
  char name[64];
  if (ar.Read(name, length) != length) AfxThrowArchiveException(CArchiveException::endOfFile);
  name[length] = '\0';
  if (schema) *schema = wire;
  return FromName(name);
}

CArchive& operator<<(CArchive& ar, const CString& text) {
  const DWORD length = static_cast<DWORD>(text.GetLength());
  if (length < 0xFF) {
    ar << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else {
    ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
  }
  ar.Write(static_cast<LPCSTR>(text), length);
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& text) {
  BYTE b;
  ar >> b;
  DWORD length = b;
  if (b == 0xFF) {
    WORD w;
    ar >> w;
    length = w;
    if (w == 0xFFFE) AfxThrowArchiveException(CArchiveException::badSchema);  // a UTF-16 text: not written here
    if (w == 0xFFFF) ar >> length;
  }
  if (length > 0x7FFFFFF0u) AfxThrowArchiveException(CArchiveException::badIndex);
  // Read in pieces so that a damaged length meets the end of the file before a huge allocation.
  std::string bytes;
  char piece[65536];
  while (bytes.size() < length) {
    const UINT want = static_cast<UINT>(std::min<size_t>(sizeof piece, length - bytes.size()));
    if (ar.Read(piece, want) != want) AfxThrowArchiveException(CArchiveException::endOfFile);
    bytes.append(piece, want);
  }
  text = CString(bytes.data(), static_cast<int>(length));
  return ar;
}
