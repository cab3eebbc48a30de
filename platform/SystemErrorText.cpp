/*
 * Maps the error words declared alongside to fixed texts; any other word reads "Unknown error 0x"
 * plus eight upper-case hex digits.
 */
#include "platform/SystemErrorText.h"

#include <cstdio>

std::string SystemErrorText(std::uint32_t error)
{
    switch (error) {
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case NTE_BAD_SIGNATURE: return "Invalid Signature.";
    case NTE_KEYSET_NOT_DEF: return "The keyset is not defined.";
    case NTE_PROVIDER_DLL_FAIL: return "Provider DLL failed to initialize correctly.";
    case NTE_PROV_DLL_NOT_FOUND: return "Provider DLL could not be found.";
    case NTE_FAIL: return "An internal error occurred.";
    case CRYPT_E_ASN1_BADTAG: return "ASN1 bad tag value met.";
    default: {
        // The longest text is 25 characters plus its NUL, well within 48.
        char text[48];
        std::snprintf(text, sizeof text, "Unknown error 0x%08X.", static_cast<unsigned>(error));
        return text;
    }
    }
}
