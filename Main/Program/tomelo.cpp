// The program's entry point and its one application object.
#include "Main/MainProgram.h"
#include "Main/TMainApp.h"

namespace {
TMainApp theApp;
}  // namespace

int main(int argc, char** argv) { return RunMainProgram(theApp, argc, argv); }
