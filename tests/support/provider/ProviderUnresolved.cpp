// A provider library that cannot be loaded: it needs a symbol that no library defines.
extern "C" int kestrum_test_symbol_defined_nowhere();

extern "C" int kestrum_test_provider_version()
{
    return kestrum_test_symbol_defined_nowhere();
}
