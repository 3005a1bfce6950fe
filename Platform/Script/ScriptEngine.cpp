// The script engine: states, named items, texts compiled at parse time and run in order, errors to the site.
#include "Platform/Script/ScriptEngine.h"

#include <duktape.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Script/DispatchBridge.h"
#include "Platform/Script/ExecutionBudget.h"

namespace tomelo::script {

namespace {

// Runs scripts on a Duktape heap behind the Active Scripting interfaces. A text is compiled as
// soon as it is parsed, and its function waits in the heap's stash under the text's index until it
// runs, at once or when the engine is started. Before a run, the named items are fetched from the
// site and the text's free names are looked up on the global items. A failure is read into plain
// data and offered to the site as an error object. InitNew and SetScriptSite may come in either
// order, but both must precede SetScriptState; closing is final.
const char kEngine[] = DUK_HIDDEN_SYMBOL("engine");
// Compiled functions by text index. Being in the stash keeps a function from garbage collection
// until runText takes it out.
const char kTexts[] = DUK_HIDDEN_SYMBOL("texts");
const char kMembers[] = DUK_HIDDEN_SYMBOL("members");

// JScript's codes for errors of the language itself.
constexpr HRESULT kSyntaxError = HRESULT(0x800A03EA);
constexpr HRESULT kUndefinedError = HRESULT(0x800A1391);
constexpr HRESULT kTypeError = HRESULT(0x800A01B6);
constexpr HRESULT kRangeError = HRESULT(0x800A01C1);
// The fallback in report: a thrown value with neither a number nor one of the mapped names, such
// as a thrown string, ends up here.
constexpr HRESULT kUncaught = HRESULT(0x800A139E);

// Passes the length explicitly, so characters after an embedded NUL are kept. Gives null when the
// allocation fails.
BSTR makeBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

// SysFreeString accepts null, so a partly filled structure is fine. Clearing it afterwards keeps a
// second call from freeing the strings again.
void freeExcepInfo(EXCEPINFO& e) {
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
  memset(&e, 0, sizeof e);
}

// The error as the site sees it. It holds its own copies of the line text and position, so a site
// may keep it after the engine has closed. It starts with one reference, which belongs to whoever
// created it.
class ScriptError final : public IActiveScriptError {
 public:
  // Takes over the three strings of info: the caller must not free them, because the destructor
  // does.
  ScriptError(const EXCEPINFO& info, DWORD cookie, ULONG line, std::u16string lineText)
      : info_(info), cookie_(cookie), line_(line), lineText_(std::move(lineText)) {}
  ~ScriptError() { freeExcepInfo(info_); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IActiveScriptError) {
      *ppv = static_cast<IActiveScriptError*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP GetExceptionInfo(EXCEPINFO* out) override {
    if (!out) return E_POINTER;
    *out = info_;
    // The structure copy above left out pointing at this object's strings. Each must be replaced
    // by a copy, or the caller and the destructor would both free the same string.
    out->bstrSource = info_.bstrSource ? SysAllocString(info_.bstrSource) : nullptr;
    out->bstrDescription = info_.bstrDescription ? SysAllocString(info_.bstrDescription) : nullptr;
    out->bstrHelpFile = info_.bstrHelpFile ? SysAllocString(info_.bstrHelpFile) : nullptr;
    return S_OK;
  }
  STDMETHODIMP GetSourcePosition(DWORD* cookie, ULONG* line, LONG* position) override {
    if (cookie) *cookie = cookie_;
    // Already the host's line number: report has added the text's start line. The position within
    // the line is not tracked and is given as 0.
    if (line) *line = line_;
    if (position) *position = 0;
    return S_OK;
  }
  STDMETHODIMP GetSourceLineText(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = makeBstr(lineText_);
    return *text ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::atomic<ULONG> refs_{1};
  EXCEPINFO info_;
  DWORD cookie_;
  ULONG line_;
  std::u16string lineText_;
};

// What a failed compile or run left of its error, read in a protected call.
struct ErrorFacts {
  // Fixed arrays instead of strings: a script error raised while a property is being read can
  // leave readError without running destructors, so nothing there may own memory. Longer texts are
  // cut to fit.
  char name[32];
  char message[1024];
  int line;  // from 1; 0 when not known
  char file[32];
  bool isError;
  bool hasNumber;
  int number;
};

// Called through duk_safe_call, because reading a property can run a getter that throws. The
// fields filled before such a throw keep their values, and the caller's zeroed structure covers
// the rest. For throw "x" the name is empty and the message is "x".
duk_ret_t readError(duk_context* ctx, void* udata) {
  auto* f = static_cast<ErrorFacts*>(udata);
  // [error]
  f->isError = duk_is_error(ctx, -1);
  if (f->isError) {
    duk_get_prop_string(ctx, -1, "name");
    snprintf(f->name, sizeof f->name, "%s", duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "Error");
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "message");
    snprintf(f->message, sizeof f->message, "%s", duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "");
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "lineNumber");
    f->line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "fileName");
    if (duk_is_string(ctx, -1)) snprintf(f->file, sizeof f->file, "%s", duk_get_string(ctx, -1));
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, "number");
    // A script can set number itself, and errors from the bridge carry their HRESULT there. report
    // prefers it to the code derived from the name.
    f->hasNumber = duk_is_number(ctx, -1);
    if (f->hasNumber) f->number = duk_get_int(ctx, -1);
    duk_pop(ctx);
  } else {
    snprintf(f->name, sizeof f->name, "%s", "");
    // The safe variant also copes with a value whose own toString throws: the text then describes
    // that second error.
    snprintf(f->message, sizeof f->message, "%s", duk_safe_to_string(ctx, -1));
  }
  return 0;
}

// Identifiers a text may look up as globals: every name outside strings, comments and regular expressions
// that does not follow a dot, less the names it declares with var or function (its own globals, which come
// before the members of global items). The members of global items are resolved for these before the
// text runs.
std::set<std::u16string> globalNamesOf(const std::u16string& s) {
  static const std::set<std::u16string> keywords = {
      u"break", u"case",   u"catch",  u"continue", u"debugger", u"default", u"delete", u"do",
      u"else",  u"finally", u"for",   u"function", u"if",       u"in",      u"instanceof", u"new",
      u"return", u"switch", u"this",  u"throw",    u"try",      u"typeof",  u"var",    u"void",
      u"while", u"with",    u"true",  u"false",    u"null"};
  std::set<std::u16string> names, declared;
  bool declaring = false;  // after "var", "function" or a comma of a var statement: the next name is the text's own
  int depth = 0, varDepth = -1;  // bracket depth, and that of the var statement being read
  // Every unit from 0x80 up counts as a letter, surrogates included. A name collected needlessly
  // costs only a lookup that finds nothing.
  auto isStart = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' || c >= 0x80; };
  auto isPart = [&](char16_t c) { return isStart(c) || (c >= u'0' && c <= u'9'); };
  // Starts as an opening bracket, so a text beginning with "/" is read as starting with a regular
  // expression.
  char16_t prev = u'(';  // the last significant character: decides whether "/" starts a regular expression
  bool prevWord = false;
  for (size_t i = 0; i < s.size();) {
    char16_t c = s[i];
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      ++i;
      continue;
    }
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'/') {
      while (i < s.size() && s[i] != u'\n') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
      size_t end = s.find(u"*/", i + 2);
      i = end == std::u16string::npos ? s.size() : end + 2;
      continue;
    }
    // A "/" is a division after an operand: in a / b prevWord is set, in (a) / b prev is ")". In x
    // = /b/ neither holds, so a regular expression starts and its contents give no names.
    if (c == u'\'' || c == u'"' || (c == u'/' && !prevWord && std::u16string_view(u")]").find(prev) == std::u16string_view::npos)) {
      // Inside a class a "/" does not end the expression: /[/]x/ ends at its third slash.
      bool inClass = false;
      for (++i; i < s.size(); ++i) {
        if (s[i] == u'\\') {
          // Steps over the escaped unit too, so an escaped quote or slash does not end the
          // literal.
          ++i;
        } else if (c == u'/' && s[i] == u'[') {
          inClass = true;
        } else if (c == u'/' && s[i] == u']') {
          inClass = false;
        } else if (s[i] == c && !inClass) {
          ++i;
          break;
        } else if (s[i] == u'\n') {
          // An unclosed literal ends with its line, so the lines after it are still searched for
          // names.
          break;
        }
      }
      // A literal counts as an operand, which makes the "/" in "a" / b a division.
      prev = u'a';
      prevWord = true;
      continue;
    }
    // Takes letters and dots along with the digits, so 0x1F or 1e5 does not yield a name such as
    // x1F or e5.
    if (c >= u'0' && c <= u'9') {
      while (i < s.size() && (isPart(s[i]) || s[i] == u'.')) ++i;
      prev = u'0';
      prevWord = true;
      continue;
    }
    if (isStart(c)) {
      size_t start = i;
      while (i < s.size() && isPart(s[i])) ++i;
      std::u16string word = s.substr(start, i - start);
      // For var a = b.c, d = e; the word a is declared, b is collected, c is skipped after its
      // dot, the comma makes d declared, and e is collected. The result is b and e.
      if (prev != u'.' && !keywords.count(word)) (declaring ? declared : names).insert(word);
      declaring = word == u"var" || word == u"function";
      if (word == u"var") varDepth = depth;
      // After a keyword such as "return" a "/" starts a regular expression.
      prevWord = !keywords.count(word) || word == u"this" || word == u"true" || word == u"false" || word == u"null";
      prev = u'a';
      continue;
    }
    if (c == u'(' || c == u'[' || c == u'{') ++depth;
    if (c == u')' || c == u']' || c == u'}') --depth;
    if (c == u';' || depth < varDepth) varDepth = -1;
    // Only a comma at the depth of the var itself introduces another declaration. In var a = f(b,
    // c), d the comma inside the call is at depth 1, not 0, so c is looked up, while d is
    // declared.
    declaring = c == u',' && depth == varDepth;
    prev = c;
    prevWord = false;
    ++i;
  }
  // Done at the end because a declaration may follow the first use: in x = 1; var x; the name is
  // collected before it is declared.
  for (const std::u16string& d : declared) names.erase(d);
  return names;
}

// One engine owns one heap. ctx_ is null before InitNew and after closing, which is how the
// methods tell whether there is a heap to work with. The heap holds raw pointers to the engine and
// to budget_, so neither may go away before the heap is destroyed.
class ScriptEngine final : public IActiveScript, public IActiveScriptParse {
 public:
  ScriptEngine() = default;
  ~ScriptEngine() { closeAll(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so the cast must name one of them. Answering IUnknown
    // through IActiveScript each time keeps the object's COM identity a single pointer.
    if (riid == IID_IUnknown || riid == IID_IActiveScript) *ppv = static_cast<IActiveScript*>(this);
    else if (riid == IID_IActiveScriptParse) *ppv = static_cast<IActiveScriptParse*>(this);
    else *ppv = nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }

  // IActiveScript
  STDMETHODIMP SetScriptSite(IActiveScriptSite* site) override {
    if (!site) return E_POINTER;
    if (state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
    if (site_) return E_UNEXPECTED;
    site->AddRef();
    site_ = site;
    // If the heap does not exist yet, InitNew announces the state instead.
    if (ctx_) changeState(SCRIPTSTATE_INITIALIZED);
    return S_OK;
  }
  STDMETHODIMP GetScriptSite(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return site_ ? site_->QueryInterface(riid, ppv) : S_FALSE;
  }
  STDMETHODIMP SetScriptState(SCRIPTSTATE state) override;
  STDMETHODIMP GetScriptState(SCRIPTSTATE* state) override {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  STDMETHODIMP Close() override {
    if (depth_) return E_UNEXPECTED;  // not from inside one of its own scripts
    closeAll();
    return S_OK;
  }
  STDMETHODIMP AddNamedItem(LPCOLESTR name, DWORD flags) override {
    if (!name) return E_POINTER;
    if (!ctx_ || state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
    std::u16string n(name, com::olestrLen(name));
    for (const Item& item : items_)
      if (item.name == n) return E_INVALIDARG;
    // The object is not fetched here. resolveItems asks the site for it before the next run, so an
    // item can also be added after the engine has started.
    items_.push_back({n, flags, nullptr, false});
    return S_OK;
  }
  STDMETHODIMP AddTypeLib(REFGUID, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptDispatch(LPCOLESTR itemName, IDispatch** dispatch) override {
    if (!dispatch) return E_POINTER;
    *dispatch = nullptr;
    if (!ctx_) return E_UNEXPECTED;
    if (itemName && *itemName) return E_INVALIDARG;  // items have no namespaces of their own
    IDispatchEx* global = nullptr;
    duk_push_global_object(ctx_);
    // The reference that wrapValue gives passes to the caller through dispatch.
    HRESULT hr = wrapValue(ctx_, -1, &global);
    duk_pop(ctx_);
    *dispatch = global;
    return hr;
  }
  STDMETHODIMP GetCurrentScriptThreadID(SCRIPTTHREADID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptThreadID(DWORD, SCRIPTTHREADID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE*) override { return E_NOTIMPL; }
  STDMETHODIMP InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IActiveScript**) override { return E_NOTIMPL; }

  // IActiveScriptParse
  STDMETHODIMP InitNew() override;
  STDMETHODIMP AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, DWORD_PTR, ULONG, DWORD,
                            BSTR*, EXCEPINFO*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
                               DWORD_PTR cookie, ULONG startLine, DWORD flags, VARIANT* result,
                               EXCEPINFO* excepInfo) override;

  // Where the last throw happened: the errThrow hook keeps it, since an error made by native code names no
  // line of the script.
  int throwLine = 0;
  // The name a text was compiled under, such as "text12", from which report recovers the index. It
  // has meaning only while throwLine is not 0.
  char throwFile[32] = {0};

 private:
  struct Item {
    std::u16string name;
    DWORD flags;
    IDispatch* object;  // from the site, on first need
    // Set before the site is asked, so an item the site could not supply is not asked for again.
    bool asked;
  };
  // The index of a text is its stash key, its queue entry and the number in its file name. Entries
  // must therefore keep their places for as long as the engine can run or report.
  struct Text {
    std::u16string source;
    DWORD cookie;
    ULONG startLine;
    DWORD flags;
  };

  // A disconnected engine counts as running: a text parsed in that state runs at once instead of
  // being queued.
  static bool running(SCRIPTSTATE s) {
    return s == SCRIPTSTATE_STARTED || s == SCRIPTSTATE_CONNECTED || s == SCRIPTSTATE_DISCONNECTED;
  }
  void changeState(SCRIPTSTATE s) {
    // Set before the call, so a site that asks for the state from OnStateChange gets the new one.
    state_ = s;
    if (site_) site_->OnStateChange(s);
  }
  void closeAll();
  void resolveItems();
  void resolveGlobalNames(const std::u16string& source);
  HRESULT runText(size_t index, VARIANT* result, EXCEPINFO* excepInfo);
  HRESULT report(size_t index, bool compiling, EXCEPINFO* excepInfo);

  std::atomic<ULONG> refs_{1};
  int depth_ = 0;  // scripts of this engine running now
  SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
  IActiveScriptSite* site_ = nullptr;
  duk_context* ctx_ = nullptr;
  ExecutionBudget budget_;
  std::shared_ptr<BridgeState> bridge_;
  std::vector<Item> items_;
  std::vector<Text> texts_;      // every text parsed, for the positions of its errors
  std::vector<size_t> queue_;    // texts waiting for the engine to start
};

// The heap's errThrow hook, called with the value being thrown. It runs for caught errors too, so
// it clears the old position first and the latest throw wins.
duk_ret_t onThrow(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kEngine);
  auto* engine = static_cast<ScriptEngine*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  if (engine) {
    engine->throwLine = 0;
    engine->throwFile[0] = 0;
    // Looks outward through at most 63 frames for the first script function with a known line.
    // Native frames, this hook's own included, are passed over. If none is found, throwLine stays
    // 0 and report falls back on what the error itself says.
    for (duk_int_t level = -1; level > -64; --level) {
      duk_inspect_callstack_entry(ctx, level);
      if (duk_is_undefined(ctx, -1)) {
        duk_pop(ctx);
        break;
      }
      duk_get_prop_string(ctx, -1, "lineNumber");
      int line = duk_get_int(ctx, -1);
      duk_get_prop_string(ctx, -2, "function");
      bool script = duk_is_ecmascript_function(ctx, -1);
      duk_get_prop_string(ctx, -1, "fileName");
      const char* file = duk_get_string(ctx, -1);
      if (script && line > 0 && file) {
        engine->throwLine = line;
        snprintf(engine->throwFile, sizeof engine->throwFile, "%s", file);
      }
      // Drops the frame entry, its line, its function and the file name, the four values pushed in
      // this round.
      duk_pop_n(ctx, 4);
      if (engine->throwLine) break;
    }
  }
  // Hands back the same value, so the throw goes on unchanged.
  duk_dup(ctx, 0);
  return 1;
}

// Duktape calls this for an error outside any protected call and does not allow it to return,
// hence the abort.
void fatal(void*, const char* msg) {
  fprintf(stderr, "script engine: fatal error: %s\n", msg ? msg : "");
  abort();
}

STDMETHODIMP ScriptEngine::InitNew() {
  if (ctx_ || state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  // budget_ becomes the heap's user data, where budgetOf and the execution-timeout hook find it.
  ctx_ = duk_create_heap(nullptr, nullptr, nullptr, &budget_, fatal);
  if (!ctx_) return E_OUTOFMEMORY;
  bridge_ = installBridge(ctx_);
  duk_push_global_stash(ctx_);
  duk_push_pointer(ctx_, this);
  duk_put_prop_string(ctx_, -2, kEngine);
  duk_push_object(ctx_);
  duk_put_prop_string(ctx_, -2, kTexts);
  // The global members of named items live on an object between the global object and its prototype: the
  // script's own globals come first, the items' members next, the built-in prototype last.
  duk_push_object(ctx_);
  duk_push_global_object(ctx_);
  // The stack is now stash, members, global, prototype. The old prototype must be read and given
  // to members before members takes its place on the global object, or the built-ins inherited
  // from it would be lost.
  duk_get_prototype(ctx_, -1);
  duk_set_prototype(ctx_, -3);
  duk_dup(ctx_, -2);
  duk_set_prototype(ctx_, -2);
  duk_pop(ctx_);
  duk_put_prop_string(ctx_, -2, kMembers);
  duk_pop(ctx_);
  // The engine's own object is no name of the scripts; its throw hook stays reachable to the engine.
  duk_get_global_string(ctx_, "Duktape");
  duk_push_c_function(ctx_, onThrow, 1);
  duk_put_prop_string(ctx_, -2, "errThrow");
  duk_pop(ctx_);
  duk_push_global_object(ctx_);
  duk_del_prop_string(ctx_, -1, "Duktape");
  duk_pop(ctx_);
  if (site_) changeState(SCRIPTSTATE_INITIALIZED);
  return S_OK;
}

void ScriptEngine::closeAll() {
  // Makes a second call do nothing, as when the destructor runs after Close.
  if (state_ == SCRIPTSTATE_CLOSED) return;
  bool hadEngine = ctx_ != nullptr;
  queue_.clear();
  if (site_ && hadEngine) site_->OnStateChange(SCRIPTSTATE_CLOSED);
  state_ = SCRIPTSTATE_CLOSED;
  if (ctx_) {
    // Must come before the heap goes: COM clients may still hold script objects, and these have to
    // stop using the context first.
    closeBridge(*bridge_);
    duk_context* ctx = ctx_;
    // Cleared before the heap is destroyed, since releasing COM objects can run outside code that
    // calls back into the engine. Such calls then find no heap.
    ctx_ = nullptr;
    duk_destroy_heap(ctx);  // its finalizers give back the COM objects scripts held
  }
  for (Item& item : items_)
    if (item.object) item.object->Release();
  items_.clear();
  if (site_) {
    IActiveScriptSite* site = site_;
    // Cleared before the release for the same reason: the site's code may run during it.
    site_ = nullptr;
    site->Release();
  }
}

STDMETHODIMP ScriptEngine::SetScriptState(SCRIPTSTATE state) {
  if (state_ == SCRIPTSTATE_CLOSED || !ctx_ || !site_) return E_UNEXPECTED;
  switch (state) {
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED: {
      HRESULT first = S_OK;
      std::vector<size_t> waiting;
      // Empties the queue before anything runs, so a nested state change does not run the same
      // texts again.
      waiting.swap(queue_);
      state_ = state;  // texts parsed while the queue runs run at once
      for (size_t index : waiting) {
        HRESULT hr = runText(index, nullptr, nullptr);
        // A failing text does not stop those after it; the caller gets the first failure.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
      }
      // The site hears of the new state only after the waiting texts have run.
      changeState(state);
      return first;
    }
    case SCRIPTSTATE_DISCONNECTED:
      if (!running(state_)) return E_UNEXPECTED;
      changeState(state);
      return S_OK;
    case SCRIPTSTATE_CLOSED:
      if (depth_) return E_UNEXPECTED;
      closeAll();
      return S_OK;
    case SCRIPTSTATE_INITIALIZED:
      // Succeeds only if the engine is still in that state: going back to it after a start is not
      // supported.
      return state_ == SCRIPTSTATE_INITIALIZED ? S_OK : E_NOTIMPL;
    default:
      return E_INVALIDARG;
  }
}

STDMETHODIMP ScriptEngine::ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown*, LPCOLESTR,
                                           DWORD_PTR cookie, ULONG startLine, DWORD flags, VARIANT* result,
                                           EXCEPINFO* excepInfo) {
  if (result) VariantInit(result);
  if (excepInfo) memset(excepInfo, 0, sizeof *excepInfo);
  if (!ctx_ || state_ == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  // The item name is only checked against the known items. The text still runs in the global
  // scope.
  if (itemName && *itemName) {
    bool known = false;
    for (const Item& item : items_) known = known || item.name == itemName;
    if (!known) return E_INVALIDARG;
  }
  size_t index = texts_.size();
  // Kept even if the compile fails, since report reads the source, cookie and start line from
  // here.
  texts_.push_back({code ? std::u16string(code, com::olestrLen(code)) : std::u16string(), DWORD(cookie), startLine, flags});

  std::string source = toScriptText(texts_[index].source);
  char file[32];
  snprintf(file, sizeof file, "text%zu", index);
  throwLine = 0;
  duk_push_lstring(ctx_, source.data(), source.size());
  duk_push_string(ctx_, file);
  // Takes the source and file name off the stack and leaves a function or an error. Compiled as
  // eval code, an expression returns its value, which runText can pass on in result.
  if (duk_pcompile(ctx_, (flags & SCRIPTTEXT_ISEXPRESSION) ? DUK_COMPILE_EVAL : 0) != 0) {
    HRESULT hr = report(index, true, excepInfo);
    duk_pop(ctx_);
    return hr;
  }
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kTexts);
  duk_dup(ctx_, -3);
  duk_put_prop_index(ctx_, -2, duk_uarridx_t(index));
  duk_pop_3(ctx_);
  if (!running(state_)) {
    // The caller gets S_OK and an empty result. What the text does later, errors included, reaches
    // the site and the return value of SetScriptState, not this caller.
    queue_.push_back(index);
    return S_OK;
  }
  return runText(index, result, excepInfo);
}

void ScriptEngine::resolveItems() {
  for (Item& item : items_) {
    if (item.asked) continue;
    item.asked = true;
    IUnknown* unknown = nullptr;
    if (!site_ || FAILED(site_->GetItemInfo(item.name.c_str(), SCRIPTINFO_IUNKNOWN, &unknown, nullptr)) || !unknown)
      continue;
    // item.object keeps the reference from this query until closeAll; the one on unknown is given
    // back below.
    if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.object)))) item.object = nullptr;
    unknown->Release();
    // Only a visible item becomes a global under its own name. An item with just the global
    // members flag is reached through its members alone.
    if (item.object && (item.flags & SCRIPTITEM_ISVISIBLE)) {
      std::string name = toScriptText(item.name);
      duk_push_global_object(ctx_);
      duk_push_lstring(ctx_, name.data(), name.size());
      pushDispatch(ctx_, item.object);
      duk_put_prop(ctx_, -3);
      duk_pop(ctx_);
    }
  }
}

void ScriptEngine::resolveGlobalNames(const std::u16string& source) {
  bool anyGlobal = false;
  for (const Item& item : items_) anyGlobal = anyGlobal || (item.object && (item.flags & SCRIPTITEM_GLOBALMEMBERS));
  // Without a global item there is nothing to look up, and scanning the source is spared.
  if (!anyGlobal) return;
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kMembers);
  duk_push_global_object(ctx_);
  for (const std::u16string& name : globalNamesOf(source)) {
    std::string key = toScriptText(name);
    duk_push_lstring(ctx_, key.data(), key.size());
    // Takes the key off the stack and searches the prototype chain too, so members, which sits in
    // that chain, is covered. The stack is stash, members, global again, which is why members is
    // at -2 below.
    if (duk_has_prop(ctx_, -2)) continue;  // a global of the script, a built-in, or a member resolved before
    for (const Item& item : items_) {
      if (!item.object || !(item.flags & SCRIPTITEM_GLOBALMEMBERS)) continue;
      LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
      DISPID id;
      // The id only proves that the member exists; the accessor is defined by name. Items are
      // tried in the order they were added, and the first that knows the name wins.
      if (FAILED(item.object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) continue;
      defineMemberAccessor(ctx_, -2, name, item.object);
      break;
    }
  }
  duk_pop_3(ctx_);
}

HRESULT ScriptEngine::runText(size_t index, VARIANT* result, EXCEPINFO* excepInfo) {
  resolveItems();
  resolveGlobalNames(texts_[index].source);
  duk_push_global_stash(ctx_);
  duk_get_prop_string(ctx_, -1, kTexts);
  duk_get_prop_index(ctx_, -1, duk_uarridx_t(index));
  // Taken out of the stash before the call, so a compiled text runs once. The stack alone holds
  // the function now, and the two removals leave nothing else of this lookup under it.
  duk_del_prop_index(ctx_, -2, duk_uarridx_t(index));
  duk_remove(ctx_, -2);
  duk_remove(ctx_, -2);
  throwLine = 0;
  AddRef();  // a script may release its engine's last outside reference
  BudgetScope budget(&budget_);
  site_->OnEnterScript();
  // While this is above 0, Close and a change to the closed state are refused, so they cannot
  // destroy the heap under the running call.
  ++depth_;
  int rc = duk_pcall(ctx_, 0);
  --depth_;
  site_->OnLeaveScript();
  HRESULT hr = S_OK;
  if (rc != DUK_EXEC_SUCCESS) {
    // report leaves the error on the stack, so it is popped here.
    hr = report(index, false, excepInfo);
    duk_pop(ctx_);
  } else {
    if (result) hr = toVariant(ctx_, -1, result);
    duk_pop(ctx_);
  }
  Release();
  return hr;
}

// Tells the site of the error on top of the stack; the answer for the caller.
HRESULT ScriptEngine::report(size_t index, bool compiling, EXCEPINFO* excepInfo) {
  ErrorFacts f{};
  // The protected call uses up its argument, so it gets a copy and the original stays for the
  // caller to pop.
  duk_dup_top(ctx_);
  if (duk_safe_call(ctx_, readError, &f, 1, 0) != DUK_EXEC_SUCCESS) snprintf(f.message, sizeof f.message, "%s", "error");
  // The text and line: where the throw happened, else what the error says, else the text being run.
  size_t where = index;
  int line = compiling ? f.line : throwLine ? throwLine : f.line;
  const char* file = compiling ? "" : throwLine ? throwFile : f.file;
  unsigned n;
  // If text 5 calls a function of text 2 that throws, the file is "text2", and the error is
  // reported with the source, cookie and start line of text 2.
  if (!compiling && sscanf(file, "text%u", &n) == 1 && n < texts_.size()) where = n;
  else if (!compiling && !throwLine) line = 0;
  // Not to be used after OnScriptError: a text parsed from there can make texts_ move its entries.
  const Text& text = texts_[where];

  EXCEPINFO info{};
  // In a run spent is still set here, because the scope in runText has not ended yet. It replaces
  // whatever message the stopped script left.
  std::string message = budget_.spent ? kOutOfBudget : f.message;
  if (compiling) {
    // Duktape ends a compile message with its own line, counted within the text. It is cut off
    // because the reported line is counted from the host's start line.
    size_t at = message.rfind(" (line ");
    if (at != std::string::npos) message.erase(at);
  }
  std::string name = f.name;
  info.scode = f.hasNumber ? HRESULT(f.number)
               : name == "SyntaxError" ? kSyntaxError
               : name == "ReferenceError" ? kUndefinedError
               : name == "TypeError" ? kTypeError
               : name == "RangeError" ? kRangeError
                                      : kUncaught;
  info.bstrSource = SysAllocString(compiling ? u"JScript compilation error" : u"JScript runtime error");
  info.bstrDescription = makeBstr(fromScriptText(message));

  std::u16string lineText;
  if (line > 0) {
    size_t start = 0;
    // Moves past line - 1 line breaks. If the text has fewer lines than that, start becomes npos
    // and the line text stays empty.
    for (int l = 1; l < line && start != std::u16string::npos; ++l) {
      start = text.source.find(u'\n', start);
      if (start != std::u16string::npos) ++start;
    }
    if (start != std::u16string::npos) {
      size_t end = text.source.find(u'\n', start);
      lineText = text.source.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      // Lines are split at the line feed, so a CRLF text leaves a carriage return at the end.
      if (!lineText.empty() && lineText.back() == u'\r') lineText.pop_back();
    }
  }
  ULONG reportedLine = text.startLine + ULONG(line > 0 ? line - 1 : 0);
  auto* error = new ScriptError(info, text.cookie, reportedLine, lineText);
  HRESULT answer = site_ ? site_->OnScriptError(error) : E_FAIL;
  // Only S_OK means the site has dealt with the error. Any other answer, S_FALSE included, passes
  // it to the caller as DISP_E_EXCEPTION with the details in excepInfo.
  if (answer == S_OK) {
    error->Release();
    return SCRIPT_E_REPORTED;
  }
  if (excepInfo) error->GetExceptionInfo(excepInfo);
  error->Release();
  return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT createScriptEngine(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_JScript) return REGDB_E_CLASSNOTREG;
  auto* engine = new ScriptEngine();
  HRESULT hr = engine->QueryInterface(riid, ppv);
  // Gives up the reference from construction. After a successful query the caller holds the only
  // one; after a failed query this destroys the engine.
  engine->Release();
  return hr;
}

}  // namespace tomelo::script
