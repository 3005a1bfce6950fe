// The active-script engine of the program: JScript text run on Duktape behind IActiveScript and
// IActiveScriptParse.
//
// Hosting it:
//   IActiveScript* engine;  createScriptEngine(CLSID_JScript, IID_IActiveScript, (void**)&engine);
//   engine->SetScriptSite(site);                    // the host's IActiveScriptSite
//   engine->QueryInterface(&parse); parse->InitNew();
//   engine->AddNamedItem(u"Globals", SCRIPTITEM_GLOBALMEMBERS);  // site->GetItemInfo hands out the object
//   parse->ParseScriptText(text, nullptr, nullptr, nullptr, cookie, 0, 0, nullptr, &excep);  // queued
//   engine->SetScriptState(SCRIPTSTATE_CONNECTED);  // runs what was queued, in order
//   ... later texts run at once, in the same global namespace ...
//   engine->Close();
//
// The members of a SCRIPTITEM_GLOBALMEMBERS item are global names; a name the script defines itself comes
// first. Errors reach the site's OnScriptError (line and position from 0; the engine knows lines, not
// columns, so the position is 0); ParseScriptText and SetScriptState then answer SCRIPT_E_REPORTED.
#pragma once

#include <cstdint>

#include "Platform/Script/ScriptSite.h"

TOMELO_GUID(CLSID_JScript, "F414C260-6AC0-11CF-B6D1-00AA00BBBB58");

namespace tomelo::script {

// A new engine for the language's class: CLSID_JScript; any other class REGDB_E_CLASSNOTREG.
HRESULT createScriptEngine(REFCLSID clsid, REFIID riid, void** ppv);

// The bytecode instructions one run of a text (or one call of a script function by the host) may execute,
// with what it calls back into the engine, before it is stopped with the runtime error "Script ran too
// long and was stopped" (the engine stays usable). For the whole process; 0 is no limit.
void setInstructionBudget(uint64_t instructions);
uint64_t instructionBudget();

}  // namespace tomelo::script
