// The whole run of the program around its application object: the libraries started before it and stopped after it.
#pragma once

class TMainApp;

// Starts the engine, the persistent collections, TLCommon and TLData, runs the application and
// stops them in reverse; the program's exit status.
int RunMainProgram(TMainApp& app, int argc, char** argv);
