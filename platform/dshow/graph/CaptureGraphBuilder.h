// The capture graph builder (CLSID_CaptureGraphBuilder2), as far as it
// routes one stream of a graph into a chosen filter.
#pragma once

#include "platform/dshow/base/ComBase.h"

HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID iid, void** object);
