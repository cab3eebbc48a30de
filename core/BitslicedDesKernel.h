#pragma once
// Two-key triple DES of many blocks at once, bitsliced: bit i of 64 x KESTRUM_DES_LANES blocks is
// one vector word, so each step of the cipher treats all of them with a few bitwise operations
// (the permutations cost nothing: they only choose words; the S-boxes are boolean functions of
// their six input words). Each file that includes this header defines KESTRUM_DES_LANES first and
// builds its own copy (internal linkage) for the instruction set it is compiled for.
//
// The result is the per-block cipher's (Des3CryptBlock) for every block; the tests compare them.
#include "core/DesTables.h"
#include "core/TripleDes.h"

#include <cstddef>
#include <cstdint>

#ifndef KESTRUM_DES_LANES
#error "define KESTRUM_DES_LANES (64-bit lanes of a word) before including this header"
#endif

namespace {

using Word = std::uint64_t __attribute__((vector_size(8 * KESTRUM_DES_LANES)));
constexpr std::size_t kLanes = KESTRUM_DES_LANES;
constexpr std::size_t kBatch = 64 * kLanes;  // blocks a batch

// The order in which an S-box's six inputs (b1..b6 of FIPS 46-3, 0..5 here) are decided on, the
// first at the top: the row bits b1 and b6 last, so that the small functions at the bottom, of
// the row bits alone, are few and shared.
constexpr int kInputOrder[6] = {1, 2, 3, 4, 0, 5};

// Truth tables of the S-boxes' output bits (0 the most significant): bit v is the output for the
// inputs whose values, in kInputOrder, are the bits of v from the top.
constexpr auto kSBoxTruth = [] {
    struct Tables {
        std::uint64_t of[8][4];
    } t{};
    for (int box = 0; box < 8; ++box) {
        for (int v = 0; v < 64; ++v) {
            int b[6] = {};
            for (int level = 0; level < 6; ++level)
                b[kInputOrder[level]] = (v >> (5 - level)) & 1;
            const int row = b[0] * 2 + b[5];
            const int column = b[1] * 8 + b[2] * 4 + b[3] * 2 + b[4];
            const int value = kDesSBox[box][row * 16 + column];
            for (int out = 0; out < 4; ++out)
                if ((value >> (3 - out)) & 1)
                    t.of[box][out] |= std::uint64_t(1) << v;
        }
    }
    return t;
}();

// The function of `in` (words in kInputOrder, from `Level` on) whose truth table is T, as a tree
// of selections on one input at a time. Equal subtrees of one S-box's outputs are equal
// expressions, which the compiler computes once.
template <std::uint64_t T, int Level>
[[gnu::always_inline]] inline Word Evaluate(const Word* in)
{
    if constexpr (Level == 6) {
        return T & 1 ? ~Word{} : Word{};
    } else {
        constexpr int half = 1 << (5 - Level);
        constexpr std::uint64_t mask = half == 32 ? 0xFFFFFFFFu : (std::uint64_t(1) << half) - 1;
        constexpr std::uint64_t low = T & mask;
        constexpr std::uint64_t high = (T >> half) & mask;
        if constexpr (low == high) {
            return Evaluate<low, Level + 1>(in);
        } else if constexpr (Level == 5) {
            return low ? ~in[5] : in[5];
        } else {
            const Word a = Evaluate<low, Level + 1>(in);
            const Word b = Evaluate<high, Level + 1>(in);
            return a ^ ((a ^ b) & in[Level]);
        }
    }
}

template <int Box>
[[gnu::always_inline]] inline void SBox(const Word* expanded, Word* out)
{
    Word in[6];
    for (int level = 0; level < 6; ++level)
        in[level] = expanded[6 * Box + kInputOrder[level]];
    out[4 * Box + 0] = Evaluate<kSBoxTruth.of[Box][0], 0>(in);
    out[4 * Box + 1] = Evaluate<kSBoxTruth.of[Box][1], 0>(in);
    out[4 * Box + 2] = Evaluate<kSBoxTruth.of[Box][2], 0>(in);
    out[4 * Box + 3] = Evaluate<kSBoxTruth.of[Box][3], 0>(in);
}

// Transposes, in each lane, the 64 x 64 bit matrix whose rows are words[0..63] (bits counted from
// the top): bit j of row i trades places with bit i of row j. Its own inverse.
void Transpose(Word* words)
{
    std::uint64_t mask = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const Word t = (words[k] ^ (words[k | j] >> j)) & mask;
            words[k] ^= t;
            words[k | j] ^= t << j;
        }
    }
}

// The 48 key bits of each of the 48 rounds of one direction, as masks (all ones for a set bit).
struct RoundKeys {
    std::uint64_t bit[48][48];
};

void ExpandRoundKeys(const std::uint32_t* schedule, RoundKeys& keys)
{
    for (int round = 0; round < 48; ++round) {
        for (int i = 0; i < 48; ++i) {
            const int group = i / 6;
            const std::uint32_t word = schedule[2 * round + group / 4];
            const std::uint32_t value = (word >> (24 - 8 * (group % 4))) & 0x3F;
            keys.bit[round][i] = ((value >> (5 - i % 6)) & 1) ? ~std::uint64_t(0) : 0;
        }
    }
}

// One batch of kBatch blocks in place.
void CryptBatch(const RoundKeys& keys, unsigned char* blocks)
{
    Word bits[64];
    for (std::size_t row = 0; row < 64; ++row) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const unsigned char* b = blocks + 8 * (lane * 64 + row);
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | b[i];
            bits[row][lane] = value;
        }
    }
    // Now bits[i] holds bit i + 1 (FIPS numbering) of every block.
    Transpose(bits);
    Word halves[64];
    for (int i = 0; i < 64; ++i)
        halves[i] = bits[kDesIp[i] - 1];
    Word* left = halves;
    Word* right = halves + 32;
    for (int pass = 0; pass < 3; ++pass) {
        for (int round = 0; round < 16; ++round) {
            const std::uint64_t* key = keys.bit[pass * 16 + round];
            Word expanded[48];
            for (int i = 0; i < 48; ++i)
                expanded[i] = right[kDesE.at[i] - 1] ^ key[i];
            Word substituted[32];
            SBox<0>(expanded, substituted);
            SBox<1>(expanded, substituted);
            SBox<2>(expanded, substituted);
            SBox<3>(expanded, substituted);
            SBox<4>(expanded, substituted);
            SBox<5>(expanded, substituted);
            SBox<6>(expanded, substituted);
            SBox<7>(expanded, substituted);
            for (int i = 0; i < 32; ++i)
                left[i] ^= substituted[kDesP[i] - 1];
            Word* const next = left;
            left = right;
            right = next;
        }
        // The pre-output R16 L16, which the next pass's initial permutation would undo.
        Word* const next = left;
        left = right;
        right = next;
    }
    Word preOutput[64];
    for (int i = 0; i < 32; ++i) {
        preOutput[i] = left[i];
        preOutput[32 + i] = right[i];
    }
    for (int i = 0; i < 64; ++i)
        bits[i] = preOutput[kDesFp.at[i] - 1];
    Transpose(bits);
    for (std::size_t row = 0; row < 64; ++row) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            unsigned char* b = blocks + 8 * (lane * 64 + row);
            std::uint64_t value = bits[row][lane];
            for (int i = 7; i >= 0; --i) {
                b[i] = static_cast<unsigned char>(value);
                value >>= 8;
            }
        }
    }
}

// Every whole batch of the first `count` blocks in place; the blocks done.
std::size_t CryptBatches(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode)
{
    const std::size_t batches = count / kBatch;
    if (batches == 0)
        return 0;
    RoundKeys keys;
    ExpandRoundKeys(mode == 0 ? context.esk : context.dsk, keys);
    for (std::size_t batch = 0; batch < batches; ++batch)
        CryptBatch(keys, blocks + 8 * kBatch * batch);
    return batches * kBatch;
}

}  // namespace
