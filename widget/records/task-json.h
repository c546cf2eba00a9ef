#pragma once
// The task object of widget-cache.json and of entry JSON: the field names as members, absent
// optional fields left out, dueAt as a time number.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "widget/records/widget-task.h"

// False when a text is not valid UTF-8 or dueAt is not a finite number.
[[nodiscard]] bool appendTaskJson(std::string& out, const WidgetTask& task);

// Room for the task's JSON text in most cases, so that long lists are encoded into one buffer.
[[nodiscard]] std::size_t estimatedTaskJsonSize(const WidgetTask& task);

// Absent when a required member is missing, null or of another type, or an optional one has a
// wrong type (null counts as absent).
[[nodiscard]] std::optional<WidgetTask> decodeTaskJson(const nlohmann::json& object);
