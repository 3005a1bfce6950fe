// CCmdTarget and message maps: tables of handlers searched from a class up through its bases.
#pragma once
#include "Platform/Mfc/Object.h"

class CCmdTarget;
class CCmdUI;
struct AFX_EVENTSINKMAP;  // the events of hosted controls a target handles (Platform/MfcWin/AfxOcc.h)

// Notification codes of OnCmdMsg for plain commands and for their user-interface updates.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define CN_EVENT (-2)

// One handler. `thunk` calls the member with the message's parameters unpacked; it returns
// false when the handler asked for the message to go on (ON_COMMAND_EX answering FALSE).
// `registered` names the variable holding a registered message number (ON_REGISTERED_MESSAGE).
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  bool (*thunk)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, void* extra, LRESULT* result);
  const UINT* registered = nullptr;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose thunk is null
};

// Extra data of OnCmdMsg for WM_NOTIFY (nCode = MAKELONG(code, WM_NOTIFY)).
struct NMHDR;
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Filled by OnCmdMsg instead of calling when the caller only asks who would handle it.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

#define DECLARE_MESSAGE_MAP()                         \
 public:                                              \
  static const AFX_MSGMAP* GetThisMessageMap();       \
                                                      \
 protected:                                           \
  const AFX_MSGMAP* GetMessageMap() const override;   \
                                                      \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }       \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                       \
    typedef theClass ThisClass;                                                           \
    typedef baseClass TheBaseClass;                                                       \
    (void)sizeof(ThisClass*);                                                             \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                 \
  {0, 0, 0, 0, nullptr, nullptr}};                                                        \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                     \
  }

// Builds an entry whose thunk runs `body` with `self` the target as ThisClass*; the body
// ends with its own return of true or false.
#define TOMELO_MSG_ENTRY(message, code, id, lastId, body)                                              \
  {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), \
   [](CCmdTarget* target_, UINT message_, WPARAM wParam_, LPARAM lParam_, void* extra_, LRESULT* result_) -> bool { \
     ThisClass* self = static_cast<ThisClass*>(target_);                                                   \
     (void)self; (void)message_; (void)wParam_; (void)lParam_; (void)extra_; (void)result_;                \
     body                                                                                                   \
   }, nullptr},

#define ON_COMMAND(id, memberFxn) TOMELO_MSG_ENTRY(0x0111, CN_COMMAND, id, id, self->memberFxn(); return true;)
#define ON_COMMAND_EX(id, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, CN_COMMAND, id, id, return self->memberFxn(static_cast<UINT>(wParam_)) != FALSE;)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, CN_COMMAND, id, idLast, self->memberFxn(static_cast<UINT>(wParam_)); return true;)
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, CN_COMMAND, id, idLast, return self->memberFxn(static_cast<UINT>(wParam_)) != FALSE;)
// An update handler may call ContinueRouting so that the targets after it are asked as well.
#define TOMELO_UPDATE_BODY(memberFxn)                 \
  CCmdUI* ui_ = static_cast<CCmdUI*>(extra_);         \
  ui_->m_bContinueRouting = FALSE;                    \
  self->memberFxn(ui_);                               \
  return !ui_->m_bContinueRouting;
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, CN_UPDATE_COMMAND_UI, id, id, TOMELO_UPDATE_BODY(memberFxn))
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
  TOMELO_MSG_ENTRY(0x0111, CN_UPDATE_COMMAND_UI, id, idLast, TOMELO_UPDATE_BODY(memberFxn))

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Finds the handler of a command (nCode CN_COMMAND, CN_UPDATE_COMMAND_UI, a control's
  // notification code, or MAKELONG(code, WM_NOTIFY)) in this object's map; TRUE when handled.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  static const AFX_MSGMAP* GetThisMessageMap();
  // The events of controls this object handles (BEGIN_EVENTSINK_MAP); none here.
  static const AFX_EVENTSINKMAP* GetThisEventSinkMap() { return nullptr; }
  virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const { return nullptr; }

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;

 public:
  // The handler of a message in this object's maps, most derived first, or null.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

// The command-handling search of OnCmdMsg, shared with the window classes.
BOOL AfxDispatchCommand(CCmdTarget* target, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
