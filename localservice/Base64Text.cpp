/*
 * Encodes and decodes standard base64, produces its URL-safe unpadded variant and uppercase hex,
 * and draws random bytes, digits and tokens from OpenSSL's RAND_bytes. The encoder packs three
 * input bytes into a 24-bit value and emits four 6-bit alphabet indices. The decoder shifts 6 bits
 * per character into an accumulator and emits a byte whenever 8 are ready. The lenient decoder
 * filters its input and hands it to the strict one, while the URL-safe encoder and RandomToken
 * build on Base64Encode.
 */
#include "localservice/Base64Text.h"

#include <stdexcept>

#include <openssl/rand.h>

namespace localservice {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value in the standard alphabet, or -1 for anything else, including
// '=', '-' and '_'.
int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    // Each started group of three bytes becomes four characters; 4 bytes reserve (4+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
                     | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // Example: 5 bytes leave rest 2 after one full group, which becomes three characters and one
    // '='.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text)
{
    std::size_t padding = 0;
    // At most two '=' are removed; a third stays in the text and DecodeChar rejects it.
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    // Padding counts toward the length, so "QQ==" passes (2+2) while "QQ=" fails (2+1).
    if ((text.size() + padding) % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = DecodeChar(c);
        if (v < 0)
            return std::nullopt;
        // Shifting drops old high bits, but only the lowest bits+8 bits, at most 14, are ever
        // read. Leftover bits after the last character, such as 4 from "QQ", are dropped.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::optional<std::string> Base64DecodeLenient(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        // '=' is kept wherever it appears, so one in the middle still makes the strict decode
        // fail.
        if (DecodeChar(c) >= 0 || c == '=')
            kept += c;
    }
    return Base64Decode(kept);
}

std::string Base64UrlEncode(std::string_view bytes)
{
    std::string out = Base64Encode(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

std::string HexUpper(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string RandomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // RAND_bytes reports success with 1; a zero count skips the call and yields an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return out;
}

std::string RandomDigits(std::size_t count)
{
    std::string out;
    while (out.size() < count) {
        for (unsigned char b : RandomBytes(count)) {
            // Bytes 250 to 255 are discarded, so each digit comes from 25 of 250 equally likely
            // values. The outer loop draws again until count digits are kept.
            if (b < 250 && out.size() < count)
                out += static_cast<char>('0' + b % 10);  // no modulo bias
        }
    }
    return out;
}

std::string RandomToken(std::size_t bytes)
{
    return Base64UrlEncode(RandomBytes(bytes));
}

}  // namespace localservice
