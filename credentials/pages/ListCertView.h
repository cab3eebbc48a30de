#pragma once
// The credential list page (template 132): one row per stored credential whose certificate
// decodes, the selected credential's details below, Refresh, and the per-credential commands
// of the context menu. The flows behind it are plain C++ (credentials/); this class gives them
// the page's widgets, settings copy and dialogs.
#include "core/ConfigData.h"
#include "credentials/CertPageAccess.h"
#include "credentials/CredentialSync.h"
#include "credentials/MainWindowAccess.h"
#include "credentials/pages/CredentialSyncWorker.h"
#include "platform/X509Certificate.h"
#include "widgets/TabPageSSL.h"

#include <QFont>
#include <QPoint>

#include <map>
#include <vector>

class QTreeWidget;

// One row of the certificate list, as FillCertList builds it.
struct CertRow {
    int entry = -1;       // index in certStorage
    X509Ptr certificate;  // the certificate the row shows, for the viewer until the next rebuild
    std::u16string subject, issuer, expiry, authMode;
};

// The rows for the stored credentials: entries whose certificate does not decode get none, and
// each row remembers the entry it shows.
std::vector<CertRow> BuildCertRows(const ConfigData& settings);

// The detail rows (property key, value) of one entry, with the subject shown in row 0.
std::vector<std::pair<std::u16string, std::u16string>> BuildDetailRows(const CertStorageEntry& entry,
                                                                       const std::u16string& subject, int langId);

class CListCertView : public CTabPageSSL, public CertPageAccess, public SessionOwner, public CredentialSyncOwner {
public:
    static constexpr int kTemplateId = 132;
    static constexpr int kCertList = 1009;
    static constexpr int kDetailList = 1061;
    static constexpr int kRefresh = 1046;
    static constexpr int kToggleDetail = 1051;

    explicit CListCertView(kestrum::ui::CWnd* parent = nullptr);
    // Waits for the page's synchronisation worker: a run never outlives the page.
    ~CListCertView() override;

    // Rebuilds the list from the settings copy and shows row 0's details (any thread).
    void FillCertList() override;
    void OnClickCertList();
    // The certificate viewer on the selected row's certificate (modal).
    void OnDblClkCertList();
    void OnRefresh();
    void OnToggleDetail();
    // The page's context menu at a screen point; kKeyboardPoint (a request from the keyboard)
    // and points outside the certificate list show nothing.
    void OnContextMenu(const QPoint& screenPoint);
    static constexpr QPoint kKeyboardPoint{-1, -1};
    void OnChangePassphrase();
    void OnResetPassphrase();
    void OnChangeCredentialEmail();
    void OnChangeCredentialPhone();
    void OnCacheSettings();
    void OnEditScal();
    bool OnCommand(int id) override;

    // The views of the flows.
    ConfigData& Config() override { return m_config; }
    int SelectionMark() override;
    std::u16string SelectRow(int row) override;
    int EntryOfRow(int row) override;
    void RefreshDetail() override { OnClickCertList(); }
    ResetPwResult RunResetPw(const ResetPwSetup& setup) override;
    ChangeAuthInfoResult RunChangeAuthInfo(const ChangeAuthInfoSetup& setup) override;
    CacheSettingResult RunCacheSetting(const CacheSettingSetup& setup) override;
    std::optional<int> RunGetInput(int value) override;
    void EndDialog(int code) override;
    void StartCredentialSync() override;
    ConfigData SettingsCopy() override;
    void StoreSettings(const ConfigData& settings) override;

    QTreeWidget* CertList() const;
    QTreeWidget* DetailList() const;
    bool DetailVisible() const { return m_detailVisible; }

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(const kestrum::ui::Msg& msg) override;

private:
    ConfigData m_config;
    std::vector<CertRow> m_rows;  // CertRowMap: what each row shows
    bool m_detailVisible = true;
    QFont m_boldFont;
    QFont m_font;
    // Last: it goes first, so a run still going ends while everything it reaches is there.
    CredentialSyncWorker m_syncWorker;
};
