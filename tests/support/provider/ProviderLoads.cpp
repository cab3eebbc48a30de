// A provider library that loads cleanly.
extern "C" int kestrum_test_provider_version()
{
    return 2;
}
