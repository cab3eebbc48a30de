#include "credentials/StartupCleanup.h"

#include "core/SettingsFile.h"
#include "core/WriteLog.h"
#include "credentials/CertificateRemoval.h"
#include "credentials/SystemCertificateStores.h"

#include <filesystem>

void RemoveStaleCspCertificatesAtStartup(const ConfigData& settings, bool settingsLoaded)
{
    std::error_code error;
    const bool fileExists = std::filesystem::exists(SettingsFilePath(), error) || error;
    if (!settingsLoaded && fileExists) {
        WriteLog("Settings file not loaded: installed certificates are kept.\n");
        return;
    }
    // Before the main window, on the GUI thread: a store that another program keeps locked is
    // left for the next start after a short wait.
    FolderCertificateStores stores = SystemCertificateStores(StoreHolding::PerOperation, kStoreLockWaitOnGuiThread);
    RemoveStaleCspCertificates(settings, stores);
}

void RemoveStaleCspCertificatesAtStartup()
{
    ConfigData settings;
    const bool loaded = settings.LoadFromFile();
    RemoveStaleCspCertificatesAtStartup(settings, loaded);
}
