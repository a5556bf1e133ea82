// Small walks over pins that the graph builders share.
#pragma once

#include <vector>

#include "platform/dshow/base/MediaType.h"

// The pins of a filter, each with a reference.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);
PIN_DIRECTION DirectionOf(IPin* pin);
// The first type a pin proposes; false when it proposes none.
bool FirstType(IPin* pin, CMediaType* type);
