/*
 * Formats a time as a local date through strftime_l with a C locale made for the call, which
 * LocaleDeleter frees on return.
 */
#include "credentials/LocalDateText.h"

#include <locale.h>

#include <memory>
#include <type_traits>

namespace {

struct LocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};

}  // namespace

std::u16string FormatLocalDateText(std::time_t instant)
{
    std::tm local{};
    if (!localtime_r(&instant, &local))
        return {};
    // A negative tm_year is a year before 1900; the time is then replaced by the epoch.
    if (local.tm_year + 1900 < 1900) {
        instant = 0;
        localtime_r(&instant, &local);
    }
    const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter> c(newlocale(LC_ALL_MASK, "C", nullptr));
    char text[128];
    const std::size_t length = c ? strftime_l(text, sizeof text, "%B %d, %Y", &local, c.get()) : 0;
    std::u16string wide;
    for (std::size_t i = 0; i < length; ++i)
        wide.push_back(static_cast<unsigned char>(text[i]));
    return wide;
}
