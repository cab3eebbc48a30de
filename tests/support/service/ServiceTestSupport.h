#pragma once
// What the service tests share: the recorders of the core seams, settings aimed at a service,
// one throw-away installation for the whole test program, and the options of a quiet call.
#include "service/ServiceCall.h"
#include "tests/support/seams/SeamRecorder.h"
#include "tests/support/settings/LocalServiceSettings.h"

class TestInstallation;
// The throw-away installation every service test program runs in (logs, language files and
// the relying-party channel defaults of the machine configuration).
const TestInstallation& TheTestInstallation();

// A call that shows nothing: no wait notice, no failure message.
ServiceCallOptions Quiet();
