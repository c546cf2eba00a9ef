#pragma once
// The command line of quelt-demo-backend.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/demo-backend/demo-faults.h"
#include "tools/demo-backend/demo-store.h"

enum class DemoAction { serve, showHelp, showVersion };

struct DemoOptions {
    DemoAction action = DemoAction::serve;
    int port = 0;                       // 0: any free port
    std::optional<std::string> cookie;  // absent: a random one
    std::optional<std::string> controlToken;
    std::optional<std::string> sessionFile;
    std::optional<GeneratedSize> generated;  // absent: the hand-written sample
    TimerMode timerMode = TimerMode::runningWithOpenPause;
    FaultTable faults;
    int threads = 256;
};

// The arguments after the program name. The error text names the offending option.
[[nodiscard]] std::expected<DemoOptions, std::string> parseDemoOptions(std::span<const std::string_view> arguments);

[[nodiscard]] std::string demoHelpText();
