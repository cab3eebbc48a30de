// The KestrumManager program: --help and --version are answered first, without a display;
// without one, anything else ends with a message saying so. Then the windowing side's seams are
// installed and the start-up sequence runs; the process ends when it returns. OpenSSL's providers
// are loaded by the first use of a PKCS#12 bundle (a sign-in's channel value), not here: the
// start needs none of them. The HTTP library's thread pool is sized before anything can use it.
#include "app/DisplayCheck.h"
#include "app/GuiReplyWaiter.h"
#include "app/InformationOptions.h"
#include "app/KestrumManagerApp.h"
#include "app/WindowClass.h"
#include "platform/ui/Wnd.h"
#include "service/HttpThreadPool.h"
#include "widgets/CPPMessageBox.h"
#include "widgets/WaitDialog.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> commandLine(argv, argv + argc);
    if (const auto status = AnswerInformationOptions(commandLine, std::cout))
        return *status;
    if (const auto status = RefuseWithoutDisplay(commandLine, std::cerr))
        return *status;
    SizeHttpThreadPool();
    QtCommandLine qtCommandLine(argc, argv);
    kestrum::ui::UiApplication app(qtCommandLine.Count(), qtCommandLine.Values());
    InstallCPPMessageBoxPresenter();
    InstallWaitDialogAsWaitNotice();
    InstallGuiReplyWaiter();
    theApp.InitInstance(commandLine);
    return 0;
}
