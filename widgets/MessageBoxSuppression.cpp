/*
 * Reads and writes do-not-show-again values in an INI file under the user's generic config folder,
 * keyed by a value prefix and a message id. Each call opens the file anew, and a store is synced
 * at once so that a later read finds it.
 */
#include "widgets/MessageBoxSuppression.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString SettingsPath(const std::u16string& company)
{
    // The name part of the running program's path, as the registry key used it.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!company.empty())
        path += QLatin1Char('/') + QString::fromStdU16String(company);
    // With an empty company and a program file named app, the path is
    // <config>/app/PPMessageBox.ini; with a company, it becomes
    // <config>/<company>/app/PPMessageBox.ini.
    return path + QLatin1Char('/') + program + QStringLiteral("/PPMessageBox.ini");
}

QString ValueName(const std::u16string& prefix, unsigned messageId)
{
    // Prefix and id are joined without a separator: prefix Box and id 12 give Box12.
    return QString::fromStdU16String(prefix) + QString::number(messageId);
}

}  // namespace

std::optional<unsigned> ReadMessageBoxSuppression(const std::u16string& prefix, const std::u16string& company,
                                                  unsigned messageId)
{
    if (prefix.empty())
        return std::nullopt;
    QSettings settings(SettingsPath(company), QSettings::IniFormat);
    bool ok = false;
    const unsigned value = settings.value(ValueName(prefix, messageId)).toUInt(&ok);
    // A stored value that is not a number, or is zero, reads as no suppression.
    if (!ok || value == 0)
        return std::nullopt;
    return value;
}

void StoreMessageBoxSuppression(const std::u16string& prefix, const std::u16string& company, unsigned messageId,
                                unsigned value)
{
    if (prefix.empty())
        return;
    QSettings settings(SettingsPath(company), QSettings::IniFormat);
    settings.setValue(ValueName(prefix, messageId), value);
    settings.sync();
}
