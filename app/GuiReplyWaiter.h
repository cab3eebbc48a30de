#pragma once
// How the GUI thread waits for a reply of the signing service: in a local event loop that
// keeps the windows painting and holds back user input. Other threads block as before.
#include "service/ServiceCall.h"

ReplyWaiter MakeGuiReplyWaiter();
// Installs it as the service calls' waiter (at start-up).
void InstallGuiReplyWaiter();
