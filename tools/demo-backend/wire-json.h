#pragma once
// The JSON type of everything the demo backend reads and writes: members keep the order they were
// added in, so answers read naturally ("id" first).

#include <nlohmann/json.hpp>

using WireJson = nlohmann::ordered_json;
