// What TLGui exports to the program and the pagelet library: its start and stop, and the names of the two window classes.
#pragma once

// Marks a class or function of TLGui that other modules call; everything unmarked stays inside it.
#define TLGUI_API __attribute__((visibility("default")))

// Joins TLGui to the application's class library (its run-time classes and resources are then
// searched) and makes its COM classes servable. Run from DllMain when COM loads the library,
// explicitly by a program that links it; a second call does nothing. False when the class
// library refused the extension module: nothing of TLGui may be used then.
extern "C" TLGUI_API bool TLGuiStart();
// Undoes TLGuiStart; without a start, or a second time, it does nothing.
extern "C" TLGUI_API void TLGuiStop();
extern "C" TLGUI_API bool TLGuiStarted();

// The window class of the main frame, and that of the program's popups (the tool panel).
TLGUI_API const char* GetAppClassName();
TLGUI_API const char* GetPopClassName();
