/*
 * Triple-DES over batches of blocks in bitsliced form. The shared kernel header is compiled here
 * for two lanes, and the entry point picks among the two-, four- and eight-lane versions by what
 * the processor supports.
 */
#include "core/BitslicedDes.h"

#define KESTRUM_DES_LANES 2
#include "core/BitslicedDesKernel.h"

std::size_t Des3CryptBitsliced2(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode)
{
    return CryptBatches(context, blocks, count, mode);
}

bool Des3BitslicedWidthAvailable(int lanes)
{
#if defined(__x86_64__)
    switch (lanes) {
    case 2: return true;
    case 4: return __builtin_cpu_supports("avx2");
    case 8: return __builtin_cpu_supports("avx512f");
    default: return false;
    }
#else
    return lanes == 2;
#endif
}

std::size_t Des3CryptBitsliced(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode)
{
    // Decided once on the first call, widest first. Off x86-64 only two lanes are reported as
    // available.
    static const int widest = Des3BitslicedWidthAvailable(8) ? 8 : Des3BitslicedWidthAvailable(4) ? 4 : 2;
    switch (widest) {
    case 8: return Des3CryptBitsliced8(context, blocks, count, mode);
    case 4: return Des3CryptBitsliced4(context, blocks, count, mode);
    default: return Des3CryptBitsliced2(context, blocks, count, mode);
    }
}
