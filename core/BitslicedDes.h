#pragma once
// Two-key triple DES of many blocks at once, bitsliced (BitslicedDesKernel.h), with the widest
// vectors this processor has. Gives the per-block cipher's result, several times faster.
#include "core/TripleDes.h"

#include <cstddef>

// Enciphers (mode 0) or deciphers (mode 1) in place the whole batches among the first `count`
// blocks; returns how many blocks that was, from the start (the rest is left to Des3CryptBlock).
std::size_t Des3CryptBitsliced(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode);

// The same for one vector width each (64 blocks a 64-bit lane): 2 lanes (any x86-64 processor),
// 4 (AVX2) and 8 (AVX-512); the wider ones only where the processor has them
// (Des3BitslicedWidthAvailable).
std::size_t Des3CryptBitsliced2(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode);
std::size_t Des3CryptBitsliced4(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode);
std::size_t Des3CryptBitsliced8(const Des3Context& context, unsigned char* blocks, std::size_t count, int mode);
bool Des3BitslicedWidthAvailable(int lanes);
