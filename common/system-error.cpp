#include "common/system-error.h"

#include <system_error>

std::string systemErrorText(std::string_view what, int error) {
    // The category's message is strerror's text, without strerror's shared buffer.
    return std::string{what} + ": " + std::generic_category().message(error);
}
