#pragma once
// The addon's one JavaScript function and its registration.

#include <node_api.h>

// Sets "reloadAllTimelines" on the exports and returns them.
napi_value registerModule(napi_env env, napi_value exports);

// Sends one reload request to the widget host and returns undefined; never throws, never waits.
napi_value reloadAllTimelines(napi_env env, napi_callback_info info);
