/*
 * Maps each ServiceOperation to what its request needs: the RestClientContext member holding the
 * path, the Authorization form, the context member function that builds the JSON body, and the
 * reply log word. The table is indexed by the enumeration's value, so its rows must stay in the
 * enumeration's order, and its size is fixed by kServiceOperationCount. A row added or moved in
 * one place but not the other shifts every later operation onto the wrong path, authorization and
 * body.
 */
#include "service/ServiceOperation.h"

#include <array>
#include <stdexcept>

namespace {

using C = RestClientContext;
using A = AuthorizationForm;

// In the order of the enumeration.
const std::array<OperationDescription, kServiceOperationCount> kOperations{{
    {&C::preLoginPath, A::Channel, &C::BuildPreLoginSsoBody, "preLoginBody"},
    {&C::getTwoFactorMethodPath, A::Channel, &C::BuildPreLoginBody, "getTwoFactorMethod"},
    {&C::loginPath, A::ChannelAndBasic, &C::BuildLoginBody, "Login"},
    {&C::loginPath, A::Channel, &C::BuildLoginBody, "Login"},
    {&C::loginSsoPath, A::Channel, &C::BuildLoginSsoBody, "loginSSO"},
    {&C::loginPath, A::ChannelAndBasic, &C::BuildWenmoLoginBody, nullptr},
    {&C::loginSsoPath, A::Channel, &C::BuildWenmoLoginSsoBody, nullptr},
    {&C::refreshPath, A::Refresh, &C::BuildLoginBody, "refreshAccessToken"},
    {&C::revokePath, A::Bearer, &C::BuildRevokeBody, "revoke"},
    {&C::changePasswordPath, A::Bearer, &C::BuildChangePasswordBody, "changePw"},
    {&C::resetPasswordPath, A::Bearer, &C::BuildResetPasswordRequestBody, nullptr},
    {&C::resetPasswordPath, A::Bearer, &C::BuildResetPasswordConfirmBody, "resetPw step2"},
    {&C::changeEmailPath, A::Bearer, &C::BuildChangeEmailStep1Body, "ChangeEmail_Step1"},
    {&C::changeEmailPath, A::Bearer, &C::BuildChangeEmailStep2Body, "ChangeEmail_Step2"},
    {&C::credentialsListPath, A::Bearer, &C::BuildCredentialListBody, "list"},
    {&C::credentialsInfoPath, A::Bearer, &C::BuildCredentialInfoBody, "cre info"},
    {&C::credentialsInfoPath, A::Bearer, &C::BuildAuthInfoBody, "genAuthInfoBody"},
    {&C::changePassphrasePath, A::Bearer, &C::BuildChangePassphraseBody, "Change Passphrase"},
    {&C::resetPassphrasePath, A::Bearer, &C::BuildResetPassphraseRequestBody, "ResetPP_Step1"},
    {&C::resetPassphrasePath, A::Bearer, &C::BuildResetPassphraseConfirmBody, "ResetPP_Step2"},
    {&C::credentialChangeEmailPath, A::Bearer, &C::BuildCredentialEmailRequestBody, "ChangeAuthEmail_Step1"},
    {&C::credentialChangeEmailPath, A::Bearer, &C::BuildCredentialEmailConfirmBody, "ChangeAuthEmail_Step2"},
    {&C::credentialChangePhonePath, A::Bearer, &C::BuildCredentialPhoneRequestBody, "ChangeAuthPhone_Step1"},
    {&C::credentialChangePhonePath, A::Bearer, &C::BuildCredentialPhoneConfirmBody, "ChangeAuthPhone_Step2"},
}};

}  // namespace

// The reference points into a static table, so it stays valid for the whole run of the program.
const OperationDescription& DescribeOperation(ServiceOperation operation)
{
    // A negative value cast to size_t becomes a huge index, so the one bound check below catches
    // values below zero as well as those of kServiceOperationCount and above, such as a cast
    // integer 24.
    const auto index = static_cast<std::size_t>(operation);
    if (index >= kOperations.size())
        throw std::out_of_range("unknown service operation");
    return kOperations[index];
}
