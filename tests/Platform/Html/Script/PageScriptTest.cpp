// Page scripts against a live document: the host's external object, events with window.event, timers,
// execScript and expandos, and the syntax and object forms older pages rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/Script/PageScript.h"
#include "Platform/Script/ScriptEngine.h"

using namespace tomelo::html;
using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

namespace {

// window.external of the tests: log(text) records, name reads and writes.
class External final : public IDispatch {
 public:
  std::vector<std::string> log;
  // Starts as "host" and is what the page reads as external.name. A page that assigns a string
  // replaces it, and an assignment of some other type leaves "?" here.
  std::u16string name = u"host";

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // The object lives inside Host, which lives inside the test's Page, so reference counts are
  // ignored: Release never deletes, and QueryInterface can hand out the pointer without counting
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up names[0] alone, with exact case, and gives the ids that Invoke switches on: 1 for log
  // and 2 for name.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::u16string n(names[0]);
    *ids = n == u"log" ? 1 : n == u"name" ? 2 : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO*, UINT*) override {
    // Only a call with exactly one argument is recorded. A bare read of log, or a call with two
    // arguments, ends in DISP_E_MEMBERNOTFOUND, so an expression with a top-level comma must bring
    // its own parentheses.
    if (id == 1 && p->cArgs == 1) {
      VARIANT s;
      VariantInit(&s);
      // Booleans, null and undefined are spelled out before any conversion so that the log holds
      // the script's own words for them. A value that cannot become a string is left out of the
      // log, though the call still succeeds.
      if (p->rgvarg[0].vt == VT_BOOL) log.push_back(p->rgvarg[0].boolVal ? "true" : "false");
      else if (p->rgvarg[0].vt == VT_NULL) log.push_back("null");
      else if (p->rgvarg[0].vt == VT_EMPTY) log.push_back("undefined");
      else if (SUCCEEDED(VariantChangeType(&s, &p->rgvarg[0], 0, VT_BSTR))) log.push_back(toUtf8(s.bstrVal));
      // Frees the string the conversion made. In the branches without a conversion s is still
      // empty and this does nothing.
      VariantClear(&s);
      return S_OK;
    }
    // A write and a read of name share id 2, so the put flag is tested first; a put that also
    // passed a result pointer would otherwise be answered as a read.
    if (id == 2 && (flags & DISPATCH_PROPERTYPUT)) {
      name = p->rgvarg[0].vt == VT_BSTR ? std::u16string(p->rgvarg[0].bstrVal) : u"?";
      return S_OK;
    }
    if (id == 2 && r) {
      r->vt = VT_BSTR;
      // The result is a fresh copy, because the caller owns a returned BSTR and frees it.
      r->bstrVal = SysAllocString(name.c_str());
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

// The browser's side of a window as the tests play it: scripts and events go to the page script.
class Host final : public WindowHost {
 public:
  // Null until Page has created the script. The host is installed in the window before that, so
  // execScript and event have to answer without a script in the meantime.
  PageScript* script = nullptr;
  External external_;
  HRESULT navigate(BSTR, bool) override { return E_FAIL; }
  HRESULT reload(bool) override { return E_FAIL; }
  HRESULT execScript(BSTR code, BSTR language, VARIANT* result) override {
    return script ? script->execScript(code, language, result) : E_FAIL;
  }
  IDispatch* external() override { return &external_; }
  IDispatch* event() override { return script ? script->event() : nullptr; }
  IHTMLWindow2* parentWindow() override { return nullptr; }
  IHTMLWindow2* topWindow() override { return nullptr; }
  long frameCount() override { return 0; }
  IHTMLWindow2* frame(long) override { return nullptr; }
};

// One parsed document with a page script under the test's control. Building it runs none of the
// page's own scripts: a test whose markup has some calls runScripts itself. The clock lambda
// captures this object's address, so a Page must stay where it was built.
struct Page {
  Ref<Document> doc;
  CComPtr<IHTMLDocument2> document;
  CComPtr<IHTMLWindow2> window;
  Host host;
  std::unique_ptr<PageScript> script;
  // The script's clock in milliseconds. Tests move it by hand, so timers fall due without any
  // waiting.
  uint64_t now = 1000;

  explicit Page(const char* html) : doc(Document::parse(html, "http://example.org/page.html")) {
    EXPECT_EQ(getDocumentObject(*doc, &document), S_OK);
    document->get_parentWindow(&window);
    // The host goes in before the script is created, and the script is given to the host after
    // that, which closes the loop between window and script.
    setWindowHost(document, &host);
    script = PageScript::create(document);
    host.script = script.get();
    script->setClock([this] { return now; });
  }
  // The script is closed while the host it calls is still there. Then the document is told to
  // forget the host, which is a member of this object and is about to be destroyed.
  ~Page() {
    script->close();
    setWindowHost(document, nullptr);
  }
  // Runs code with no language named and drops its result. A script error comes back as a failed
  // HRESULT, with the message in the script's lastError.
  HRESULT run(const std::string& code) {
    CComBSTR text(toUtf16(code).c_str());
    return script->execScript(text, nullptr, nullptr);
  }
  std::vector<std::string>& log() { return host.external_.log; }
  std::string last() { return log().empty() ? "(nothing)" : log().back(); }
  // The value of a script expression as text, through the host object.
  std::string eval(const std::string& expression) {
    // Emptying the log first means that last() belongs to this expression. Whatever the expression
    // itself logs stays in front of its value, as with the fireEvent call that leaves "click d"
    // and then "false".
    log().clear();
    if (FAILED(run("external.log(" + expression + ")"))) return "error: " + toUtf8(script->lastError());
    return last();
  }
  CComPtr<IHTMLElement> byId(const char* id) {
    CComQIPtr<IHTMLDocument3> d3(document.p);
    CComPtr<IHTMLElement> e;
    d3->getElementById(CComBSTR(id), &e);
    return e;
  }
};

TEST(PageScript, ExternalObjectOfTheHost) {
  Page page("<body><div id=d>x</div></body>");
  // The name is read in the first statement and written in the second, so the log has the old
  // "host" while the C++ side ends up with the new text.
  EXPECT_EQ(page.run("external.log('hello ' + window.external.name); external.name = 'set by page';"), S_OK);
  EXPECT_EQ(page.log(), std::vector<std::string>{"hello host"});
  EXPECT_EQ(page.host.external_.name, u"set by page");
  EXPECT_EQ(page.eval("typeof window.external.log"), "function");
}

TEST(PageScript, ScriptElementsRunInOrderInTheirLanguage) {
  Page page(
      "<head><script>function twice(x) { return 2 * x; }</script>"
      "<script language=VBScript>MsgBox \"no\"</script><script src=lib.js></script></head>"
      "<body><script type='text/javascript'>external.log(twice(21));</script></body>");
  // The VBScript block and the script with an outside source neither run nor make runScripts fail.
  // The function from the head is still there for the body's script, which logs twice(21), that is
  // 42.
  EXPECT_EQ(page.script->runScripts(), S_OK);
  EXPECT_EQ(page.log(), std::vector<std::string>{"42"});
}

TEST(PageScript, TheElementAScriptFocusesIsTheActiveElementUntilItsBlurOrRemoval) {
  Page page("<body><input id=i><p id=p>x</p></body>");
  EXPECT_EQ(page.eval("document.activeElement.tagName"), "BODY");
  EXPECT_EQ(page.run("document.getElementById('i').focus();"), S_OK);
  EXPECT_EQ(page.eval("document.activeElement.tagName"), "INPUT");
  EXPECT_EQ(page.run("document.getElementById('i').blur();"), S_OK);
  EXPECT_EQ(page.eval("document.activeElement.tagName"), "BODY");
  // Focus and removal happen in one script, so the INPUT is still the active element at the moment
  // innerHTML throws it away. The document then has to fall back to BODY rather than keep a
  // removed element.
  EXPECT_EQ(page.run("document.getElementById('i').focus(); document.body.innerHTML = '<p>new</p>';"), S_OK);
  EXPECT_EQ(page.eval("document.activeElement.tagName"), "BODY");
}

// One event fired at one small page. The log is what the handlers must record, in order, and
// allowed is the result of fireEvent: false once a handler has cancelled the default action.
struct EventCase {
  const char* name;
  const char* body;       // markup of the body
  const char* target;     // id, or "" for the window
  EventInit event;
  std::vector<std::string> log;
  bool allowed;
};

EventInit ev(const char16_t* type) {
  EventInit e;
  e.type = type;
  return e;
}
EventInit mouse(const char16_t* type, long x, long y, long button) {
  EventInit e = ev(type);
  e.clientX = x;
  e.clientY = y;
  e.button = button;
  return e;
}
EventInit key(const char16_t* type, long code, bool shift) {
  EventInit e = ev(type);
  e.keyCode = code;
  e.shiftKey = shift;
  return e;
}

const char* kLogEvent = "external.log(event.type+','+event.srcElement.id+','+this.id)";

TEST(PageScript, EventsAndWindowEventFields) {
  // In the bubbling case a click on inner logs "inner at inner", "inner at outer" and "document":
  // srcElement stays the element that was hit while this moves up with the event. The window load
  // case writes a BODY tag inside the body that the loop adds, and the onload of that inner tag
  // still has to count.
  const EventCase cases[] = {
      {"mouse fields", "<div id=d onclick=\"external.log(event.type+' '+event.clientX+','+event.clientY+' b'+event.button+' '+event.srcElement.id)\">x</div>",
       "d", mouse(u"click", 10, 20, 1), {"click 10,20 b1 d"}, true},
      {"key fields", "<input id=i onkeydown=\"external.log(event.keyCode+' '+event.shiftKey+' '+event.ctrlKey)\">", "i",
       key(u"keydown", 65, true), {"65 true false"}, true},
      {"bubbles to parents and document, this is each element",
       "<div id=outer onclick=\"external.log(event.srcElement.id+' at '+this.id)\"><span id=inner "
       "onclick=\"external.log(event.srcElement.id+' at '+this.id)\">x</span></div>"
       "<script>document.onclick = function () { external.log('document'); };</script>",
       "inner", ev(u"click"), {"inner at inner", "inner at outer", "document"}, true},
      {"cancelBubble stops at the element",
       "<div id=outer onclick=\"external.log('outer')\"><b id=in onclick=\"external.log('in'); event.cancelBubble = true\">x</b></div>",
       "in", ev(u"click"), {"in"}, true},
      {"returnValue false cancels", "<a id=a href=x onclick=\"event.returnValue = false\">x</a>", "a", ev(u"click"), {},
       false},
      {"return false cancels", "<a id=a href=x onclick=\"return false\">x</a>", "a", ev(u"click"), {}, false},
      {"focus does not bubble", "<div onfocus=\"external.log('div')\"><input id=i onfocus=\"external.log('input')\"></div>",
       "i", ev(u"focus"), {"input"}, true},
      {"drag events", "<div id=d ondragstart=\"external.log(event.type)\" ondrop=\"external.log(event.type)\">x</div>", "d",
       ev(u"dragstart"), {"dragstart"}, true},
      {"handler property set by script",
       "<p id=p>x</p><script>document.all.p.onmousedown = function () { external.log('down ' + this.id + ' ' + "
       "event.button); };</script>",
       "p", mouse(u"mousedown", 0, 0, 2), {"down p 2"}, true},
      {"attachEvent listeners after the handler, detachEvent removes",
       "<p id=p onkeyup=\"external.log('attr')\">x</p><script>function a() { external.log('a ' + event.keyCode); } "
       "function b() { external.log('b'); } p.attachEvent('onkeyup', a); p.attachEvent('onkeyup', b); "
       "p.detachEvent('onkeyup', b);</script>",
       "p", key(u"keyup", 13, false), {"attr", "a 13"}, true},
      {"window load runs window.onload and the body's attribute",
       "<body onload=\"external.log('body')\"><script>window.onload = function () { external.log('window'); };</script>",
       "", ev(u"load"), {"window", "body"}, true},
      {"srcElement and this", "<em id=e onclick=\"" "external.log(event.type+','+event.srcElement.id+','+this.id)" "\">x</em>", "e",
       ev(u"click"), {"click,e,e"}, true},
  };
  (void)kLogEvent;
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new page for each case keeps handlers and expandos of one case out of the next.
    Page page((std::string("<html><body>") + c.body + "</body></html>").c_str());
    ASSERT_EQ(page.script->runScripts(), S_OK) << toUtf8(page.script->lastError());
    // Drops whatever the scripts logged while loading, so that the comparison below sees the
    // event's records alone.
    page.log().clear();
    // An empty id leaves the target null, which fireEvent takes as the window itself.
    CComPtr<IHTMLElement> target = *c.target ? page.byId(c.target) : nullptr;
    if (*c.target) {
      ASSERT_TRUE(target);
    }
    EXPECT_EQ(page.script->fireEvent(target, c.event), c.allowed);
    EXPECT_EQ(page.log(), c.log) << toUtf8(page.script->lastError());
  }
}

TEST(PageScript, EventIsNullOutsideHandlersAndFireEventFromScript) {
  Page page("<body><div id=d onclick=\"external.log('click ' + event.srcElement.id); return false\">x</div></body>");
  EXPECT_EQ(page.eval("window.event"), "null");
  // The handler returns false, and the script's fireEvent call passes that on as its value. The
  // click is logged first because the handler runs while the argument of external.log is still
  // being worked out.
  EXPECT_EQ(page.eval("d.fireEvent('onclick')"), "false");
  EXPECT_EQ(page.log(), (std::vector<std::string>{"click d", "false"}));
  // An editor's blur handler, as pages bind it, heard when the page moves the focus.
  EXPECT_EQ(page.run("d.onblur = function () { external.log('blur ' + (event.srcElement == d)); }; d.focus(); d.blur();"), S_OK);
  EXPECT_EQ(page.last(), "blur true");
  CComPtr<IDispatch> none;
  // The same null, asked through the COM window, whose event comes from Host::event.
  page.window->get_event(&none);
  EXPECT_FALSE(none);
}

TEST(PageScript, TimersRunWhenDue) {
  Page page("<body></body>");
  // Times count from 1000. The interval clears itself from inside its third call, the timer for 50
  // is cleared before it is due, and one timeout is given as program text instead of a function.
  ASSERT_EQ(page.run("var n = 0;"
                     "setTimeout(function () { external.log('late'); }, 200);"
                     "var once = setTimeout(\"external.log('text code')\", 100);"
                     "var gone = window.setTimeout(function () { external.log('cleared'); }, 50);"
                     "clearTimeout(gone);"
                     "var tick = setInterval(function () { external.log('tick ' + (++n)); if (n == 3) clearInterval(tick); }, 30);"),
            S_OK);
  // The wait until the earliest timer, here the interval's 30 ms. At that moment nothing is due,
  // so runTimers runs none.
  EXPECT_EQ(page.script->nextTimer(), 30);
  EXPECT_EQ(page.script->runTimers(), 0);
  std::vector<std::string> expected;
  // At 1100 two timers are due: the third tick, due at 1090, and the text code, due at 1100. They
  // must run in the order of their due times, not in the order they were set. The steps at 1130,
  // 1160 and 1300 find nothing to do.
  for (uint64_t t : {1030, 1060, 1100, 1130, 1160, 1200, 1300}) {
    page.now = t;
    page.script->runTimers();
  }
  EXPECT_EQ(page.log(), (std::vector<std::string>{"tick 1", "tick 2", "tick 3", "text code", "late"}));
  // With the interval cleared and the timeouts used up, -1 says that no timer is left.
  EXPECT_EQ(page.script->nextTimer(), -1);
}

TEST(PageScript, AHandlerOrTimerThatNeverEndsIsStoppedAndThePageGoesOn) {
  // The budget belongs to the script engine and not to this page, so the old value is kept and put
  // back at the end for the tests that follow.
  uint64_t saved = tomelo::script::instructionBudget();
  tomelo::script::setInstructionBudget(1'000'000);
  Page page("<body><div id=d onclick=\"while (true) {}\">x</div><p id=p onclick=\"external.log('still works')\">y</p></body>");
  // A handler that was stopped has not cancelled anything, so the default action stays allowed.
  EXPECT_TRUE(page.script->fireEvent(page.byId("d"), EventInit{u"click"}));
  EXPECT_EQ(toUtf8(page.script->lastError()), "Script ran too long and was stopped");
  ASSERT_EQ(page.run("setTimeout(function () { for (;;) {} }, 10); setTimeout(\"external.log('next timer')\", 10);"), S_OK);
  page.now += 10;
  // Both timers count as run, the stopped one included, and the endless first one must not keep
  // the second from its turn.
  EXPECT_EQ(page.script->runTimers(), 2);
  page.script->fireEvent(page.byId("p"), EventInit{u"click"});
  EXPECT_EQ(page.log(), (std::vector<std::string>{"next timer", "still works"}));
  tomelo::script::setInstructionBudget(saved);
}

TEST(PageScript, ScriptGlobalsAreMembersOfTheWindow) {
  Page page("<body><div id=d>x</div></body>");
  ASSERT_EQ(page.run("var g = 5; function twice(a) { return 2 * a; }"), S_OK);
  EXPECT_EQ(page.eval("window.g"), "5");
  EXPECT_EQ(page.eval("window.twice(4)"), "8");
  EXPECT_EQ(page.eval("typeof window.absent"), "undefined");
  ASSERT_EQ(page.run("window.g = 7;"), S_OK);
  EXPECT_EQ(page.eval("g"), "7");
  // Assigning an unknown member of the window makes a global, which the next script reads by its
  // bare name.
  ASSERT_EQ(page.run("window.fresh = 'expando';"), S_OK);
  EXPECT_EQ(page.eval("fresh"), "expando");
  // What the window answers itself stays its own.
  EXPECT_EQ(page.eval("window.document == document"), "true");
  EXPECT_EQ(page.eval("window.d.id"), "d");
}

TEST(PageScript, ScriptForEventBecomesTheHandler) {
  Page page(
      "<body><div id=d>x</div>"
      "<script for=d event=\"onclick()\">external.log('for d ' + event.type)</script>"
      "<script for=window event=onload>external.log('window load')</script>"
      "<script for=nothing event=onclick>external.log('never')</script></body>");
  // Event names are taken with or without parentheses, "onclick()" as well as "onload". A script
  // for an element that does not exist is no error and simply has nothing to be bound to.
  ASSERT_EQ(page.script->runScripts(), S_OK);
  EXPECT_TRUE(page.log().empty()) << "bound, not run";
  page.script->fireEvent(page.byId("d"), EventInit{u"click"});
  page.script->fireEvent(nullptr, EventInit{u"load"});
  EXPECT_EQ(page.log(), (std::vector<std::string>{"for d click", "window load"}));
}

TEST(PageScript, DocumentWriteWhileParsingGoesInPlace) {
  // The arguments of write are joined, 'writ' and 'ten' giving "written". The closing script tag
  // inside the string is split in two because the parser would otherwise end the outer script
  // there.
  Page page(
      "<body><script>document.write('<p id=w>writ', 'ten</p>'); document.writeln('<script>external.log(\"next \" + "
      "w.innerText)</scr' + 'ipt>');</script><div id=after>a</div></body>");
  ASSERT_EQ(page.script->runScripts(), S_OK) << toUtf8(page.script->lastError());
  EXPECT_EQ(page.log(), std::vector<std::string>{"next written"});
  // The four children are the outer script, the written paragraph, the written script and the div:
  // what was written lands right behind the script that wrote it.
  EXPECT_EQ(page.eval("document.body.children.length + ' ' + document.body.children[1].id + ' ' + "
                      "document.body.children[3].id"),
            "4 w after");
  // Once the page is parsed there is no place to write to.
  EXPECT_EQ(page.run("document.write('late')"), SCRIPT_E_REPORTED);
}

TEST(PageScript, DragEventsCarryTheirData) {
  Page page(
      "<body><div id=from ondragstart=\"event.dataTransfer.setData('Text', 'dragged');"
      " event.dataTransfer.effectAllowed = 'copy'\">x</div>"
      "<div id=to ondrop=\"var t = event.dataTransfer; external.log(t.getData('text') + ' ' + t.getData('URL') + ' '"
      " + t.setData('Other', 'x') + ' ' + t.effectAllowed)\">y</div></body>");
  EventInit start{u"dragstart"};
  // The data is shared by pointer, so what the dragstart handler sets through event.dataTransfer
  // can be read here afterwards and handed on to the drop event.
  start.dataTransfer = std::make_shared<DragData>();
  page.script->fireEvent(page.byId("from"), start);
  EXPECT_EQ(start.dataTransfer->text, u"dragged");
  EXPECT_EQ(start.dataTransfer->effectAllowed, u"copy");
  EventInit drop{u"drop"};
  drop.dataTransfer = start.dataTransfer;
  page.script->fireEvent(page.byId("to"), drop);
  // Format names ignore case, since 'Text' was stored and 'text' is read. A format without data
  // gives null, setData refuses an unknown format with false, and effectAllowed travels with the
  // data.
  EXPECT_EQ(page.log(), std::vector<std::string>{"dragged null false copy"});
}

TEST(PageScript, ExecScriptAndExpandos) {
  Page page("<body><div id=d>x</div></body>");
  // Through the window, as the program calls it.
  EXPECT_EQ(page.window->execScript(CComBSTR(u"var g = 5; function add(a) { return g + a; }"), CComBSTR(u"JScript"), nullptr), S_OK);
  EXPECT_EQ(page.eval("add(2)"), "7");
  // A language that is not supported is refused as a bad argument before anything runs, unlike the
  // syntax error below, which is reported as a script error with its line.
  EXPECT_EQ(page.window->execScript(CComBSTR(u"x = 1"), CComBSTR(u"VBScript"), nullptr), E_INVALIDARG);
  EXPECT_EQ(page.run("this is not a script"), SCRIPT_E_REPORTED);
  EXPECT_NE(page.script->lastError().find(u"line 1"), std::u16string::npos);

  // An expando set by the page keeps its type and is seen by the host under its name.
  EXPECT_EQ(page.eval("(document.all.d.count = 7) && d.count + 1"), "8");
  CComPtr<IHTMLElement> d = page.byId("d");
  LPOLESTR name[1] = {const_cast<LPOLESTR>(u"count")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(d->GetIDsOfNames(IID_NULL, name, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
  CComVariant value;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 7);
  // A host puts an object into a property the page made; the page calls it.
  EXPECT_EQ(page.run("d.callback = null;"), S_OK);
  name[0] = const_cast<LPOLESTR>(u"callback");
  ASSERT_EQ(d->GetIDsOfNames(IID_NULL, name, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
  CComVariant external(static_cast<IDispatch*>(&page.host.external_));
  // COM wants the new value of a property put as a named argument with this id. The by-reference
  // form of the put is used because the value is an object.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS args{&external, &put, 1, 1};
  EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &args, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(page.eval("d.callback.name"), "host");
  // Interface members are reached by name too.
  name[0] = const_cast<LPOLESTR>(u"tagName");
  ASSERT_EQ(d->GetIDsOfNames(IID_NULL, name, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
  CComVariant tag;
  EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &tag, nullptr, nullptr), S_OK);
  EXPECT_EQ(toUtf8(tag.bstrVal), "DIV");
}

TEST(PageScript, OlderPageForms) {
  Page page(
      "<html><head><title>T</title></head><body><div id=x class=c>one <b>two</b></div><p>p1</p><p>p2</p>"
      "<form name=f1><input name=q value=v></form><img name=pic src=a.gif></body></html>");
  // The cases share one page and run in order. From the innerHTML case on, element x no longer has
  // its B child, so cases that need the original content, such as the children count and the
  // string of tag initials, stand before it.
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"document.all.x.innerText", "one two"},
      {"document.all('x').className", "c"},
      {"document.all.item('x').tagName", "DIV"},
      {"document.all[0].tagName", "HTML"},
      {"document.all.tags('P').length", "2"},
      {"document.all.tags('P')(1).innerText", "p2"},
      {"typeof document.all.nothere", "undefined"},
      {"document.body == document.body", "true"},
      {"document.all.x.parentElement == document.body", "true"},
      {"window.document == document && document.parentWindow == window", "true"},
      {"document.f1.q.value", "v"},
      {"document.forms[0].q.value", "v"},
      {"document.pic.src", "a.gif"},
      {"document.all.x.getAttribute('nope')", "null"},
      {"document.all.x.children.length", "1"},
      {"document.getElementById('x').id", "x"},
      {"document.title", "T"},
      {"frames.length", "0"},
      {"(function () { if (true) { function inBlock() { return 'block'; } } return inBlock(); })()", "block"},
      {"(function () { var s = ''; for (var i = 0; i < document.all.length; i++) s += document.all[i].tagName.charAt(0); "
       "return s; })()",
       "HHTBDBPPFII"},
      {"(x.innerHTML = '<i>y</i>', x.innerHTML)", "<I>y</I>"},
      {"(x.style.color = 'red', x.style.color)", "red"},
      {"(x.insertAdjacentHTML('BeforeEnd', '<u id=u>z</u>'), document.all.u.innerText)", "z"},
      {"document.createElement('SPAN').tagName", "SPAN"},
      {"document.body.createTextRange().text.length > 0", "true"},
      {"String(document.all.x.nothing)", "undefined"},
      {"(function () { var n = 0; for (var i in document.all.tags('P')) n++; return n; })()", "2"},
  };
  // The initials HHTBDBPPFII stand for HTML, HEAD, TITLE, BODY, DIV, B, P, P, FORM, INPUT and IMG,
  // that is document.all in source order.
  for (const Case& c : cases) EXPECT_EQ(page.eval(c.expression), c.expected) << c.expression;
}

}  // namespace
