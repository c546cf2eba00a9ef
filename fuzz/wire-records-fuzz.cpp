// Every backend answer body, decoded as each payload the client asks for and converted as the
// client converts it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "widget/backend/wire-conversion.h"
#include "widget/backend/wire-records.h"

// Runs one input through four decodings in turn, so a body that fits several payload shapes is
// checked as each of them. A body that does not decode as one payload just skips that step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body{reinterpret_cast<const char*>(data), size};
    (void)decodeEnvelope<std::vector<WorkspaceDto>>(body);
    (void)decodeEnvelope<IgnoredDto>(body);
    if (auto tasks = decodeEnvelope<MyTasksDto>(body)) {
        auto count = tasks->items.size();
        auto converted = tasksFromDto(std::move(*tasks), "w1");
        FUZZ_CHECK(converted.size() == count);
        for (const auto& task : converted) FUZZ_CHECK(!task.dueAt || isUsableInstant(*task.dueAt));
        // Merging a list with itself must keep both copies of each task: 3 items give 6, so equal
        // tasks are not folded together.
        auto merged = mergeByDue({converted, converted});
        FUZZ_CHECK(merged.size() == 2 * count);
    }
    if (auto timer = decodeEnvelope<MyTimerDto>(body)) {
        // The clocks reach far into both directions; a conversion may yield nothing, but what it
        // yields must hold usable instants.
        for (double now : {0.0, 763637400.25, -6e10, 2.5e11}) {
            auto converted = timerFromDto(*timer, Instant{now});
            if (!converted) continue;
            FUZZ_CHECK(isUsableInstant(converted->countedSince));
            FUZZ_CHECK(!converted->awaySince || isUsableInstant(*converted->awaySince));
        }
    }
    return 0;
}
