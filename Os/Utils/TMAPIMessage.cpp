// The records of a Simple MAPI message, grown one recipient or file at a time, with their own copies of every text.
#include "Os/Utils/TMAPIMessage.h"

#include <cstdlib>
#include <cstring>

#include "Os/Utils/TPath.h"

namespace {

// Builds a MapiMessage whose strings and arrays are heap memory owned by the message object. The
// setters copy the caller's text in, recipients and files are appended through grow(), and clear()
// frees everything and zeroes the record so it can be filled again. Copying and assignment go
// through copyFrom(), which expects an empty record because it overwrites the text pointers
// without freeing them. Texts come from strdup and arrays from realloc, so std::free is the
// matching release for both.
LPSTR copyText(LPCSTR text) { return text ? strdup(text) : nullptr; }

// Replaces a record's text by a copy of `text` (nothing for null).
void setText(LPSTR& field, LPCSTR text) {
  // The old text is freed before the new one is copied, so `text` must not point into the field's
  // current buffer.
  std::free(field);
  field = copyText(text);
}

// One more element at the end of an array of records, zeroed; null when it cannot grow.
template <class T>
T* grow(T*& array, ULONG& count) {
  // With a null array realloc allocates the first element. When it fails, the old array and count
  // stay as they were, so the message keeps its earlier records.
  void* bigger = std::realloc(array, (size_t{count} + 1) * sizeof(T));
  if (!bigger) return nullptr;
  array = static_cast<T*>(bigger);
  T* added = array + count++;
  // Zeroed text pointers let clear() free a record whose texts were not all filled in.
  std::memset(added, 0, sizeof(T));
  return added;
}

}  // namespace

TMAPIMessage::TMAPIMessage() { std::memset(&m_message, 0, sizeof m_message); }

TMAPIMessage::TMAPIMessage(const TMAPIMessage& other) : TMAPIMessage() { copyFrom(other); }

TMAPIMessage& TMAPIMessage::operator=(const TMAPIMessage& other) {
  if (this != &other) {
    clear();
    copyFrom(other);
  }
  return *this;
}

TMAPIMessage::~TMAPIMessage() { clear(); }

E_MAPI_MESSAGE_RESULT TMAPIMessage::Subject(LPCSTR text) {
  m_subject = text ? text : "";
  // Null leaves a null pointer in the record, while "" gives it an empty string; m_subject is
  // empty either way.
  setText(m_message.lpszSubject, text);
  return eMAPIMessageDone;
}

E_MAPI_MESSAGE_RESULT TMAPIMessage::Text(LPCSTR text) {
  m_text = text ? text : "";
  setText(m_message.lpszNoteText, text);
  return eMAPIMessageDone;
}

E_MAPI_MESSAGE_RESULT TMAPIMessage::To(LPCSTR name) { return addRecipient(MAPI_TO, name); }

E_MAPI_MESSAGE_RESULT TMAPIMessage::Cc(LPCSTR name) { return addRecipient(MAPI_CC, name); }

E_MAPI_MESSAGE_RESULT TMAPIMessage::addRecipient(ULONG recipientClass, LPCSTR name) {
  if (!name) return eMAPIMessageDone;
  MapiRecipDesc* r = grow(m_message.lpRecips, m_message.nRecipCount);
  if (!r) return eMAPIMessageRecipientFailed;
  r->ulRecipClass = recipientClass;
  r->lpszName = copyText(name);
  return eMAPIMessageDone;
}

E_MAPI_MESSAGE_RESULT TMAPIMessage::Attach(LPCSTR path, LPCSTR displayName) {
  if (!path) return eMAPIMessageDone;
  CString shown;
  if (displayName) {
    shown = displayName;
  } else {
    CString full(path);
    TPath::FindFileName(full, shown);
  }
  MapiFileDesc* f = grow(m_message.lpFiles, m_message.nFileCount);
  if (!f) return eMAPIMessageAttachFailed;
  f->nPosition = 0xFFFFFFFF;
  f->lpszPathName = copyText(path);
  if (!shown.IsEmpty()) f->lpszFileName = copyText(shown);
  return eMAPIMessageDone;
}

void TMAPIMessage::clear() {
  for (ULONG i = 0; i < m_message.nRecipCount; ++i) {
    std::free(m_message.lpRecips[i].lpszName);
    std::free(m_message.lpRecips[i].lpszAddress);
  }
  for (ULONG i = 0; i < m_message.nFileCount; ++i) {
    std::free(m_message.lpFiles[i].lpszPathName);
    std::free(m_message.lpFiles[i].lpszFileName);
  }
  std::free(m_message.lpRecips);
  std::free(m_message.lpFiles);
  std::free(m_message.lpszSubject);
  std::free(m_message.lpszNoteText);
  std::memset(&m_message, 0, sizeof m_message);
  m_subject.Empty();
  m_text.Empty();
}

void TMAPIMessage::copyFrom(const TMAPIMessage& other) {
  const MapiMessage& from = other.m_message;
  m_subject = other.m_subject;
  m_text = other.m_text;
  m_message.lpszSubject = copyText(from.lpszSubject);
  m_message.lpszNoteText = copyText(from.lpszNoteText);
  for (ULONG i = 0; i < from.nRecipCount; ++i) {
    MapiRecipDesc* r = grow(m_message.lpRecips, m_message.nRecipCount);
    // Out of memory ends the copy with the records made so far; the count covers just those, so
    // clear() still matches.
    if (!r) break;
    r->ulRecipClass = from.lpRecips[i].ulRecipClass;
    r->lpszName = copyText(from.lpRecips[i].lpszName);
    r->lpszAddress = copyText(from.lpRecips[i].lpszAddress);
  }
  for (ULONG i = 0; i < from.nFileCount; ++i) {
    MapiFileDesc* f = grow(m_message.lpFiles, m_message.nFileCount);
    if (!f) break;
    f->nPosition = from.lpFiles[i].nPosition;
    f->lpszPathName = copyText(from.lpFiles[i].lpszPathName);
    f->lpszFileName = copyText(from.lpFiles[i].lpszFileName);
  }
}
