// bookfinish: finishes a Web book's installation after the self-extracting program unpacked it.
#include "Tools/readerhelpers/TBookFinish.h"

int main(int argc, char** argv) {
  TBookFinish finish;
  finish.options().parseArguments(argc, argv);
  return finish.run();
}
