// The media detector (CLSID_MediaDet): a file's audio and video streams with
// their types, lengths and frame rates, read with libavformat.
#pragma once

#include "platform/dshow/base/ComBase.h"

HRESULT CreateMediaDet(IUnknown* outer, REFIID iid, void** object);
