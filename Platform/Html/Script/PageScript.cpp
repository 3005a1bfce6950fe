// The scripts of one page: the engine with the window as its global, the script layer's members of the
// window, document and elements (event, timers, handlers, attachEvent/fireEvent), event dispatch and timers.
#include "Platform/Html/Script/PageScript.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/DomDispatch.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/ViewLink.h"
#include "Platform/Script/ScriptEngine.h"

namespace tomelo::html {
namespace {

// Folds only A to Z, so the result does not depend on a locale and other letters stay as they are.
std::u16string lowerText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

// Takes the length from SysStringLen, so embedded zero characters are kept. A null BSTR becomes an
// empty text, as COM treats the two alike.
std::u16string textOf(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// The identity of a COM object (its IUnknown), not counted.
IUnknown* identity(IUnknown* object) {
  // COM gives one IUnknown pointer per object whichever interface is asked, so two pointers from
  // here can be compared. The count is given back at once: the result serves as a comparison value
  // or key, and whoever stores it must take a count of its own, as handlers_ and listeners_ do.
  if (!object) return nullptr;
  IUnknown* u = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u))) || !u) return nullptr;
  u->Release();
  return u;
}

// The result is counted and the caller releases it. Null stands both for a null object and for an
// interface the object does not have.
template <class T>
T* query(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p))) return nullptr;
  return static_cast<T*>(p);
}

// error, when given, gets the description of a script error the call ended in.
HRESULT callValue(IDispatch* function, std::vector<VARIANT> args, VARIANT* result, std::u16string* error = nullptr) {
  std::reverse(args.begin(), args.end());  // rgvarg holds the last argument first
  // The arguments are borrowed: args is a bitwise copy of the caller's VARIANTs and nothing here
  // clears them, so strings and objects in them must outlive the call and stay the caller's to
  // free.
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
  UINT argErr = 0;
  EXCEPINFO excep{};
  HRESULT hr = function->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &excep,
                                &argErr);
  if (hr == DISP_E_EXCEPTION && error) *error = textOf(excep.bstrDescription);
  // The callee allocates these strings and leaves them to the caller. They start out null through
  // the initialiser, which SysFreeString accepts, so this holds for successful calls too.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

// Wraps the pointer without AddRef. Whoever clears the variant must therefore own a count to give
// away; callers that only pass it as an argument simply do not clear it. A null pointer becomes
// VT_NULL, which scripts see as null, not undefined.
VARIANT dispatchVariant(IDispatch* d) {
  VARIANT v;
  VariantInit(&v);
  if (d) {
    v.vt = VT_DISPATCH;
    v.pdispVal = d;
  } else {
    v.vt = VT_NULL;
  }
  return v;
}

// Allocates a new BSTR that the receiver of the variant has to free with VariantClear.
VARIANT textVariant(const std::u16string& s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
  return v;
}

// An argument as text (missing, null and undefined: empty).
CComBSTR argText(const VARIANT* v) {
  // An omitted optional argument arrives in automation as VT_ERROR, which is why that type counts
  // as missing here. A value that cannot be converted to text also ends up empty.
  CComBSTR out;
  if (!v || v->vt == VT_EMPTY || v->vt == VT_NULL || v->vt == VT_ERROR) return out;
  CComVariant t;
  if (SUCCEEDED(VariantChangeType(&t, v, 0, VT_BSTR))) out = t.bstrVal;
  return out;
}

// A counted automation object of the script layer, without type information; subclasses answer the names.
class ScriptObject : public IDispatch {
 public:
  // Release deletes through this class, so the virtual destructor is what lets EventObject clear
  // its fields.
  virtual ~ScriptObject() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return info ? (*info = nullptr, E_NOTIMPL) : E_POINTER; }

 private:
  // Starts at 0, not 1: the creator must AddRef right after new, or the first AddRef and Release
  // pair of a callee would delete the object.
  ULONG refs_ = 0;
};

// event.dataTransfer: getData/setData/clearData of "Text" and "URL" (any case), dropEffect, effectAllowed.
class DataTransferObject final : public ScriptObject {
 public:
  // The data is shared with the EventInit that brought it, so what a handler stores with setData
  // or dropEffect can still be read by whoever fired the event once this object is gone.
  explicit DataTransferObject(std::shared_ptr<DragData> data) : data_(std::move(data)) {}
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Names are resolved one at a time; a request that also carries named arguments (count above
    // 1) is refused.
    if (!names || !ids || count != 1 || !names[0]) return E_INVALIDARG;
    std::u16string n = lowerText(std::u16string_view(names[0], com::olestrLen(names[0])));
    for (int i = 0; i < kCount; ++i)
      if (n == kNames[i]) return ids[0] = DISPID(i + 1), S_OK;
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    UINT argc = params ? params->cArgs : 0;
    // rgvarg holds the arguments last first, so script argument i sits at argc - 1 - i: with two
    // arguments, arg(0) is rgvarg[1] and arg(1) is rgvarg[0]. An index past the end gives null,
    // which argText turns into an empty text.
    auto arg = [&](UINT i) -> const VARIANT* { return i < argc ? &params->rgvarg[argc - 1 - i] : nullptr; };
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (result) VariantInit(result);
    switch (id) {
      case kGetData:
      case kSetData:
      case kClearData: {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;  // read as a property: a method
        std::u16string format = lowerText(textOf(argText(arg(0))));
        bool isText = format == u"text", isUrl = format == u"url";
        if (id == kGetData) {
          // Presence is tracked apart from the text, so an empty string that was set comes back as
          // "" while a format that was not set comes back as null. An unknown format reads as null
          // as well.
          bool has = isText ? data_->hasText : isUrl && data_->hasUrl;
          if (result) *result = has ? textVariant(isText ? data_->text : data_->url) : VARIANT{};
          if (result && !has) result->vt = VT_NULL;
          return S_OK;
        }
        // clearData without a format means both formats, so the empty name counts as known there
        // but not for setData. With an unknown format nothing changes and the script gets false.
        bool known = isText || isUrl || (id == kClearData && format.empty());
        if (id == kSetData && known) {
          (isText ? data_->text : data_->url) = textOf(argText(arg(1)));
          (isText ? data_->hasText : data_->hasUrl) = true;
        } else if (id == kClearData && known) {
          if (isText || format.empty()) data_->hasText = false, data_->text.clear();
          if (isUrl || format.empty()) data_->hasUrl = false, data_->url.clear();
        }
        if (result) result->vt = VT_BOOL, result->boolVal = known ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
      case kDropEffect:
      case kEffectAllowed: {
        std::u16string& value = id == kDropEffect ? data_->dropEffect : data_->effectAllowed;
        // A property put carries its new value as the single argument, hence rgvarg[0] directly.
        if (put) return argc ? (value = textOf(argText(&params->rgvarg[0])), S_OK) : DISP_E_PARAMNOTOPTIONAL;
        if (result) *result = textVariant(value);
        return S_OK;
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  // The values follow the order of kNames, as GetIDsOfNames returns the name's index plus 1:
  // "dropeffect" is at index 3 and gets 4, kDropEffect. A new name has to go into both lists at
  // the same place, and into kCount.
  enum : DISPID { kGetData = 1, kSetData, kClearData, kDropEffect, kEffectAllowed };
  static constexpr const char16_t* kNames[] = {u"getdata", u"setdata", u"cleardata", u"dropeffect", u"effectallowed"};
  static constexpr int kCount = 5;
  std::shared_ptr<DragData> data_;
};

// window.event: named fields, all writable (handlers set returnValue, cancelBubble and keyCode).
class EventObject final : public ScriptObject {
 public:
  // The object takes its own counts on the elements and on the transfer object and gives them back
  // in the destructor. Fields are added only here, so a DISPID, the field's index plus 1, stays
  // valid for the life of the object.
  explicit EventObject(const EventInit& e, IHTMLElement* source) {
    add(u"type", text(e.type));
    // Null for an event of the window, which fireEvent raises without a target.
    add(u"srcElement", object(source));
    add(u"fromElement", object(e.fromElement));
    add(u"toElement", object(e.toElement));
    add(u"keyCode", number(e.keyCode));
    add(u"button", number(e.button));
    add(u"clientX", number(e.clientX));
    add(u"clientY", number(e.clientY));
    add(u"screenX", number(e.screenX));
    add(u"screenY", number(e.screenY));
    add(u"offsetX", number(e.offsetX));
    add(u"offsetY", number(e.offsetY));
    add(u"x", number(e.clientX));
    add(u"y", number(e.clientY));
    add(u"altKey", boolean(e.altKey));
    add(u"ctrlKey", boolean(e.ctrlKey));
    add(u"shiftKey", boolean(e.shiftKey));
    // Without drag data the field does not exist at all, so GetIDsOfNames reports the name as
    // unknown instead of answering null.
    if (e.dataTransfer) {
      auto* transfer = new DataTransferObject(e.dataTransfer);
      // This one count belongs to the field, as dispatchVariant does not take one.
      transfer->AddRef();
      add(u"dataTransfer", dispatchVariant(transfer));
    }
    add(u"cancelBubble", boolean(false));
    VARIANT empty;
    VariantInit(&empty);
    // Starts as VT_EMPTY, so a handler that leaves it alone is told apart from one that sets it to
    // false; cancelled() depends on that.
    add(u"returnValue", empty);
  }
  ~EventObject() {
    for (auto& f : fields_) VariantClear(&f.second);
  }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count != 1 || !names[0]) return E_INVALIDARG;
    std::u16string n(names[0], com::olestrLen(names[0]));
    // Matches without regard to case, so event.keycode finds keyCode. The C++ side looks fields up
    // through field(), which wants the exact spelling.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].first == n || lowerText(fields_[i].first) == lowerText(n)) {
        ids[0] = DISPID(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // DISPID_VALUE is 0 and therefore cannot clash with a field, whose numbers start at 1. It
    // gives the text for an event object used as a string.
    if (id == DISPID_VALUE && (flags & DISPATCH_PROPERTYGET)) {
      if (result) result->vt = VT_BSTR, result->bstrVal = SysAllocString(u"[object]");
      return S_OK;
    }
    if (id < 1 || size_t(id) > fields_.size()) return DISP_E_MEMBERNOTFOUND;
    VARIANT& slot = fields_[size_t(id) - 1].second;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (!params || params->cArgs < 1) return DISP_E_PARAMNOTOPTIONAL;
      // The old value is released before the new one is copied in. VariantCopyInd also follows
      // by-reference arguments, so the field does not keep a pointer into the caller's variables.
      VariantClear(&slot);
      return VariantCopyInd(&slot, &params->rgvarg[0]);
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return S_OK;
    VariantInit(result);
    return VariantCopy(result, &slot);
  }

  const VARIANT* field(std::u16string_view name) const {
    for (const auto& f : fields_)
      if (f.first == name) return &f.second;
    return nullptr;
  }
  // Read by fireEvent between two levels of the tree, so the handlers still waiting on the same
  // object run even after one of them has set it.
  bool cancelBubble() const {
    const VARIANT* v = field(u"cancelBubble");
    return v && v->vt == VT_BOOL && v->boolVal;
  }
  // returnValue false, as a handler sets it.
  bool cancelled() const {
    const VARIANT* v = field(u"returnValue");
    return v && v->vt == VT_BOOL && !v->boolVal;
  }
  // Has the same effect as a handler writing event.returnValue = false. The call method uses it
  // when a handler returns false, so both ways meet in cancelled().
  void cancel() {
    for (auto& f : fields_)
      if (f.first == u"returnValue") {
        VariantClear(&f.second);
        f.second.vt = VT_BOOL;
        f.second.boolVal = VARIANT_FALSE;
      }
  }

 private:
  static VARIANT text(const std::u16string& s) { return textVariant(s); }
  static VARIANT number(long n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  }
  static VARIANT boolean(bool b) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  }
  // Takes the count that VariantClear in the destructor gives back.
  static VARIANT object(IHTMLElement* e) {
    if (e) e->AddRef();
    return dispatchVariant(e);
  }
  void add(const char16_t* name, VARIANT v) { fields_.emplace_back(name, v); }

  std::vector<std::pair<std::u16string, VARIANT>> fields_;
};

// The script layer's names, by DISPID from kFirstScriptMember.
enum Extra : DISPID {
  kEvent,
  kSetTimeout,
  kSetInterval,
  kClearTimeout,
  kClearInterval,
  kAttachEvent,
  kDetachEvent,
  kFireEvent,
  kFocus,
  kBlur,
  kOpen,
  kWrite,
  kWriteln,
  kHandlers  // handler properties follow: kHandlers + index into kHandlerNames, then the script's globals
};

// The order carries meaning: the entries before kElementHandlerEnd, onload to onmouseleave, are
// answered for elements too, while those from onclick on are answered only for the window and the
// document. A name moved over that border changes who holds the handler.
const char16_t* const kHandlerNames[] = {
    u"onload",       u"onunload",    u"onbeforeunload", u"onerror",      u"onfocus",     u"onblur",
    u"onresize",     u"onscroll",    u"onchange",       u"onselect",     u"oncontextmenu", u"ondrag",
    u"ondragend",    u"ondragenter", u"ondragover",     u"ondragleave",  u"ondrop",      u"onmouseenter",
    u"onmouseleave", u"onclick",     u"ondblclick",     u"onkeydown",    u"onkeyup",     u"onkeypress",
    u"onmouseover",  u"onmouseout",  u"onmousemove",    u"onmousedown",  u"onmouseup",   u"onselectstart",
    u"ondragstart",  u"onhelp",      u"onsubmit",       u"onreset"};
constexpr int kHandlerCount = int(sizeof(kHandlerNames) / sizeof(kHandlerNames[0]));
// Handlers the element interfaces do not hold themselves (the script layer keeps them).
constexpr int kElementHandlerEnd = 19;

// The types listed stay at their target. In fireEvent the same answer also decides whether a
// window event is passed on to the body's handlers, as for load and unload.
bool bubbles(std::u16string_view type) {
  static const char16_t* const still[] = {u"focus", u"blur", u"load", u"unload", u"beforeunload", u"change",
                                          u"resize", u"scroll", u"mouseenter", u"mouseleave", u"error"};
  for (const char16_t* s : still)
    if (type == s) return false;
  return true;
}

bool isScriptLanguage(std::u16string_view language) {
  // No language at all counts as script. Versioned names pass through the prefix test, for example
  // "JavaScript1.2", while "vbscript" or a type such as "text/html" is refused.
  std::u16string l = lowerText(language);
  if (l.empty() || l == u"jscript" || l == u"jscript.encode") return true;
  if (l.rfind(u"javascript", 0) == 0 || l.rfind(u"livescript", 0) == 0) return true;
  return l == u"text/javascript" || l == u"text/jscript" || l == u"application/javascript";
}

class PageScriptImpl;

// The engine's site: hands out the window and hears of errors.
class Site final : public IActiveScriptSite {
 public:
  // The owner is not counted: the site is a member of it and cannot outlive it.
  explicit Site(PageScriptImpl* owner) : owner_(owner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IActiveScriptSite) return E_NOINTERFACE;
    *ppv = static_cast<IActiveScriptSite*>(this);
    AddRef();
    return S_OK;
  }
  // Lives inside its page script.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // The counts are constants because the site is no heap object. The engine's Release must not
  // delete it, and close() has to shut the engine down before the owner goes away.
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetLCID(LCID* lcid) override { return lcid ? (*lcid = LOCALE_USER_DEFAULT, S_OK) : E_POINTER; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) override;
  STDMETHODIMP GetDocVersionString(BSTR* version) override { return version ? (*version = nullptr, E_NOTIMPL) : E_POINTER; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  PageScriptImpl* owner_;
};

// A plain struct copied bitwise as the vector moves, so code has one owner, the entry in timers_.
// Whoever erases an entry clears code first.
struct Timer {
  long id;
  uint64_t due;
  long interval;  // 0: runs once
  VARIANT code;   // a function or a text
};

class PageScriptImpl final : public PageScript, public ScriptMembers {
 public:
  PageScriptImpl(IHTMLDocument2* document, Document& tree) : site_(this), document_(document), tree_(tree) {
    document_->AddRef();
    document_->get_parentWindow(&window_);
    clock_ = [] {
      using namespace std::chrono;
      // A steady clock, so a change of the system time neither delays timers nor sets them off
      // early. setClock can replace it; due times already stored are then compared with the new
      // clock.
      return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
  }
  ~PageScriptImpl() override {
    // Must come before the releases below, as the engine and the stored handlers still refer to
    // the window and the document.
    close();
    if (window_) window_->Release();
    document_->Release();
  }

  bool start() {
    if (FAILED(script::createScriptEngine(CLSID_JScript, IID_IActiveScript, reinterpret_cast<void**>(&engine_))))
      return false;
    if (FAILED(engine_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parse_)))) return false;
    // The site is set and the parser initialised before the window is added, and the engine is
    // connected last. The helper functions below are compiled after that, since compile needs a
    // running parser.
    engine_->SetScriptSite(&site_);
    parse_->InitNew();
    engine_->AddNamedItem(u"window", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    engine_->SetScriptState(SCRIPTSTATE_CONNECTED);
    // From here on the page's objects can ask find and invoke for names they lack themselves.
    // close() takes this back, so the tree keeps no pointer to a closed page script.
    setScriptMembers(tree_, this);
    // Handlers run with this bound to their element; identity compares as scripts compare.
    callWith_ = compile(u"(function (f, self, args) { return f.apply(self, args || []); })");
    same_ = compile(u"(function (a, b) { return a === b; })");
    // The global object's own names, for window.x.
    hasOwn_ = compile(u"(function (g) { return function (n) { return Object.prototype.hasOwnProperty.call(g, n); }; })(this)");
    getGlobal_ = compile(u"(function (g) { return function (n) { return g[n]; }; })(this)");
    setGlobal_ = compile(u"(function (g) { return function (n, v) { g[n] = v; }; })(this)");
    // With one helper missing the start counts as failed. create then drops the object, and its
    // destructor releases what was already made.
    return callWith_ && same_ && hasOwn_ && getGlobal_ && setGlobal_;
  }

  IUnknown* windowUnknown() { return window_; }
  void reportError(const std::u16string& text) { lastError_ = text; }

  // PageScript
  HRESULT execScript(BSTR code, BSTR language, VARIANT* result) override {
    if (result) VariantInit(result);
    // A null language, as runScript and runCode pass it, reads as an empty text and is accepted.
    if (!isScriptLanguage(textOf(language))) return E_INVALIDARG;
    // parse_ is null once close() has run, so late calls end here.
    if (!parse_) return E_UNEXPECTED;
    std::u16string text = textOf(code);
    // Without flags the text runs as statements at global level, so its var and function
    // declarations become the globals that globalId finds.
    return parse_->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, result, nullptr);
  }

  HRESULT runScripts(const SourceLoader& load) override {
    HRESULT overall = S_OK;
    // The collection is read again for each script: one that runs may add others behind it.
    for (long i = 0;; ++i) {
      IHTMLScriptElement* script = scriptAt(i);
      if (!script) break;
      HRESULT hr = runScript(script, load);
      script->Release();
      // A failing script does not stop the ones behind it; the caller gets the code of the last
      // failure.
      if (FAILED(hr)) overall = hr;
    }
    return overall;
  }

  bool fireEvent(IHTMLElement* target, const EventInit& init) override {
    // After close() there are no handlers to ask, and true lets the caller go on with the default
    // action.
    if (!engine_) return true;
    auto* event = new EventObject(init, target);
    event->AddRef();
    // A stack, because a handler may fire another event. window.event then shows the inner one
    // and, after the pop below, the outer one again.
    events_.push_back(event);
    std::u16string handler = u"on" + lowerText(init.type);
    if (!target) {
      runHandlers(window_, handler, *event);
      // The body's onload/onunload attributes are the window's.
      IHTMLElement* body = nullptr;
      if (SUCCEEDED(document_->get_body(&body)) && body) {
        // Only types that do not bubble are passed on to the body.
        if (!bubbles(init.type)) runHandlers(body, handler, *event);
        body->Release();
      }
    } else {
      IHTMLElement* at = target;
      // Balances the Release in the loop, which treats the target like the parents it gets from
      // get_parentElement.
      at->AddRef();
      bool bubble = bubbles(init.type);
      while (at) {
        runHandlers(at, handler, *event);
        IHTMLElement* parent = nullptr;
        // Asked after the handlers of this level have run: if one sets cancelBubble, parent stays
        // null, the loop ends, and the document below is left out too.
        if (bubble && !event->cancelBubble()) at->get_parentElement(&parent);
        at->Release();
        at = parent;
      }
      if (bubble && !event->cancelBubble()) runHandlers(document_, handler, *event);
    }
    // True means the default action may go ahead. It is read before the pop and the Release, which
    // may free the event.
    bool allowed = !event->cancelled();
    events_.pop_back();
    event->Release();
    return allowed;
  }

  IDispatch* event() override {
    if (events_.empty()) return nullptr;
    // The caller gets a count of its own, which invoke hands over to the script together with the
    // result.
    events_.back()->AddRef();
    return events_.back();
  }

  int runTimers() override {
    int ran = 0;
    // Only timers due now run; those they set wait for the next pass.
    uint64_t now = clock_();
    for (;;) {
      // The earliest due time goes first, and equal times run in the order they were set, as ids
      // only rise. The search starts afresh in each round because the code that ran may have added
      // or cleared timers.
      auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.id < b.id;
      });
      if (next == timers_.end() || next->due > now) break;
      long id = next->id;
      // The code is copied and the list brought up to date before anything runs. A timer function
      // may clear itself or set new ones, which makes next invalid.
      VARIANT code;
      VariantInit(&code);
      VariantCopy(&code, &next->code);
      if (next->interval > 0) {
        next->due += uint64_t(next->interval);  // keeps its beat, but never runs twice in one pass
        // Beats missed in the meantime are dropped. With due 1000, interval 100 and now 1350, the
        // step gives 1100, which is still past, so the next run is at 1450. With now 1050 it would
        // stay at 1100.
        if (next->due <= now) next->due = now + uint64_t(next->interval);
      } else {
        VariantClear(&next->code);
        timers_.erase(next);
      }
      ++ran;
      runCode(code);
      VariantClear(&code);
      (void)id;
      // A timer set with delay 0 while the clock still shows now is due in this same pass, so a
      // function that keeps setting itself again needs this limit.
      if (ran > 10000) break;  // an interval of 0 set again and again
    }
    return ran;
  }

  // The wait in milliseconds until runTimers has something to do: -1 without timers, 0 when one is
  // due or late. With due times 500 and 800 and the clock at 300 it gives 200.
  long nextTimer() override {
    if (timers_.empty()) return -1;
    uint64_t now = clock_();
    uint64_t due = timers_.front().due;
    for (const Timer& t : timers_) due = std::min(due, t.due);
    return due <= now ? 0 : long(due - now);
  }

  void setClock(std::function<uint64_t()> nowMs) override { clock_ = std::move(nowMs); }
  std::u16string lastError() override { return lastError_; }

  void close() override {
    // Makes a second call do nothing, which matters because the destructor calls close() again
    // after an explicit one.
    if (!engine_) return;
    // Taken out first, so that releasing the objects below cannot lead back into find or invoke
    // through the tree.
    setScriptMembers(tree_, nullptr);
    for (Timer& t : timers_) VariantClear(&t.code);
    timers_.clear();
    for (auto& [key, v] : handlers_) {
      VariantClear(&v);
      // Gives back the count taken on the object when its entry was made; the stored function or
      // text has a count of its own, cleared just before.
      key.first->Release();
    }
    handlers_.clear();
    for (auto& [key, list] : listeners_) {
      for (IDispatch* f : list) f->Release();
      key.first->Release();
    }
    listeners_.clear();
    for (auto& [key, c] : compiled_) c.second->Release();
    compiled_.clear();
    for (IDispatch** f : {&callWith_, &same_, &hasOwn_, &getGlobal_, &setGlobal_}) {
      if (*f) (*f)->Release();
      *f = nullptr;
    }
    // Functions and parser are released while the engine still exists; Close then ends the engine
    // and makes it let go of the site.
    if (parse_) parse_->Release();
    parse_ = nullptr;
    engine_->Close();
    engine_->Release();
    engine_ = nullptr;
    forgetObjectState(tree_);  // the objects the heap held are gone now
  }

  // ScriptMembers
  DISPID find(IUnknown* object, std::u16string_view name) override {
    // Compared by identity, as the caller may hold another interface of the same object than
    // window_ or document_.
    bool window = identity(object) == identity(window_);
    bool document = !window && identity(object) == identity(document_);
    auto id = [](int n) { return kFirstScriptMember + DISPID(n); };
    if (window && name == u"event") return id(kEvent);
    if (window && name == u"setTimeout") return id(kSetTimeout);
    if (window && name == u"setInterval") return id(kSetInterval);
    if (window && name == u"clearTimeout") return id(kClearTimeout);
    if (window && name == u"clearInterval") return id(kClearInterval);
    if (name == u"attachEvent") return id(kAttachEvent);
    if (name == u"detachEvent") return id(kDetachEvent);
    if (!window && !document && name == u"fireEvent") return id(kFireEvent);
    if (!window && !document && name == u"focus") return id(kFocus);
    if (!window && !document && name == u"blur") return id(kBlur);
    if (window && name == u"open") return id(kOpen);
    if (document && name == u"write") return id(kWrite);
    if (document && name == u"writeln") return id(kWriteln);
    // Elements get just the first part of the handler table; for the rest the answer is unknown,
    // and the element's own interface is expected to hold them.
    int end = window || document ? kHandlerCount : kElementHandlerEnd;
    for (int i = 0; i < end; ++i)
      if (name == kHandlerNames[i]) return id(kHandlers + i);
    // Comes last, so a script variable named like one of the members above does not hide it.
    if (window) return globalId(name);
    return DISPID_UNKNOWN;
  }

  // window.x for a global x of the script (var and function declarations), unless the window answers the
  // name itself; asked while the window is asked for its own members, nothing.
  DISPID globalId(std::u16string_view name) {
    if (askingWindow_ || !hasOwn_) return DISPID_UNKNOWN;
    std::u16string n(name);
    // domMemberId can come back to find for the same name. The flag makes that inner question
    // answer "unknown" and so prevents endless recursion.
    askingWindow_ = true;
    DISPID own = domMemberId(window_, n.c_str());
    askingWindow_ = false;
    if (own != DISPID_UNKNOWN) return DISPID_UNKNOWN;
    CComVariant found;
    if (FAILED(callValue(hasOwn_, {textVariant(n)}, &found)) || found.vt != VT_BOOL || !found.boolVal)
      return DISPID_UNKNOWN;
    auto at = std::find(globalNames_.begin(), globalNames_.end(), n);
    // Names are only added, not removed, so a DISPID that a caller has remembered keeps meaning
    // the same global. The third name, index 2, gets kFirstScriptMember + kHandlers +
    // kHandlerCount + 2, and invoke gets the index back by subtraction.
    if (at == globalNames_.end()) {
      // The range for script members is limited; once it is full, further globals are reported as
      // unknown.
      if (kFirstScriptMember + kHandlers + kHandlerCount + DISPID(globalNames_.size()) > kLastScriptMember)
        return DISPID_UNKNOWN;
      at = globalNames_.insert(globalNames_.end(), n);
    }
    return kFirstScriptMember + kHandlers + kHandlerCount + DISPID(at - globalNames_.begin());
  }

  HRESULT invokeGlobal(size_t index, WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (index >= globalNames_.size()) return DISP_E_MEMBERNOTFOUND;
    VARIANT name = textVariant(globalNames_[index]);
    UINT argc = params ? params->cArgs : 0;
    HRESULT hr;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      hr = argc ? callValue(setGlobal_, {name, params->rgvarg[0]}, nullptr) : DISP_E_PARAMNOTOPTIONAL;
    } else {
      CComVariant value;
      hr = callValue(getGlobal_, {name}, &value);
      // A method call on a global fetches the value first and then calls it. When the value is no
      // object, the call falls through and returns the value itself, as a property read does.
      if (SUCCEEDED(hr) && (flags & DISPATCH_METHOD) && value.vt == VT_DISPATCH && value.pdispVal) {
        std::vector<VARIANT> args(argc);
        // Turned into script order here, because callValue reverses the list again.
        for (UINT i = 0; i < argc; ++i) args[i] = params->rgvarg[argc - 1 - i];
        hr = callValue(value.pdispVal, args, result);
      } else if (SUCCEEDED(hr) && result) {
        hr = VariantCopy(result, &value);
      }
    }
    VariantClear(&name);
    return hr;
  }

  HRESULT invoke(IUnknown* object, DISPID dispid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*) override {
    int which = int(dispid - kFirstScriptMember);
    UINT argc = params ? params->cArgs : 0;
    auto arg = [&](UINT i) -> const VARIANT* { return i < argc ? &params->rgvarg[argc - 1 - i] : nullptr; };
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    // The ranges are tested from the top down, globals, handlers, then the single members, so each
    // test needs only a lower bound.
    if (which >= kHandlers + kHandlerCount) return invokeGlobal(size_t(which - kHandlers - kHandlerCount), flags, params, result);
    if (which >= kHandlers) {
      auto key = std::make_pair(identity(object), std::u16string(kHandlerNames[which - kHandlers]));
      if (put) {
        if (!argc) return DISP_E_PARAMNOTOPTIONAL;
        auto it = handlers_.find(key);
        if (it == handlers_.end()) {
          // The map keeps the object alive as long as its handler is stored. Otherwise the address
          // could be reused and a new object would inherit the handler.
          key.first->AddRef();
          VARIANT empty;
          VariantInit(&empty);
          it = handlers_.emplace(key, empty).first;
        }
        // A handler set to null keeps its entry. The read below then finds that null and no longer
        // looks at the on… attribute, so script can switch off a handler written in the markup.
        VariantClear(&it->second);
        return VariantCopyInd(&it->second, &params->rgvarg[0]);
      }
      if (!result) return S_OK;
      auto it = handlers_.find(key);
      if (it != handlers_.end()) return VariantCopy(result, &it->second);
      // Not set by script: the element's on… attribute, if any.
      result->vt = VT_NULL;
      if (auto* e = query<IHTMLElement>(object, IID_IHTMLElement)) {
        BSTR n = SysAllocString(kHandlerNames[which - kHandlers]);
        // The attribute comes back as text, not as a function; runHandlers compiles it when the
        // event arrives. Window and document have no IHTMLElement and stay at null.
        e->getAttribute(n, 0, result);
        SysFreeString(n);
        e->Release();
      }
      return S_OK;
    }
    if (which == kEvent) {
      if (put) return DISP_E_MEMBERNOTFOUND;
      // The count that event() took goes to the result. Without a running event the script gets
      // null.
      if (result) *result = dispatchVariant(event());
      return S_OK;
    }
    if (!(flags & DISPATCH_METHOD)) {
      // A method read as a property: the caller calls it.
      return DISP_E_BADPARAMCOUNT;
    }
    switch (which) {
      case kSetTimeout:
      case kSetInterval: {
        const VARIANT* code = arg(0);
        if (!code) return DISP_E_PARAMNOTOPTIONAL;
        VARIANT ms;
        VariantInit(&ms);
        long delay = 0;
        // A delay that is missing, negative or not a number becomes 0.
        if (const VARIANT* m = arg(1); m && SUCCEEDED(VariantChangeType(&ms, m, 0, VT_I4))) delay = std::max(0L, long(ms.lVal));
        // An interval is at least 1, because 0 marks a timer that runs once. setInterval(f, 0) is
        // thus due at once and then every millisecond, as far as runTimers is called. Ids start at
        // 1, so a script can test the returned id as true.
        Timer t{nextTimerId_++, clock_() + uint64_t(delay), which == kSetInterval ? std::max(1L, delay) : 0L, {}};
        VariantInit(&t.code);
        VariantCopyInd(&t.code, code);
        timers_.push_back(t);
        if (result) result->vt = VT_I4, result->lVal = t.id;
        return S_OK;
      }
      case kClearTimeout:
      case kClearInterval: {
        VARIANT idv;
        VariantInit(&idv);
        const VARIANT* a = arg(0);
        // Both names search the same list, so clearTimeout also ends an interval and the other way
        // round. An unknown id is ignored.
        if (a && SUCCEEDED(VariantChangeType(&idv, a, 0, VT_I4)))
          for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->id == idv.lVal) {
              VariantClear(&it->code);
              timers_.erase(it);
              break;
            }
        return S_OK;
      }
      case kAttachEvent:
      case kDetachEvent: {
        BSTR n = arg(0) && arg(0)->vt == VT_BSTR ? arg(0)->bstrVal : nullptr;
        const VARIANT* f = arg(1);
        if (!n || !f || f->vt != VT_DISPATCH || !f->pdispVal) return E_INVALIDARG;
        // The key holds the full name in lower case with its "on", as runHandlers looks it up:
        // attachEvent("onClick", f) is stored under "onclick".
        auto key = std::make_pair(identity(object), lowerText(textOf(n)));
        if (which == kAttachEvent) {
          auto it = listeners_.find(key);
          if (it == listeners_.end()) {
            key.first->AddRef();
            it = listeners_.emplace(key, std::vector<IDispatch*>()).first;
          }
          f->pdispVal->AddRef();
          // Attaching the same function twice makes it run twice, and each detachEvent takes away
          // one of the entries, the earliest.
          it->second.push_back(f->pdispVal);
          if (result) result->vt = VT_BOOL, result->boolVal = VARIANT_TRUE;
          return S_OK;
        }
        auto it = listeners_.find(key);
        if (it != listeners_.end())
          for (auto l = it->second.begin(); l != it->second.end(); ++l)
            if (same(*l, f->pdispVal)) {
              (*l)->Release();
              it->second.erase(l);
              break;
            }
        return S_OK;
      }
      case kFireEvent: {
        BSTR n = arg(0) && arg(0)->vt == VT_BSTR ? arg(0)->bstrVal : nullptr;
        if (!n) return E_INVALIDARG;
        std::u16string type = lowerText(textOf(n));
        // Scripts give the name with "on" while EventInit wants it without: "onclick" becomes
        // "click", and fireEvent puts the prefix back for the handler name.
        if (type.rfind(u"on", 0) == 0) type = type.substr(2);
        EventInit init;
        init.type = type;
        if (const VARIANT* from = arg(1); from && from->vt == VT_DISPATCH && from->pdispVal) copyFields(from->pdispVal, init);
        auto* element = query<IHTMLElement>(object, IID_IHTMLElement);
        bool allowed = fireEvent(element, init);
        if (element) element->Release();
        if (result) result->vt = VT_BOOL, result->boolVal = allowed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
      case kFocus:
      case kBlur: {
        // Focus moves in the view; here the element hears of it.
        auto* element = query<IHTMLElement>(object, IID_IHTMLElement);
        Element* target = element && nodeOf(element) ? nodeOf(element)->asElement() : nullptr;
        if (Document* owner = target ? target->document() : nullptr) {
          // The active element changes before the view and the handlers hear of it, so a focus
          // handler already sees the new one. A blur of an element that is not active leaves the
          // active one alone.
          if (which == kFocus) owner->setActiveElement(target);
          else if (owner->activeElement() == target) owner->setActiveElement(nullptr);
        }
        if (LayoutProvider* view = target ? layoutProvider(*target->document()) : nullptr)
          view->focusChanged(*target, which == kFocus);
        if (element) fireEvent(element, EventInit{which == kFocus ? u"focus" : u"blur"});
        if (element) element->Release();
        return S_OK;
      }
      case kOpen: {
        WindowHost* host = windowHostOf(document_);
        CComBSTR url = argText(arg(0)), name = argText(arg(1)), features = argText(arg(2));
        IHTMLWindow2* opened = host ? host->openWindow(url, name, features) : nullptr;
        // openWindow's count passes to the result; when the caller wants no result, it is released
        // here instead.
        if (result) *result = dispatchVariant(opened);
        else if (opened) opened->Release();
        return S_OK;
      }
      case kWrite:
      case kWriteln: {
        // Only while the page is parsed: the markup goes in place, behind the script that writes it.
        if (!writing_) return E_NOTIMPL;
        // The arguments are joined without a separator. Nothing is parsed yet: runScript inserts
        // the whole buffer after the script ends, so markup split over several calls, such as "<b"
        // and ">", still holds together.
        for (UINT i = 0; i < argc; ++i) writeBuffer_ += textOf(argText(arg(i)));
        if (which == kWriteln) writeBuffer_ += u"\r\n";
        return S_OK;
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  IDispatch* compile(const std::u16string& expression) {
    VARIANT v;
    VariantInit(&v);
    if (!parse_ || FAILED(parse_->ParseScriptText(expression.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                                  SCRIPTTEXT_ISEXPRESSION, &v, nullptr)))
      return nullptr;
    // An expression that yields no object is of no use to the callers and counts as a failure.
    if (v.vt != VT_DISPATCH) {
      VariantClear(&v);
      return nullptr;
    }
    // The variant's count passes to the caller, so v is deliberately not cleared.
    return v.pdispVal;
  }

  IHTMLScriptElement* scriptAt(long i) {
    IHTMLElementCollection* scripts = nullptr;
    if (!engine_ || FAILED(document_->get_scripts(&scripts)) || !scripts) return nullptr;
    // The second argument of item stays VT_EMPTY, so the script is picked by its position alone.
    VARIANT index, none;
    VariantInit(&index);
    VariantInit(&none);
    index.vt = VT_I4;
    index.lVal = i;
    IDispatch* item = nullptr;
    scripts->item(index, none, &item);
    scripts->Release();
    if (!item) return nullptr;
    auto* script = query<IHTMLScriptElement>(item, IID_IHTMLScriptElement);
    // The script pointer has a count of its own, so the collection item can go. Null means the
    // position is past the end, which ends the loop in runScripts.
    item->Release();
    return script;
  }

  HRESULT runScript(IHTMLScriptElement* script, const SourceLoader& load) {
    CComBSTR src, type, text, language;
    script->get_src(&src);
    script->get_type(&type);
    script->get_text(&text);
    auto* element = query<IHTMLElement>(script, IID_IHTMLElement);
    if (!element) return E_UNEXPECTED;
    element->get_language(&language);
    CComBSTR forName = attributeText(element, u"for"), eventName = attributeText(element, u"event");
    HRESULT hr = S_OK;
    std::u16string code = textOf(text);
    // The LANGUAGE attribute wins over TYPE when it is present. Another language leaves the code
    // empty, so the element is skipped without an error.
    if (!isScriptLanguage(language ? textOf(language) : textOf(type))) {
      code.clear();
    } else if (src.Length()) {
      // With SRC the text inside the element is dropped even when loading fails; there is no way
      // back to it.
      code.clear();
      if (!load || !load(textOf(src), &code)) code.clear();
    }
    if (code.empty()) {
      // nothing to run
    } else if (forName.Length() && eventName.Length()) {
      hr = bindScriptFor(textOf(forName), textOf(eventName), code);
    } else {
      writing_ = true;
      writeBuffer_.clear();
      CComBSTR run(int(code.size()), code.data());
      hr = execScript(run, nullptr, nullptr);
      writing_ = false;
      if (!writeBuffer_.empty()) {
        CComBSTR written(int(writeBuffer_.size()), writeBuffer_.data());
        // Placed right behind the script, so a SCRIPT element in the written markup gets the next
        // position and runScripts comes to it before the scripts further down.
        element->insertAdjacentHTML(CComBSTR(u"afterEnd"), written);
      }
      writeBuffer_.clear();
    }
    element->Release();
    return hr;
  }

  static CComBSTR attributeText(IHTMLElement* element, const char16_t* name) {
    CComVariant v;
    element->getAttribute(CComBSTR(name), 0, &v);
    return argText(&v);
  }

  // SCRIPT FOR=target EVENT=name: the text becomes the handler of that event on the element of that id or
  // name (or the window, or the document).
  HRESULT bindScriptFor(const std::u16string& target, const std::u16string& eventName, const std::u16string& code) {
    // Cuts a parameter list off the name: "Click (e)" becomes "click ", then loses its blank and
    // gets the prefix, giving "onclick".
    std::u16string handler = lowerText(eventName.substr(0, eventName.find(u'(')));
    while (!handler.empty() && handler.back() == u' ') handler.pop_back();
    if (handler.rfind(u"on", 0) != 0) handler = u"on" + handler;
    IDispatch* object = nullptr;
    std::u16string lower = lowerText(target);
    if (lower == u"window") {
      window_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    } else if (lower == u"document") {
      document_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    } else {
      CComPtr<IHTMLElement> element;
      if (auto* d3 = query<IHTMLDocument3>(document_, IID_IHTMLDocument3)) {
        d3->getElementById(CComBSTR(target.c_str()), &element);
        d3->Release();
      }
      if (element) element->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    }
    if (!object) return S_OK;  // no such element: the handler has nothing to hang on
    // The line break before the closing brace keeps a // comment on the last line of the code from
    // swallowing it. The brackets around it make the function an expression, as compile requires.
    IDispatch* function = compile(u"(function () {\n" + code + u"\n})");
    // The engine has already told the site about a syntax error, so the result says that it was
    // reported.
    HRESULT hr = function ? S_OK : SCRIPT_E_REPORTED;
    if (function) {
      LPOLESTR names[1] = {const_cast<LPOLESTR>(handler.c_str())};
      DISPID id;
      hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
      if (SUCCEEDED(hr)) {
        VARIANT value = dispatchVariant(function);
        // Automation requires the new value of a property put to be named DISPID_PROPERTYPUT.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        UINT argErr = 0;
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, &argErr);
      }
      // Drops only this method's count, so the handler lives on through the count of the object
      // that stored it.
      function->Release();
    }
    object->Release();
    return hr;
  }

  bool same(IDispatch* a, IDispatch* b) {
    // Equal pointers settle it without the engine. Different pointers may still stand for one
    // script function, so the engine's own === decides.
    if (a == b) return true;
    VARIANT r;
    VariantInit(&r);
    std::vector<VARIANT> args{dispatchVariant(a), dispatchVariant(b)};
    bool equal = SUCCEEDED(callValue(same_, args, &r)) && r.vt == VT_BOOL && r.boolVal;
    VariantClear(&r);
    return equal;
  }

  // The fields of an event object given to fireEvent.
  static void copyFields(IDispatch* from, EventInit& init) {
    auto read = [&](const char16_t* name, long& out) {
      LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
      DISPID id;
      // A field the object does not have leaves the value from EventInit as it was, and so does
      // one that cannot be converted to a number.
      if (FAILED(from->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      VARIANT v, n;
      VariantInit(&v);
      VariantInit(&n);
      UINT err = 0;
      if (SUCCEEDED(from->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, &err)) &&
          SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4)))
        out = n.lVal;
      VariantClear(&v);
    };
    read(u"keyCode", init.keyCode);
    read(u"button", init.button);
    read(u"clientX", init.clientX);
    read(u"clientY", init.clientY);
    read(u"screenX", init.screenX);
    read(u"screenY", init.screenY);
  }

  // The handler of name on object (a function, or the text of an on… attribute compiled once), then the
  // functions attached to it; each runs with window.event set.
  void runHandlers(IUnknown* object, const std::u16string& name, EventObject& event) {
    auto* d = query<IDispatch>(object, IID_IDispatch);
    if (!d) return;
    VARIANT handler;
    VariantInit(&handler);
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id;
    // Asked through the object's IDispatch and not in handlers_, so handlers kept by the element's
    // own interface and those kept by this layer are found the same way.
    if (SUCCEEDED(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      UINT err = 0;
      d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &handler, nullptr, &err);
    }
    IDispatch* function = nullptr;
    if (handler.vt == VT_DISPATCH && handler.pdispVal) {
      function = handler.pdispVal;
      // A count for the time of the call: the handler may replace itself, which would otherwise
      // free the function while it runs.
      function->AddRef();
    } else if (handler.vt == VT_BSTR && SysStringLen(handler.bstrVal)) {
      function = compiled(textOf(handler.bstrVal));
    }
    VariantClear(&handler);
    if (function) {
      call(function, d, event);
      function->Release();
    }
    // Looked up after the handler has run, so a function that the handler attaches to this object
    // for this event is already called now.
    auto it = listeners_.find(std::make_pair(identity(object), name));
    if (it != listeners_.end()) {
      std::vector<IDispatch*> list = it->second;  // a listener may detach itself
      // Counted with the copy, as detaching releases the list's own count. A function detached by
      // an earlier one still runs this time, and one attached by a listener waits for the next
      // event.
      for (IDispatch* f : list) f->AddRef();
      for (IDispatch* f : list) {
        // Attached functions get the window as this, unlike the on… handler above, which gets the
        // object itself.
        call(f, window_, event);
        f->Release();
      }
    }
    d->Release();
  }

  // An on… attribute's text as a function, kept while the text stays the same.
  IDispatch* compiled(const std::u16string& text) {
    // Keyed by the text alone, so elements with the same attribute text share one function; this
    // is bound at each call through callWith_.
    auto it = compiled_.find(text);
    if (it == compiled_.end()) {
      IDispatch* f = compile(u"(function () {\n" + text + u"\n})");
      // A text that does not compile is not remembered and is tried again at the next event.
      if (!f) return nullptr;
      it = compiled_.emplace(text, std::make_pair(text, f)).first;
    }
    // One count for the caller; the map's own stays until close().
    it->second.second->AddRef();
    return it->second.second;
  }

  void call(IDispatch* function, IUnknown* self, EventObject& event) {
    auto* selfDispatch = query<IDispatch>(self, IID_IDispatch);
    VARIANT r;
    VariantInit(&r);
    // Both variants are borrowed and not cleared: the function belongs to the caller, and
    // selfDispatch is released at the end.
    std::vector<VARIANT> args{dispatchVariant(function), dispatchVariant(selfDispatch)};
    callValue(callWith_, args, &r, &lastError_);
    // Only a boolean false cancels; a handler that returns nothing leaves returnValue as it is.
    if (r.vt == VT_BOOL && !r.boolVal) event.cancel();
    VariantClear(&r);
    if (selfDispatch) selfDispatch->Release();
  }

  void runCode(const VARIANT& code) {
    if (code.vt == VT_DISPATCH && code.pdispVal) {
      VARIANT r;
      VariantInit(&r);
      callValue(code.pdispVal, {}, &r, &lastError_);
      VariantClear(&r);
      return;
    }
    VARIANT text;
    VariantInit(&text);
    // Code that is no object is run as global text, as in setTimeout("go()", 100).
    if (SUCCEEDED(VariantChangeType(&text, &code, 0, VT_BSTR))) execScript(text.bstrVal, nullptr, nullptr);
    VariantClear(&text);
  }

  friend class Site;
  Site site_;
  IHTMLDocument2* document_;
  IHTMLWindow2* window_ = nullptr;
  Document& tree_;
  IActiveScript* engine_ = nullptr;
  IActiveScriptParse* parse_ = nullptr;
  IDispatch* callWith_ = nullptr;
  IDispatch* same_ = nullptr;
  IDispatch* hasOwn_ = nullptr;
  IDispatch* getGlobal_ = nullptr;
  IDispatch* setGlobal_ = nullptr;
  bool askingWindow_ = false;
  std::vector<std::u16string> globalNames_;  // window.x names by DISPID
  bool writing_ = false;                     // a SCRIPT element of the page runs while it is parsed
  std::u16string writeBuffer_;
  std::vector<EventObject*> events_;
  std::vector<Timer> timers_;
  long nextTimerId_ = 1;
  std::function<uint64_t()> clock_;
  // Holds the latest error, from OnScriptError or from a failed call. Success does not clear it,
  // so it can stem from a much earlier script.
  std::u16string lastError_;
  // The keys hold a count on the object, taken when the entry is made and given back in close().
  // An entry in listeners_ stays even when its list has become empty.
  std::map<std::pair<IUnknown*, std::u16string>, VARIANT> handlers_;
  std::map<std::pair<IUnknown*, std::u16string>, std::vector<IDispatch*>> listeners_;
  std::map<std::u16string, std::pair<std::u16string, IDispatch*>> compiled_;
};

STDMETHODIMP Site::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) {
  if (typeInfo) *typeInfo = nullptr;
  if (item) *item = nullptr;
  // Only the one name that start() added is known.
  if (!name || std::u16string_view(name, com::olestrLen(name)) != u"window") return TYPE_E_ELEMENTNOTFOUND;
  if (!(mask & SCRIPTINFO_IUNKNOWN)) return S_OK;
  if (!item) return E_POINTER;
  IUnknown* w = owner_->windowUnknown();
  if (!w) return TYPE_E_ELEMENTNOTFOUND;
  // The engine receives a count of its own and releases it by itself.
  w->AddRef();
  *item = w;
  return S_OK;
}

STDMETHODIMP Site::OnScriptError(IActiveScriptError* error) {
  EXCEPINFO info{};
  DWORD context = 0;
  ULONG line = 0;
  LONG position = 0;
  error->GetExceptionInfo(&info);
  error->GetSourcePosition(&context, &line, &position);
  std::u16string text = u"line " + com::toUtf16(std::to_string(line + 1)) + u": " + textOf(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  owner_->reportError(text);
  return S_OK;
}

}  // namespace

std::unique_ptr<PageScript> PageScript::create(IHTMLDocument2* document) {
  // The document must be one of this library's own, with a tree behind it; for others the result
  // is null.
  Document* tree = documentOf(document);
  if (!tree) return nullptr;
  auto script = std::make_unique<PageScriptImpl>(document, *tree);
  // A start that failed halfway is cleaned up by the destructor, since close() copes with members
  // that are still null.
  if (!script->start()) return nullptr;
  return script;
}

}  // namespace tomelo::html
