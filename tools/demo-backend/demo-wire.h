#pragma once
// The store's records as the JSON payloads the widget reads; the routes wrap them in {"data":...}.

#include "tools/demo-backend/demo-store.h"
#include "tools/demo-backend/wire-json.h"

// [{"id":...,"name":...},...]
[[nodiscard]] WireJson workspacesJson(const DemoStore& store);
// {"id","title","dueAt","boardId","boardName","boardColor","doneColumn":{"id","name"},"columnId"}:
// an undated card or a board without colour sends null, a board without done column leaves it out.
[[nodiscard]] WireJson taskJson(const CardPlace& place);
// {"items":[task,...]}
[[nodiscard]] WireJson myTasksJson(const std::vector<CardPlace>& places);
// {"timer":{"id","startedAt","card":{...}},"now":...,"autopause":{"spans":[...]}}, or "timer": null.
[[nodiscard]] WireJson timerJson(const DemoStore& store, DemoTime now);

// Compact UTF-8 text; invalid UTF-8 in a string is replaced rather than thrown on.
[[nodiscard]] std::string dumpJson(const WireJson& json);
