// The entry point the JavaScript runtime looks up when it loads tilepush-<arch>.node.

#include "tilepush/addon.h"

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
    return registerModule(env, exports);
}
