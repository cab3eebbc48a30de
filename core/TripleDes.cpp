#include "core/TripleDes.h"

#include "core/BitslicedDes.h"
#include "core/DesTables.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Output bit i (from 1 at the top of an outBits-wide value) is input bit table[i-1] of an
// inBits-wide value.
template <size_t N>
constexpr std::uint64_t Permute(std::uint64_t in, const unsigned char (&table)[N], int inBits)
{
    std::uint64_t out = 0;
    for (size_t i = 0; i < N; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    return out;
}

struct Tables {
    // S-box lookup merged with the P permutation, indexed by S-box and 6-bit input.
    std::uint32_t sp[8][64];
    unsigned char fp[64];
};

constexpr Tables MakeTables()
{
    Tables t{};
    for (int box = 0; box < 8; ++box) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 0xF;
            const std::uint64_t s = std::uint64_t(kDesSBox[box][row * 16 + col]) << (28 - 4 * box);
            t.sp[box][v] = static_cast<std::uint32_t>(Permute(s, kDesP, 32));
        }
    }
    for (int i = 0; i < 64; ++i)
        t.fp[kDesIp[i] - 1] = static_cast<unsigned char>(i + 1);
    return t;
}

constexpr Tables kTables = MakeTables();

// The initial and final permutations by byte: the permuted image of each byte value at each
// byte position, so that a block takes eight lookups instead of 64 bit moves.
struct BlockPermutations {
    std::uint64_t ip[8][256];
    std::uint64_t fp[8][256];
};

BlockPermutations MakeBlockPermutations()
{
    BlockPermutations t{};
    for (int position = 0; position < 8; ++position) {
        for (int v = 0; v < 256; ++v) {
            const std::uint64_t in = std::uint64_t(v) << (56 - 8 * position);
            t.ip[position][v] = Permute(in, kDesIp, 64);
            t.fp[position][v] = Permute(in, kTables.fp, 64);
        }
    }
    return t;
}

const BlockPermutations kBlockPermutations = MakeBlockPermutations();

std::uint64_t PermuteBlock(std::uint64_t block, const std::uint64_t (&table)[8][256])
{
    std::uint64_t out = 0;
    for (int position = 0; position < 8; ++position)
        out |= table[position][(block >> (56 - 8 * position)) & 0xFF];
    return out;
}

// The round function: expansion E, key mixing, S-boxes and P. Group i of E(R) is bits
// 4i .. 4i+5 of R (bit 0 standing for bit 32), that is R rotated right by 27 - 4i; the round
// key holds the eight 6-bit groups one per byte.
inline std::uint32_t Feistel(std::uint32_t r, std::uint32_t k0, std::uint32_t k1)
{
    const auto& sp = kTables.sp;
    return sp[0][(std::rotr(r, 27) ^ (k0 >> 24)) & 0x3F] | sp[1][(std::rotr(r, 23) ^ (k0 >> 16)) & 0x3F]
           | sp[2][(std::rotr(r, 19) ^ (k0 >> 8)) & 0x3F] | sp[3][(std::rotr(r, 15) ^ k0) & 0x3F]
           | sp[4][(std::rotr(r, 11) ^ (k1 >> 24)) & 0x3F] | sp[5][(std::rotr(r, 7) ^ (k1 >> 16)) & 0x3F]
           | sp[6][(std::rotr(r, 3) ^ (k1 >> 8)) & 0x3F] | sp[7][(std::rotr(r, 31) ^ k1) & 0x3F];
}

void CryptRounds(const std::uint32_t* keys, const unsigned char in[8], unsigned char out[8])
{
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | in[i];
    block = PermuteBlock(block, kBlockPermutations.ip);
    std::uint32_t l = static_cast<std::uint32_t>(block >> 32);
    std::uint32_t r = static_cast<std::uint32_t>(block);
    for (std::size_t pass = 0; pass < 3; ++pass) {
        for (std::size_t round = 0; round < 16; ++round) {
            const std::uint32_t* k = keys + 2 * (pass * 16 + round);
            const std::uint32_t next = l ^ Feistel(r, k[0], k[1]);
            l = r;
            r = next;
        }
        std::swap(l, r);  // the pre-output R16 L16, which the next pass's IP would undo
    }
    block = PermuteBlock((std::uint64_t(l) << 32) | r, kBlockPermutations.fp);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(block);
        block >>= 8;
    }
}

void CopyReversed(const DesSchedule from, std::uint32_t* to)
{
    for (std::size_t round = 0; round < 16; ++round) {
        to[2 * round] = from[2 * (15 - round)];
        to[2 * round + 1] = from[2 * (15 - round) + 1];
    }
}

}  // namespace

void DesSetKey(const unsigned char key[8], DesSchedule schedule)
{
    std::uint64_t k = 0;
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | key[i];
    const std::uint64_t cd = Permute(k, kDesPc1, 64);
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
    for (std::size_t round = 0; round < 16; ++round) {
        const int n = kDesRotations[round];
        c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
        d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
        const std::uint64_t sub = Permute((std::uint64_t(c) << 28) | d, kDesPc2, 56);
        std::uint32_t words[2] = {0, 0};
        for (int group = 0; group < 8; ++group) {
            const std::uint32_t bits = static_cast<std::uint32_t>(sub >> (42 - 6 * group)) & 0x3F;
            words[group / 4] |= bits << (24 - 8 * (group % 4));
        }
        schedule[2 * round] = words[0];
        schedule[2 * round + 1] = words[1];
    }
}

void Des3SetKey2(Des3Context& context, const unsigned char k1[8], const unsigned char k2[8])
{
    DesSchedule s1;
    DesSchedule s2;
    DesSetKey(k1, s1);
    DesSetKey(k2, s2);
    // Encryption: E(K1), D(K2), E(K1).
    std::memcpy(context.esk, s1, sizeof s1);
    CopyReversed(s2, context.esk + 32);
    std::memcpy(context.esk + 64, s1, sizeof s1);
    // Decryption: D(K1), E(K2), D(K1).
    CopyReversed(s1, context.dsk);
    std::memcpy(context.dsk + 32, s2, sizeof s2);
    CopyReversed(s1, context.dsk + 64);
}

int Des3CryptBlock(const Des3Context& context, const unsigned char in[8], unsigned char out[8], int mode)
{
    CryptRounds(mode == 0 ? context.esk : context.dsk, in, out);
    return 0;
}

std::optional<DesKeyPair> DesKeyPair::FromText(std::string_view k1, std::string_view k2)
{
    if (k1.size() != 8 || k2.size() != 8)
        return std::nullopt;
    DesKeyPair pair;
    std::memcpy(pair.k1.data(), k1.data(), 8);
    std::memcpy(pair.k2.data(), k2.data(), 8);
    return pair;
}

namespace {

// Every block of `data` (a whole number of blocks) in place. The blocks are independent (ECB),
// so a long text, such as the settings of a user with many credentials, is shared out among a
// few threads, each joined before this returns. They take small runs of blocks in turn, so that
// a thread the system lets wait (a busy machine) holds back no more than its run.
void CryptBlocks(const DesKeyPair& keys, std::string& data, int mode)
{
    Des3Context context;
    Des3SetKey2(context, keys.k1.data(), keys.k2.data());
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    constexpr std::size_t kBlocksPerThread = 16384;  // 128 kB: less is not worth a thread
    constexpr std::size_t kBlocksPerRun = 2048;
    constexpr std::size_t kMostThreads = 8;
    const std::size_t blocks = data.size() / 8;
    std::atomic<std::size_t> nextRun{0};
    const auto crypt = [&context, &nextRun, bytes, blocks, mode] {
        for (;;) {
            const std::size_t first = nextRun.fetch_add(kBlocksPerRun);
            if (first >= blocks)
                return;
            const std::size_t end = std::min(blocks, first + kBlocksPerRun);
            const std::size_t batched = Des3CryptBitsliced(context, bytes + 8 * first, end - first, mode);
            for (std::size_t k = first + batched; k < end; ++k)
                Des3CryptBlock(context, bytes + 8 * k, bytes + 8 * k, mode);
        }
    };
    const std::size_t threads =
        std::clamp<std::size_t>(blocks / kBlocksPerThread, 1,
                                std::min<std::size_t>(kMostThreads, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(crypt);
    crypt();
}

}  // namespace

std::string Des3EncryptPadded(const DesKeyPair& keys, std::string_view plain)
{
    const size_t n = 8 - plain.size() % 8;
    std::string data(plain);
    data.append(n, static_cast<char>(n));
    CryptBlocks(keys, data, 0);
    return data;
}

std::optional<std::string> Des3DecryptBlocks(const DesKeyPair& keys, std::string_view cipher)
{
    std::string data(cipher);
    if (!Des3DecryptBlocksInPlace(keys, data))
        return std::nullopt;
    return data;
}

bool Des3DecryptBlocksInPlace(const DesKeyPair& keys, std::string& data)
{
    if (data.size() % 8 != 0)
        return false;
    CryptBlocks(keys, data, 1);
    return true;
}
