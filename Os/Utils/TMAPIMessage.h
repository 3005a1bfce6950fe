// One Simple MAPI message: subject, text, recipients and attachments, every text a copy of its own.
#pragma once
#include "Platform/Mail/Mapi.h"
#include "Platform/Mfc/CString.h"

enum E_MAPI_MESSAGE_RESULT {
  eMAPIMessageDone = 0,
  eMAPIMessageAttachFailed = 1,     // the attachment array could not be grown
  eMAPIMessageRecipientFailed = 2,  // the recipient array could not be grown
};

class TMAPIMessage {
 public:
  TMAPIMessage();
  TMAPIMessage(const TMAPIMessage& other);
  TMAPIMessage& operator=(const TMAPIMessage& other);
  virtual ~TMAPIMessage();

  // A null text clears the field.
  E_MAPI_MESSAGE_RESULT Subject(LPCSTR text);
  E_MAPI_MESSAGE_RESULT Text(LPCSTR text);
  // A recipient by name, which MAPI resolves; a null name adds nobody.
  E_MAPI_MESSAGE_RESULT To(LPCSTR name);
  E_MAPI_MESSAGE_RESULT Cc(LPCSTR name);
  // The display name defaults to the file's own name; an empty one leaves the record's name empty.
  E_MAPI_MESSAGE_RESULT Attach(LPCSTR path, LPCSTR displayName = nullptr);

  // The record handed to MAPISendMail; it stays the message's.
  MapiMessage* GetMapiMessage() { return &m_message; }
  const CString& GetSubject() const { return m_subject; }
  const CString& GetText() const { return m_text; }

 private:
  E_MAPI_MESSAGE_RESULT addRecipient(ULONG recipientClass, LPCSTR name);
  void clear();
  void copyFrom(const TMAPIMessage& other);

  MapiMessage m_message;
  CString m_subject;
  CString m_text;
};
