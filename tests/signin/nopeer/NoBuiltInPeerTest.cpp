// An installation that names no signing service, and a user without settings: the login dialog
// sends the password nowhere. Another local user listening where a built-in development address
// would point (port 8080 on the loopback address, which any user may take) hears nothing, and the
// user learns that the installation has no signing service yet. With an address from the
// installation or from the user's settings, the sign-in goes there.
#include "tests/signin/nopeer/OwnNetwork.h"

#include "app/gallery/installation/TestInstallation.h"
#include "core/AppMessageBox.h"
#include "core/ConfigData.h"
#include "core/LangText.h"
#include "core/TextConversion.h"
#include "core/TextKeys.h"
#include "signin/CLogin.h"
#include "tests/support/localservice/LocalService.h"
#include "tests/support/net/HeldPort.h"
#include "tests/support/qtapp/QtAppEnvironment.h"
#include "tests/support/seams/MessageBoxRecorder.h"
#include "widgets/MyHyperLink.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <poll.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestrum::test::EventuallyProcessingEvents;
using kestrum::test::HeldPort;
using kestrum::test::LocalService;

// Listeners on the development port, as another user's program would hold it: on the IPv4
// loopback address, and on the IPv6 one where the machine has it ("localhost" names both).
class DevelopmentPortListeners {
public:
    DevelopmentPortListeners()
    {
        m_ports.emplace_back(HeldPort::Options{"127.0.0.1", 8080});
        if (HeldPort::Ipv6Loopback())
            m_ports.emplace_back(HeldPort::Options{"::1", 8080});
    }
    bool Held() const { return !m_ports.empty() && m_ports.front().Held(); }
    // True when a connection waits at one of them.
    bool Heard() const
    {
        for (const HeldPort& port : m_ports) {
            if (!port.Held())
                continue;
            pollfd waiting{port.Fd(), POLLIN, 0};
            if (::poll(&waiting, 1, 0) > 0)
                return true;
        }
        return false;
    }

private:
    std::deque<HeldPort> m_ports;
};

// The installation of the service's relying party, with or without a service address.
TestInstallation::Options InstallationOf(const LocalService& service)
{
    TestInstallation::Options options;
    const auto& rp = service.RelyingParty();
    options.channelSignature = rp.signature;
    options.channelP12Base64 = rp.p12Base64;
    options.channelPassword = rp.p12Password;
    return options;
}

void Type(CLogin& dialog, int id, const QString& text)
{
    auto* edit = dialog.Item<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, text);
}

TEST(NoBuiltInPeer, WithoutAnAddressTheSignInSendsNothingAndSaysWhatIsMissing)
{
    const DevelopmentPortListeners listeners;
    if (!listeners.Held())
        GTEST_SKIP() << "port 8080 is taken and no network of the test's own could be entered";
    RecordProperty("network", InOwnNetwork() ? "the test's own" : "the machine's");
    const TestInstallation installation;  // names no ServiceUrl; the user has no settings file
    ASSERT_FALSE(std::filesystem::exists(installation.SettingsFile()));
    MessageBoxRecorder boxes;
    boxes.AnswerAlways(IDOK);
    for (const char* action : {"sign-in", "forgotten password"}) {
        SCOPED_TRACE(action);
        boxes.Clear();
        CLogin dialog;
        ASSERT_TRUE(dialog.Create());
        Type(dialog, 1005, "an.nguyen");
        Type(dialog, 1007, "Demo@2024pw");
        if (std::string(action) == "sign-in")
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
        else
            dialog.SendMessage(WM_HYPERLINK_CLICKED, 1008, 0);
        // Whichever comes first: the message, or a connection where the password would go.
        EXPECT_TRUE(EventuallyProcessingEvents([&] { return boxes.Count() > 0 || listeners.Heard(); }));
        kestrum::test::ProcessEventsFor(200);
        EXPECT_FALSE(listeners.Heard()) << "a connection reached the development port";
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::u16string>{BreakLongMessageText(GetLangText(kLangEnglish, kErrorNoSigningService))});
        EXPECT_TRUE(dialog.GetDlgItem(kestrum::ui::IDOK)->isEnabled());
    }
    EXPECT_FALSE(std::filesystem::exists(installation.SettingsFile())) << "the settings were written";
}

TEST(NoBuiltInPeer, WithAnAddressFromTheInstallationOrTheSettingsTheSignInGoesThere)
{
    const DevelopmentPortListeners listeners;
    LocalService service;
    struct Case {
        const char* name;
        bool installed;                          // the installation's ServiceUrl is the service
        std::optional<std::string> settingsUrl;  // the settings file's service_url; none: no file
    };
    const Case cases[] = {
        {"the installation's address", true, std::nullopt},
        {"the settings' address", false, service.ServiceUrl()},
        {"settings that name none, the installation's address", true, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation(InstallationOf(service));
        if (c.installed)
            installation.SetMachineValue("ServiceUrl", service.ServiceUrl());
        if (c.settingsUrl) {
            ConfigData settings;
            settings.restAPI.service_url = Utf8ToWide(*c.settingsUrl);
            settings.proxy.enabled = false;
            ASSERT_TRUE(settings.Save());
            TestInstallation::ResetProgramCaches();
        }
        service.ClearRequests();
        MessageBoxRecorder boxes;
        boxes.AnswerAlways(IDOK);
        {
            CLogin dialog;
            ASSERT_TRUE(dialog.Create());
            Type(dialog, 1005, "an.nguyen");
            Type(dialog, 1007, "Demo@2024pw");
            QTest::mouseClick(dialog.GetDlgItem(kestrum::ui::IDOK), Qt::LeftButton);
            EXPECT_TRUE(EventuallyProcessingEvents([&] { return !service.RequestsTo("auth/preLogin").empty(); }));
        }
        EXPECT_FALSE(listeners.Heard());
    }
}

}  // namespace
