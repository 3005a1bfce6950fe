// CCmdTarget and message maps: tables of handlers searched from a class up through its bases.
#pragma once
#include "Platform/Com/Unknown.h"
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

// Interface maps: the COM interfaces an object answers, each an embedded part at an offset in the object.
struct AFX_INTERFACEMAP_ENTRY {
  const IID* piid;  // null ends the map
  size_t nOffset;
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
  const AFX_INTERFACEMAP_ENTRY* pEntry;
};

#define DECLARE_INTERFACE_MAP()                                   \
 public:                                                          \
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();           \
                                                                  \
 protected:                                                       \
  const AFX_INTERFACEMAP* GetInterfaceMap() const override;       \
                                                                  \
 private:

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                                   \
  const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); }      \
  const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                        \
    typedef theClass ThisClass;                                                                    \
    typedef baseClass TheBaseClass;                                                                \
    (void)sizeof(ThisClass*);                                                                      \
    static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {
// The part is the member m_x<localClass> of the class.
#define INTERFACE_PART(theClass, iid, localClass) \
  {&(iid), ::tomelo::mfc::memberOffset<theClass>(&theClass::m_x##localClass)},
#define END_INTERFACE_MAP()                                                                              \
  {nullptr, 0}};                                                                                         \
  static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, &_interfaceEntries[0]}; \
  return &interfaceMap;                                                                                  \
  }

// A nested part of an interface map: forwards IUnknown to its object's external IUnknown.
#define BEGIN_INTERFACE_PART(localClass, baseInterface)                                          \
  class X##localClass : public baseInterface {                                                   \
   public:                                                                                       \
    STDMETHOD_(ULONG, AddRef)() override;                                                        \
    STDMETHOD_(ULONG, Release)() override;                                                       \
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
#define END_INTERFACE_PART(localClass) \
  }                                    \
  m_x##localClass;                     \
  friend class X##localClass;

namespace tomelo::mfc {
// The offset of a member part inside its class, computed on a dummy-free basis (no object is made).
template <class C, class M>
size_t memberOffset(M C::*member) {
  alignas(C) static char probe[sizeof(C)];
  const C* object = reinterpret_cast<const C*>(probe);
  return size_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(object));
}
}  // namespace tomelo::mfc

// The object holding part m_x<localClass> of theClass, from a pointer to the part.
#define METHOD_PROLOGUE(theClass, localClass)                                                                   \
  theClass* pThis = reinterpret_cast<theClass*>(reinterpret_cast<char*>(this) -                                 \
                                                ::tomelo::mfc::memberOffset<theClass>(&theClass::m_x##localClass)); \
  (void)pThis;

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

  // COM support. An object starts with one reference, its creator's. The interface hook answers first,
  // then the interface maps from the most derived class up; IID_IUnknown gives the first part, or the
  // object's own IUnknown when it has no map.
  virtual LPUNKNOWN GetInterfaceHook(const void* iid);
  LPUNKNOWN GetInterface(const void* iid);
  DWORD InternalQueryInterface(const void* iid, LPVOID* ppv);
  DWORD InternalAddRef();
  DWORD InternalRelease();
  DWORD ExternalQueryInterface(const void* iid, LPVOID* ppv);
  DWORD ExternalAddRef();
  DWORD ExternalRelease();
  // The IUnknown that counts this object's references (the aggregating object's when there is one).
  LPUNKNOWN GetControllingUnknown();
  // Runs when the last reference goes; deletes the object by default.
  virtual void OnFinalRelease();
  LPUNKNOWN m_pOuterUnknown = nullptr;
  long m_dwRef = 1;

  static const AFX_INTERFACEMAP* GetThisInterfaceMap();
  virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;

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

 private:
  struct XInnerUnknown : IUnknown {
    explicit XInnerUnknown(CCmdTarget* o) : owner(o) {}
    CCmdTarget* owner;
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override { return HRESULT(owner->InternalQueryInterface(&iid, ppv)); }
    STDMETHODIMP_(ULONG) AddRef() override { return owner->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner->InternalRelease(); }
  };
  XInnerUnknown m_xInnerUnknown{this};
};

// The command-handling search of OnCmdMsg, shared with the window classes.
BOOL AfxDispatchCommand(CCmdTarget* target, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
