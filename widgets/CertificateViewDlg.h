#pragma once
// Our stand-in for the system's certificate viewer: a modal, read-only window on one
// certificate with the fields a user checks before signing and its certification path. The
// text can be selected and copied; Escape or Close ends it. The field names stay in English,
// as the system's own viewer's would; the title is the caller's, the button follows the
// interface language. GUI thread only.
#include "core/ConfigData.h"
#include "platform/CertificateFields.h"
#include "platform/CertificationPath.h"
#include "platform/ui/Dialog.h"

#include <QFont>

#include <string>
#include <vector>

class QTextEdit;
class QTreeWidget;

class CCertificateViewDlg : public kestrum::ui::CDialog {
public:
    static constexpr int kTemplateId = 3000;
    static constexpr int kFields = 3001;
    static constexpr int kPathLabel = 3002;
    static constexpr int kPath = 3003;

    explicit CCertificateViewDlg(kestrum::ui::CWnd* parent = nullptr);

    // Set before the run; an empty title keeps the template's "Certificate".
    std::u16string m_title;
    std::vector<CertificateField> m_fields;
    std::vector<CertificationPathElement> m_path;  // from the top down to the certificate

    QTextEdit* Fields() const;
    QTreeWidget* Path() const;

protected:
    bool OnInitDialog() override;

private:
    ConfigData m_config;  // loaded only for the language
    QFont m_font;
    QFont m_boldFont;
};
