// The bitsliced cipher on AVX-512 vectors (this file is compiled for AVX-512; it runs only where the
// processor has it, see Des3CryptBitsliced).
#include "core/BitslicedDes.h"

#if defined(__x86_64__)
#define KESTRUM_DES_LANES 8
#include "core/BitslicedDesKernel.h"

std::size_t Des3CryptBitsliced8(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode)
{
    return CryptBatches(context, blocks, count, mode);
}
#else
std::size_t Des3CryptBitsliced8(const Des3Context&, unsigned char*, std::size_t, int)
{
    return 0;
}
#endif
