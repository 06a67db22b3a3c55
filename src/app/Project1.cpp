// The program: initialise the application, set its title, create the main window
// and handle messages until it closes.

#include <csignal>

#include "Application.h"
#include "ImageOps.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // A file size limit must fail a write with an error, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application;
  Application->Initialize(argc, argv);
  Application->SetTitle("Quorvel Free");
  SetScreenPixelsPerInch(Application->ScreenPixelsPerInch());
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
