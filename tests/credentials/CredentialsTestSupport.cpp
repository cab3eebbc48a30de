/*
 * Defines the suite-wide PKI pointer, which CredentialsTest creates in SetUpTestSuite and deletes
 * in TearDownTestSuite.
 */
#include "CredentialsTestSupport.h"

TestPki* CredentialsTest::m_pki = nullptr;
