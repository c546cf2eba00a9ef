#pragma once
// The backend's answer bodies as records. Every body is an envelope {"data": payload}. Decoding is
// all or nothing: a required member missing, null or of another type, or an optional member of
// another type, fails the whole answer; unknown members are ignored; timestamps stay text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WorkspaceDto {
    std::string id;
    friend bool operator==(const WorkspaceDto&, const WorkspaceDto&) = default;
};

struct StatusRefDto {
    std::string id;
    friend bool operator==(const StatusRefDto&, const StatusRefDto&) = default;
};

struct MyTaskDto {
    std::string id;
    std::string title;
    std::optional<std::string> dueAt;
    std::string boardId;
    std::string boardName;
    std::optional<std::string> boardColor;
    std::optional<StatusRefDto> doneColumn;
    friend bool operator==(const MyTaskDto&, const MyTaskDto&) = default;
};

struct MyTasksDto {
    std::vector<MyTaskDto> items;
    friend bool operator==(const MyTasksDto&, const MyTasksDto&) = default;
};

struct MyTimerDto {
    struct Card {
        std::string id;
        std::string title;
        std::string boardId;
        std::string workspaceId;
        friend bool operator==(const Card&, const Card&) = default;
    };
    struct Timer {
        std::string startedAt;
        std::optional<Card> card;
        friend bool operator==(const Timer&, const Timer&) = default;
    };
    struct Span {
        std::string startedAt;
        std::optional<std::string> endedAt;
        std::string status;
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Autopause {
        std::vector<Span> spans;
        friend bool operator==(const Autopause&, const Autopause&) = default;
    };

    std::optional<Timer> timer;
    std::string now;
    std::optional<Autopause> autopause;
    friend bool operator==(const MyTimerDto&, const MyTimerDto&) = default;
};

// Accepts any JSON value, null included; only its presence in the envelope counts.
struct IgnoredDto {
    friend bool operator==(const IgnoredDto&, const IgnoredDto&) = default;
};

// Deeper than this, or with more values than this, an answer is refused before it is parsed: a
// parse costs tens of bytes for each value, whatever its few bytes of text (a 1 MB answer of empty
// arrays parses into some 25 MB). The deepest record here is five levels down; 50 tasks with every
// member the widget reads make some 600 values, so the limits leave room for what a backend adds.
inline constexpr int maxAnswerDepth = 64;
inline constexpr std::size_t maxAnswerValues = 50'000;

// The envelope's payload, or why the body is not an object with a usable "data": the parser's words,
// or where the first unusable member is ("data.items[3].title: missing, null or not a string").
// Instantiated for std::vector<WorkspaceDto>, MyTasksDto, MyTimerDto and IgnoredDto.
template <class Payload>
[[nodiscard]] std::expected<Payload, std::string> decodeEnvelope(std::string_view body);
