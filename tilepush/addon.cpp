#include "tilepush/addon.h"

#include <new>
#include <optional>

#include "tilepush/reload-address.h"
#include "tilepush/reload-sender.h"

namespace {

// One per loaded copy of the addon (main thread, each worker): the address found at load and a
// socket opened on the first call, kept so a call costs one system call.
struct TilepushInstance {
    std::optional<ReloadAddress> address;
    int fd = -1;
};

void releaseInstance(napi_env, void* data, void*) {
    auto* instance = static_cast<TilepushInstance*>(data);
    closeReloadSender(instance->fd);
    delete instance;
}

// Without memory for the address the addon still loads; its calls then send nothing.
[[nodiscard]] std::optional<ReloadAddress> addressFromEnvironment() {
    try {
        return resolveReloadAddress(processPathEnvironment());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void attachInstance(napi_env env) {
    auto* instance = new (std::nothrow) TilepushInstance{addressFromEnvironment()};
    if (!instance) return;
    if (napi_set_instance_data(env, instance, releaseInstance, nullptr) != napi_ok) delete instance;
}

TilepushInstance* instanceOf(napi_env env) {
    void* data = nullptr;
    if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
    return static_cast<TilepushInstance*>(data);
}

}  // namespace

napi_value reloadAllTimelines(napi_env env, napi_callback_info) {
    TilepushInstance* instance = instanceOf(env);
    if (!instance || !instance->address) return nullptr;
    if (instance->fd < 0) instance->fd = openReloadSender();
    // Fire and forget: with no host listening or its queue full there is no one to tell.
    (void)sendReload(instance->fd, *instance->address);
    return nullptr;
}

napi_value registerModule(napi_env env, napi_value exports) {
    attachInstance(env);
    napi_value function = nullptr;
    if (napi_create_function(env, "reloadAllTimelines", NAPI_AUTO_LENGTH, reloadAllTimelines, nullptr, &function) ==
        napi_ok)
        napi_set_named_property(env, exports, "reloadAllTimelines", function);
    return exports;
}
