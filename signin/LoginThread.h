#pragma once
// The sign-in workers of the login dialog. Each runs one chain of requests on the calling
// thread (the dialog starts them on a thread of their own) and ends either with the session
// committed to the settings file and the dialog ended with IDOK, or with a message and the
// dialog's OK button enabled again. A cancelled worker ends at its pending request, quietly.
#include <memory>

#include <pplx/pplxtasks.h>

#include "signin/LoginView.h"

// Pre-login, then single sign-on, password sign-in or app approval as the service says; hands
// over to DirectLoginThread when the pre-login names no method.
void LoginThread(const std::shared_ptr<LoginView>& view,
                 const pplx::cancellation_token& cancellation = pplx::cancellation_token::none());

// Asks the service for the two-factor method, then signs in by password or app approval.
void DirectLoginThread(const std::shared_ptr<LoginView>& view,
                       const pplx::cancellation_token& cancellation = pplx::cancellation_token::none());
