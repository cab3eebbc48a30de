#pragma once
// The commands of the credential page on the selected credential: passphrase change and
// reset, the authorization e-mail and phone change, the passphrase cache and SCAL settings.
#include "credentials/CertPageAccess.h"

// CListCertView::OnChangePassphrase (command 2013) and OnResetPassphrase (2014).
void ChangePassphrase(CertPageAccess& page);
void ResetPassphrase(CertPageAccess& page);

// CListCertView::OnChangeCredentialEmail (2015) and OnChangeCredentialPhone (2016).
enum class ContactKind {
    Email = 0,
    Phone = 1
};
void ChangeCredentialContact(CertPageAccess& page, ContactKind kind);

// CListCertView::OnCacheSettings (2017) and OnEditScal (2018).
void EditCacheSettings(CertPageAccess& page);
void EditScal(CertPageAccess& page);
