// Scripts run at the program's occasions from the registry's script keys, from script files and from resources.
#pragma once
#include "Platform/Mfc/CString.h"

// The registry key of an occasion's scripts, below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
#define TL_SCRIPT_KEY "Software\\Tomelo\\Tomelo\\Script\\"

// S_OK and the whole file when it is a script file (its first bytes are "// TLScript"); E_FAIL
// for a missing or empty file or any other file.
HRESULT LoadScriptFile(LPCSTR path, CString& text);

// Runs every script of the occasion's key: the user's, then (unless once) the machine's; a value
// named "file…" holds the path of a script file. With once, each value of the user's key is
// deleted as it is read. Answers how many scripts were handed to the engine.
int RunScriptForKey(LPCSTR occasion, BOOL once);

// Hands the text to a new script engine: S_OK once it has it, whatever the run gives; S_FALSE
// for a null or empty text; E_FAIL when no engine can be made.
HRESULT RunScript(LPCSTR text);

// The script stored under that identifier along the resource chain, run as above: first a
// string of the string tables, else an HTML resource named by the identifier's low 16 bits
// (its text ends at its first zero byte). E_FAIL when neither is found.
HRESULT RunScript(DWORD id);
