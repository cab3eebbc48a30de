#include "CredentialsTestSupport.h"

TestPki* CredentialsTest::pki_ = nullptr;
