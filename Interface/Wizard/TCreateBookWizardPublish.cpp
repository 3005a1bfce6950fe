// The publish wizard's work: a published book announced by mail, by the address readers browse it at.
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TMAPIMessage.h"
#include "Os/Utils/TMAPISender.h"

namespace {
enum { IDS_SUBJECT = 991, IDS_OPENING = 992, IDS_CLOSING = 994, IDS_LINE_BREAK = 995, IDS_LINE_BREAK_NETSCAPE = 996,
       IDS_ADDRESS = 999, IDM_NO_MAIL = 1129, IDM_NOT_SENT = 1132 };
}  // namespace

// Returns 1 as well when there is nothing to announce: no driver or sheet, a book not published,
// or no mail asked for.
int TCreateBookWizard::doWork_publishBookFromBook(TProgressOutputCallbackData*, void* user) {
  auto* driver = static_cast<TCreateBookWizard*>(user);
  CPropSheetTavu* sheet = driver ? driver->getSheet() : nullptr;
  if (!sheet || !sheet->m_bPublished || !sheet->m_bAnnounceByMail) return 1;
  TPublishMAPIData data;
  data.m_strBrowsingUrl = sheet->m_strBrowsingUrl;
  handlePublishMAPIProcessing(&data);
  return 1;
}

void TCreateBookWizard::handlePublishMAPIProcessing(TPublishMAPIData* data) {
  if (!data) return;
  // Asked before any text is composed; without a mail program the user gets the warning box and
  // nothing else happens.
  if (!TMAPIHelpers::CheckMAPIAvailable()) {
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NO_MAIL, __FILE__, __LINE__);
    return;
  }
  DWORD version = 0;
  // The kind of mail program only decides which line break string goes into the text.
  const bool netscape = TMAPIHelpers::IsMAPINetscapeImplementation(version) == S_OK;
  CString subject, lineBreak, text, part;
  subject.LoadString(IDS_SUBJECT);
  lineBreak.LoadString(netscape ? IDS_LINE_BREAK_NETSCAPE : IDS_LINE_BREAK);
  text.LoadString(IDS_OPENING);
  // The line break is the first insert and the address the second. The same variable then takes
  // the closing text, so it must be appended before it is reused.
  part.FormatMessage(IDS_ADDRESS, static_cast<LPCSTR>(lineBreak), static_cast<LPCSTR>(data->m_strBrowsingUrl));
  text += part;
  part.FormatMessage(IDS_CLOSING, static_cast<LPCSTR>(lineBreak));
  text += part;

  TMAPIMessage message;
  message.Subject(subject);
  message.Text(text);
  TMAPISender sender;
  bool sent = sender.Logon(MAPI_LOGON_UI | MAPI_NEW_SESSION) == eMAPISenderDone;
  // Sending is tried only after a successful logon, and the one warning below covers a failure of
  // either step.
  if (sent) sent = sender.Send(&message, MAPI_DIALOG) == eMAPISenderDone;
  sender.Logoff();
  if (!sent) TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, IDM_NOT_SENT, __FILE__, __LINE__);
}
