#pragma once
// Whether the test program runs in a network namespace of its own (OwnNetworkMain.cpp).
bool InOwnNetwork();
