#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/installation/TestInstallation.h"
#include "core/TextConversion.h"

namespace {

// One throw-away installation for the whole test program: logs and language files go there.
class InstallationEnvironment : public testing::Environment {
public:
    void SetUp() override { installation_ = std::make_unique<TestInstallation>(); }
    void TearDown() override { installation_.reset(); }
    std::unique_ptr<TestInstallation> installation_;
};

InstallationEnvironment* const g_environment =
    static_cast<InstallationEnvironment*>(testing::AddGlobalTestEnvironment(new InstallationEnvironment));

}  // namespace

const TestInstallation& TheTestInstallation()
{
    return *g_environment->installation_;
}

class RecordedNotice : public WaitNotice {
public:
    explicit RecordedNotice(SeamRecorder& recorder) : recorder_(recorder) { recorder_.Event("notice+"); }
    ~RecordedNotice() override { Close(); }
    void Close() override
    {
        if (!closed_.exchange(true))
            recorder_.Event("notice-");
    }

private:
    SeamRecorder& recorder_;
    std::atomic<bool> closed_{false};
};

SeamRecorder::SeamRecorder()
{
    previousPresenter_ = InstallMessageBoxPresenter([this](const MessageBoxRequest& request) {
        {
            std::lock_guard lock(mutex_);
            boxes_.push_back(request);
        }
        Event("box");
        return IDOK;
    });
    previousFactory_ = InstallWaitNoticeFactory([this](const std::u16string& caption, const std::u16string& message) {
        {
            std::lock_guard lock(mutex_);
            noticeTexts_.push_back(caption);
            noticeTexts_.push_back(message);
        }
        return std::unique_ptr<WaitNotice>(new RecordedNotice(*this));
    });
}

SeamRecorder::~SeamRecorder()
{
    InstallMessageBoxPresenter(previousPresenter_);
    InstallWaitNoticeFactory(previousFactory_);
}

std::vector<MessageBoxRequest> SeamRecorder::Boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> SeamRecorder::Events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::u16string> SeamRecorder::NoticeTexts() const
{
    std::lock_guard lock(mutex_);
    return noticeTexts_;
}

void SeamRecorder::Clear()
{
    std::lock_guard lock(mutex_);
    boxes_.clear();
    events_.clear();
    noticeTexts_.clear();
}

void SeamRecorder::Event(std::string event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

ConfigData SettingsFor(const std::string& serviceUrl)
{
    ConfigData settings;
    settings.restAPI.service_url = Utf8ToWide(serviceUrl);
    settings.proxy.enabled = false;
    settings.langId = 1033;
    return settings;
}
