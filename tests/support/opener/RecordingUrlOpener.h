#pragma once
// A recording "xdg-open", first on the search path while the object lives: a start of it writes
// the number of its arguments and the first one, "<count>|<first>", to its record, which appears
// whole.
#include "tests/support/env/ScopedEnv.h"
#include "tests/support/files/ReadText.h"
#include "tests/support/wait/Eventually.h"

#include <filesystem>
#include <fstream>
#include <string>

class RecordingUrlOpener {
public:
    // The opener and its record go into `folder`, which outlives the object.
    explicit RecordingUrlOpener(const std::filesystem::path& folder)
        : m_record(folder / "opened"),
          m_path("PATH", folder.string() + ":" + EnvValue("PATH").value_or("/usr/bin:/bin"))
    {
        const std::filesystem::path opener = folder / "xdg-open";
        const std::filesystem::path aside = folder / "opened.tmp";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << aside.string() << "'\nmv '"
                              << aside.string() << "' '" << m_record.string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

    // Whether the opener has run.
    bool Opened() const { return std::filesystem::exists(m_record); }
    // Its record once it has run; empty when it has not within the limit of every wait.
    std::string WaitForOpened() const
    {
        kestrum::test::Eventually([this] { return Opened(); });
        return ReadText(m_record);
    }

private:
    std::filesystem::path m_record;
    ScopedEnv m_path;
};
