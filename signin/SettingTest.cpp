/*
 * Checks the settings page before a trial sign-in: every channel field must be non-blank, and the
 * key store must decode from base64, parse as PKCS#12 and sign with its password. The trial itself
 * is a channel sign-in whose outcome is shown in the dialog's language.
 */
#include "signin/SettingTest.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/pkcs12.h>

#include "core/AppMessageBox.h"
#include "core/Base64.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "service/ChannelAuthorization.h"
#include "service/ServiceCall.h"
#include "service/ServiceErrorCodes.h"
#include "signin/SignInMessages.h"

namespace {

bool Blank(std::u16string_view text)
{
    // Blank means empty or only spaces, tabs and line breaks; an empty text is blank because
    // find_first_not_of gives npos.
    return text.find_first_not_of(u" \t\r\n") == std::u16string_view::npos;
}
bool Blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool KeyStoreSigns(const std::string& base64, const std::string& password)
{
    const auto bytes = Base64DecodeBuffer(base64);
    // Bad base64 or an empty decoding fails before OpenSSL is given anything.
    if (!bytes || bytes->empty())
        return false;
    // The memory BIO reads the decoded bytes without copying them, so bytes must outlive bio; the
    // unique_ptrs free the bundle and the BIO on every return.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())),
                                                  &BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> bundle(d2i_PKCS12_bio(bio.get(), nullptr), &PKCS12_free);
    if (!bundle)
        return false;
    const std::string text(bytes->c_str());  // the decoded bytes up to the first zero byte
    // The key store counts as valid only when signing the decoded text with this password gives a
    // value.
    return SignWithChannelKey(bundle.get(), password.c_str(), text).has_value();
}

}  // namespace

std::optional<std::u16string> CheckSettingTestValues(const ConfigData& record)
{
    const RestApiConfig& api = record.restAPI;
    if (Blank(api.service_url) || Blank(api.channel_code) || Blank(api.channel_sig) || Blank(api.channel_username)
        || Blank(api.channel_userpw) || Blank(api.channel_p12_data) || Blank(api.channel_p12_pw))
        return kErrorFillAllFields;
    if (!KeyStoreSigns(api.channel_p12_data, api.channel_p12_pw))
        return kErrorKeyStoreInvalid;
    return std::nullopt;
}

void RunSettingTest(const ConfigData& record, int langId, const pplx::cancellation_token& cancellation)
{
    RestClientContext context;
    context.channelAuthorization = BuildChannelAuthorization(record);
    context.SetLanguage(record.langId);
    context.relyingParty = Utf8ToWide(record.restAPI.channel_code);
    ServiceCallOptions options;
    options.logTag = "genLoginBody";
    options.cancellation = cancellation;
    // A copy, so the caller's record keeps its own language while the messages follow langId; the
    // context still carries record.langId.
    ConfigData shown = record;
    shown.langId = langId;  // messages in the dialog's language
    const ServiceCallResult call = CallService(ServiceOperation::ChannelLogin, shown, context, options);
    if (!call.HasReply())
        return;
    if (call.response.error == service_error::kSuccess)
        ShowLangMessage(langId, kTextConnectionTestPassed, kCaptionSuccess, MB_ICONINFORMATION);
    else
        ReportSignInError(langId, call.response);
}
