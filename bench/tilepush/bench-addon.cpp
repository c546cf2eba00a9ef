// The benchmark's copy of the addon: the shipped registration plus two exports that only the
// benchmark sees — an empty function (the cost of crossing into native code) and the same request
// made without any kept state (address from the environment and a new socket on every call).

#include "tilepush/addon.h"
#include "tilepush/reload-address.h"
#include "tilepush/reload-sender.h"

namespace {

napi_value empty(napi_env, napi_callback_info) { return nullptr; }

napi_value reloadStateless(napi_env, napi_callback_info) {
    if (auto address = resolveReloadAddress(processPathEnvironment()))
        (void)sendReloadOnce(*address);  // as the addon: fire and forget
    return nullptr;
}

void exportFunction(napi_env env, napi_value exports, const char* name, napi_callback callback) {
    napi_value function = nullptr;
    if (napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function) == napi_ok)
        napi_set_named_property(env, exports, name, function);
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
    registerModule(env, exports);
    exportFunction(env, exports, "empty", empty);
    exportFunction(env, exports, "reloadStateless", reloadStateless);
    return exports;
}
