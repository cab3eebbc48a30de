#pragma once
// The Test command of the service settings dialog: the page's values must all be filled in and
// the key store must sign with its password before a trial relying-party sign-in is made.
#include <optional>
#include <string>

#include <pplx/pplxtasks.h>

#include "core/ConfigData.h"

// The language key of the first problem (kErrorFillAllFields a field is blank, kErrorKeyStoreInvalid the key store or its
// password does not sign), or nothing.
std::optional<std::u16string> CheckSettingTestValues(const ConfigData& record);

// The trial sign-in with the record's service address and channel credentials; shows the
// outcome (kTextConnectionTestPassed when the service accepts them) in the language `langId`. A cancelled trial
// shows nothing.
void RunSettingTest(const ConfigData& record, int langId,
                    const pplx::cancellation_token& cancellation = pplx::cancellation_token::none());
