// The per-fragment work on the capture queue, against a plain copy of the same bytes.
// Sizes: 480 frames (the 10 ms fragments asked of the server), 1024, and 100 ms.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "soundtap/pcm-conversion.h"
#include "soundtap/sample-buffer.h"

namespace {

// A ramp that starts again every 97 samples: with scale 0.5 it climbs from 0 to about 0.495, then
// drops to 0. A negative scale mirrors it, which gives the two channels different contents.
std::vector<float> samples(std::size_t count, float scale) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = scale * static_cast<float>(i % 97) / 97.0f;
    return values;
}

void interleaveTwoBuffers(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto left = samples(frames, 0.5f);
    const auto right = samples(frames, -0.5f);
    // The size of one channel, not of the pair: 480 frames make 1920 bytes.
    const auto bytes = static_cast<std::uint32_t>(frames * sizeof(float));
    const std::vector<AudioBuffer> buffers{AudioBuffer{1, bytes, left.data()}, AudioBuffer{1, bytes, right.data()}};
    for (auto _ : state) {
        auto chunk = interleaveBuffers(buffers, 2);
        benchmark::DoNotOptimize(chunk.data());
    }
    // Two channels of 4-byte floats are 8 bytes a frame, so 480 frames count as 3840 bytes. The
    // other benchmarks count the same way, which makes their rates comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * 8));
}

void memcpySameBytes(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto source = samples(frames * 2, 0.5f);
    // Allocated once, so this is the floor: the copy with no allocation in it.
    std::vector<float> target(frames * 2);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), frames * 8);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped or
        // merged across iterations.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * 8));
}

void memcpyIntoNewArray(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto source = samples(frames * 2, 0.5f);
    for (auto _ : state) {
        // The vector zeroes its elements before the copy overwrites them, so an iteration pays for
        // allocation, fill, copy and release.
        std::vector<float> target(frames * 2);
        std::memcpy(target.data(), source.data(), frames * 8);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * 8));
}

// The capture layer's side: the server's interleaved fragment split into planar buffers.
void splitIntoPlanarBuffers(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    const auto interleaved = samples(frames * 2, 0.5f);
    const auto* bytes = reinterpret_cast<const std::byte*>(interleaved.data());
    for (auto _ : state) {
        // The buffer is made and destroyed within the iteration, so its set-up and release are
        // timed along with the split.
        auto buffer = makePlanarSampleBuffer(bytes, frames, 2);
        benchmark::DoNotOptimize(buffer.storage.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * 8));
}

BENCHMARK(interleaveTwoBuffers)->Arg(480)->Arg(1024)->Arg(4800);
BENCHMARK(memcpySameBytes)->Arg(480)->Arg(1024)->Arg(4800);
BENCHMARK(memcpyIntoNewArray)->Arg(480)->Arg(1024)->Arg(4800);
BENCHMARK(splitIntoPlanarBuffers)->Arg(480)->Arg(1024)->Arg(4800);

}  // namespace

BENCHMARK_MAIN();
