#pragma once
// The About box: the program's name with its version and a fixed notice line.
#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>
#include <string>

// "Quorrin-CA Cloud version " and the version of the four parts: four numbers when the low
// half is set, two when only the high half is.
std::u16string AboutVersionLine(const std::array<std::uint16_t, 4>& parts);

extern const char16_t kAboutNoticeText[];

class CAboutDlg : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kVersionId = 1015;
    static constexpr int kNoticeId = 1016;

    explicit CAboutDlg(kestrum::ui::CWnd* parent = nullptr);

protected:
    bool OnInitDialog() override;
};
