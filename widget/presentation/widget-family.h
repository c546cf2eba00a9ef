#pragma once
// Transitional: the size families moved to the view toolkit; the host's include switches to
// widget/presentation/toolkit/widget-family.h, then this header goes.

#include "widget/presentation/toolkit/widget-family.h"
