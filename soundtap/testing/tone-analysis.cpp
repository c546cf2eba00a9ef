/*
 * Turns captured bytes into samples and measures them. A capture goes through floatsOf and then
 * channelOf, and the resulting single channel feeds the measuring functions. They are independent
 * of each other and keep no state.
 */
#include "soundtap/testing/tone-analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

std::vector<float> floatsOf(std::string_view bytes) {
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

// Takes every channelCount-th sample from `channel` on: for channel 1 of 2, the indices 1, 3, 5.
// channelCount must not be zero.
std::vector<float> channelOf(std::span<const float> interleaved, std::size_t channel, std::size_t channelCount) {
    std::vector<float> samples;
    samples.reserve(interleaved.size() / channelCount);
    for (std::size_t i = channel; i < interleaved.size(); i += channelCount) samples.push_back(interleaved[i]);
    return samples;
}

double tonePower(std::span<const float> samples, double frequency, double sampleRate) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Dividing by the squared count makes the result independent of length: a sine of amplitude
    // 0.5 over whole periods gives about 0.5² / 4 = 0.0625.
    return samples.empty() ? 0.0 : power / static_cast<double>(samples.size() * samples.size());
}

std::optional<Section> soundSection(std::span<const float> samples, float threshold) {
    const auto loud = [&](float sample) { return std::fabs(sample) > threshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) return std::nullopt;
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    // The reverse search already yields one past the last loud sample: for 0, 1, 1, 0 and
    // threshold 0.5, `last` is one step from rbegin, so the end is 4 - 1 = 3 and the section is 1
    // to 3.
    return Section{static_cast<std::size_t>(first - samples.begin()), static_cast<std::size_t>(samples.rend() - last)};
}

std::size_t longestZeroRun(std::span<const float> samples) {
    std::size_t longest = 0;
    std::size_t current = 0;
    for (float sample : samples) {
        current = sample == 0.0f ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

double sineResidual(std::span<const float> samples, double frequency, double sampleRate) {
    // Least squares for a·sin + b·cos at the known frequency.
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double s = std::sin(step * static_cast<double>(n));
        const double c = std::cos(step * static_cast<double>(n));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += samples[n] * s;
        xc += samples[n] * c;
    }
    const double determinant = ss * cc - sc * sc;
    // The fit has no single solution for empty input, one sample or frequency 0, where the sine
    // sum is zero. Infinity then fails any upper limit.
    if (determinant == 0.0) return INFINITY;
    // Cramer's rule on the two normal equations. Fitting both a and b leaves phase and amplitude
    // free, so the capture may begin anywhere in the tone.
    const double a = (xs * cc - xc * sc) / determinant;
    const double b = (xc * ss - xs * sc) / determinant;
    double worst = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double model = a * std::sin(step * static_cast<double>(n)) + b * std::cos(step * static_cast<double>(n));
        worst = std::max(worst, std::fabs(samples[n] - model));
    }
    return worst;
}
