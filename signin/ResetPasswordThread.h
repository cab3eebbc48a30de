#pragma once
// The forgotten-password flow of the login dialog: the relying party's own sign-in, a one-time
// code sent to the user, then the code and a new password confirmed, asked again while the
// service refuses the code.
#include <memory>

#include "signin/LoginView.h"

void ResetPasswordThread(std::shared_ptr<LoginView> view);
void StartResetPasswordThread(std::shared_ptr<LoginView> view);
