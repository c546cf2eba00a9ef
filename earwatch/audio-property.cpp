/*
 * Creates text objects with new; releasePropertyText must free each one once.
 */
#include "earwatch/audio-property.h"

#include <utility>

PropertyTextRef makePropertyText(std::string utf8) {
    return new PropertyText{std::move(utf8)};
}

void releasePropertyText(PropertyTextRef text) {
    delete text;
}
