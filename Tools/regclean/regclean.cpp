// The registry clean-up tool's entry point: no command line, no window, no output.
#include "Platform/MfcWin/AfxWin.h"
#include "Tools/regclean/TRegCleanApp.h"

namespace {
TRegCleanApp theApp;
}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
