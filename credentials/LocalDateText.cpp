#include "credentials/LocalDateText.h"

#include "core/TextConversion.h"

#include <locale.h>

#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

struct LocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};

}  // namespace

std::u16string FormatLocalDateText(std::time_t instant, int langId)
{
    std::tm local{};
    if (!localtime_r(&instant, &local))
        return {};
    if (local.tm_year + 1900 < 1900) {
        instant = 0;
        localtime_r(&instant, &local);
    }
    if (langId == 1066) {
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%02d th\xC3\xA1ng %d, %d", local.tm_mday,
                                         local.tm_mon + 1, local.tm_year + 1900);
        return length > 0 ? Utf8ToWide(std::string_view(text, static_cast<std::size_t>(length))) : std::u16string();
    }
    const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter> c(newlocale(LC_ALL_MASK, "C", nullptr));
    char text[128];
    const std::size_t length = c ? strftime_l(text, sizeof text, "%B %d, %Y", &local, c.get()) : 0;
    std::u16string wide;
    for (std::size_t i = 0; i < length; ++i)
        wide.push_back(static_cast<unsigned char>(text[i]));
    return wide;
}
