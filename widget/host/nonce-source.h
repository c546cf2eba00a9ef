#pragma once
// The nonces of the host's pages: one generator, seeded once from the kernel, serves every page of
// the process that owns it (a ChaCha20 keystream; nonces must be unguessable, not only distinct).

#include <array>
#include <cstdint>
#include <expected>
#include <string>

struct NonceSource {
    std::array<std::uint32_t, 8> key{};
    std::uint64_t counter = 0;  // one block per nonce
};

// A source keyed from getrandom, or why the kernel gave no randomness.
[[nodiscard]] std::expected<NonceSource, std::string> seededNonceSource();

// 24 characters of base64: 18 bytes of the next block.
[[nodiscard]] std::string nextNonce(NonceSource& source);

// One ChaCha20 block (20 rounds) of `key` at `counter` with a zero nonce; exposed for its test.
[[nodiscard]] std::array<std::uint32_t, 16> chachaBlock(const std::array<std::uint32_t, 8>& key, std::uint64_t counter,
                                                        std::array<std::uint32_t, 3> nonce = {});
