#pragma once
// Small signal checks on captured PCM: which tone a channel carries, where the sound is, and
// whether it runs on without a gap.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Little-endian float32 bytes as floats (a trailing partial float is left out).
[[nodiscard]] std::vector<float> floatsOf(std::string_view bytes);

// One channel of interleaved frames.
[[nodiscard]] std::vector<float> channelOf(std::span<const float> interleaved, std::size_t channel,
                                           std::size_t channelCount);

// Power of one frequency in the samples (Goertzel), normalised by the sample count.
[[nodiscard]] double tonePower(std::span<const float> samples, double frequency, double sampleRate);

struct Section {
    std::size_t first = 0;
    std::size_t end = 0;  // one past the last
};

// From the first to the last sample louder than `threshold`.
[[nodiscard]] std::optional<Section> soundSection(std::span<const float> samples, float threshold);

// The longest run of exact zeros inside the samples.
[[nodiscard]] std::size_t longestZeroRun(std::span<const float> samples);

// The largest deviation of the samples from the best-fitting sine of that frequency; small only if
// the sine runs on with no sample lost, repeated or inserted.
[[nodiscard]] double sineResidual(std::span<const float> samples, double frequency, double sampleRate);
