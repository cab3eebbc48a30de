#pragma once
// The forgotten-password flow of the login dialog: the relying party's own sign-in, a one-time
// code sent to the user, then the code and a new password confirmed, asked again while the
// service refuses the code.
#include <memory>

#include <pplx/pplxtasks.h>

#include "signin/LoginView.h"

// A cancelled flow ends at its pending request, quietly.
void ResetPasswordThread(const std::shared_ptr<LoginView>& view,
                         const pplx::cancellation_token& cancellation = pplx::cancellation_token::none());
