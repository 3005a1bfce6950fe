// The whole run of the program: the libraries' start and stop around the application object.
#include "Main/MainProgram.h"

#include "Data/Models/TContextModel.h"
#include "Data/TLDataStart.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/process_support.h"
#include "Interface/Main/TLGui.h"
#include "Main/TMainApp.h"
#include "Os/Utils/TLCommonStart.h"

int RunMainProgram(TMainApp& app, int argc, char** argv) {
  CWinApp::SetCommandLineArguments(argc, argv);
  vltcorepr_start();
  VLMFC_start();
  TLCommonStart();
  TLDataStart();
  // The main window's library joins the class library before the application starts.
  const int status = TLGuiStart() ? app.runProgram() : 1;
  // The context holds models of the library: they go before the data library stops, on every path.
  TContextModel::exitGlobalContext();
  TLGuiStop();
  TLDataStop();
  TLCommonStop();
  VLMFC_stop();
  vltcorepr_stop();
  return status;
}
