/*
 * Keeps the accent in one static object, so returned references stay valid.
 */
#include "widget/organisation/brand.h"

const QueltColor& Brand::accent() {
    static const QueltColor accent{1.0, 0.408, 0.02, 1.0};
    return accent;
}
