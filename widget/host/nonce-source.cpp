/*
 * Turns a key filled once from the kernel and a running counter into page nonces, each the base64
 * text of the start of a fresh ChaCha20 block. Nothing here locks, and a copied source would
 * repeat nonces, so draws must share one source and not overlap.
 */
#include "widget/host/nonce-source.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "common/system-error.h"

namespace {

// The order matters: each step reads the word that the step before it has just changed.
void quarterRound(std::array<std::uint32_t, 16>& s, int a, int b, int c, int d) {
    s[a] += s[b], s[d] = std::rotl(s[d] ^ s[a], 16);
    s[c] += s[d], s[b] = std::rotl(s[b] ^ s[c], 12);
    s[a] += s[b], s[d] = std::rotl(s[d] ^ s[a], 8);
    s[c] += s[d], s[b] = std::rotl(s[b] ^ s[c], 7);
}

}  // namespace

std::array<std::uint32_t, 16> chachaBlock(const std::array<std::uint32_t, 8>& key, std::uint64_t counter,
                                          std::array<std::uint32_t, 3> nonce) {
    // The block counter is 32 bits in the standard's layout; the first nonce word carries the rest.
    std::array<std::uint32_t, 16> input{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    std::memcpy(&input[4], key.data(), 32);
    input[12] = std::uint32_t(counter);
    // At counter 2^32, word 12 is back at 0 and this flips the lowest bit of word 13, so the block
    // still differs from block 0.
    input[13] = nonce[0] ^ std::uint32_t(counter >> 32);
    input[14] = nonce[1];
    input[15] = nonce[2];
    auto state = input;
    for (int round = 0; round < 10; ++round) {
        // Each pass mixes the four columns, then the four diagonals: two rounds, twenty in all.
        quarterRound(state, 0, 4, 8, 12), quarterRound(state, 1, 5, 9, 13);
        quarterRound(state, 2, 6, 10, 14), quarterRound(state, 3, 7, 11, 15);
        quarterRound(state, 0, 5, 10, 15), quarterRound(state, 1, 6, 11, 12);
        quarterRound(state, 2, 7, 8, 13), quarterRound(state, 3, 4, 9, 14);
    }
    // Without this addition the rounds could be run backwards from the output to the key.
    for (std::size_t i = 0; i < state.size(); ++i) state[i] += input[i];
    return state;
}

std::expected<NonceSource, std::string> seededNonceSource() {
    NonceSource source;
    auto* bytes = reinterpret_cast<unsigned char*>(source.key.data());
    std::size_t filled = 0;
    // A call may fill only part of the key or be interrupted by a signal, so the loop resumes at
    // the first unfilled byte.
    while (filled < sizeof source.key) {
        auto got = ::getrandom(bytes + filled, sizeof source.key - filled, 0);
        if (got > 0)
            filled += std::size_t(got);
        else if (errno != EINTR)
            return std::unexpected(systemErrorText("getrandom"));
    }
    return source;
}

std::string nextNonce(NonceSource& source) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto block = chachaBlock(source.key, source.counter++);
    std::array<std::uint8_t, 18> bytes{};
    std::memcpy(bytes.data(), block.data(), bytes.size());
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make four 6-bit indexes: 0, 0, 1 gives "AAAB".
        std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += alphabet[(chunk >> shift) & 63];
    }
    return out;
}
