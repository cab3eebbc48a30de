// The KestrumManager program: the windowing side's seams are installed, then the start-up
// sequence runs; the process ends when it returns.
#include "app/GuiReplyWaiter.h"
#include "app/KestrumManagerApp.h"
#include "platform/OpenSslProviders.h"
#include "platform/ui/Wnd.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/WaitDialog.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> commandLine(argv, argv + argc);
  kestrum::ui::UiApplication app(argc, argv);
  EnsureOpenSslProviders();
  InstallCPPMessageBoxPresenter();
  InstallWaitDialogAsWaitNotice();
  InstallGuiReplyWaiter();
  theApp.InitInstance(commandLine);
  return 0;
}
