// Class creation: the classes the graph library serves itself, then the
// classes of our registry file.
#include "platform/dshow/graph/AudioRenderer.h"
#include "platform/dshow/graph/CaptureGraphBuilder.h"
#include "platform/dshow/graph/FilterGraph.h"
#include "platform/dshow/graph/GraphFilters.h"
#include "platform/dshow/graph/MediaDet.h"
#include "platform/dshow/graph/VideoRenderer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace {

using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// Fits a filter class to the table's function signature. These filters can't be part of an outer
// object, so a non-null outer is refused before anything is created.
template <typename T>
HRESULT CreateFilter(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CreateComObject<T>(iid, object);
}

struct BuiltinClass {
  // A reference, so the table must only name CLSID constants that live as long as it does.
  const CLSID& clsid;
  CreateFunction create;
};

const BuiltinClass kBuiltinClasses[] = {
    {CLSID_FilterGraph, &FilterGraph::CreateInstance},
    {CLSID_CaptureGraphBuilder2, &CreateCaptureGraphBuilder},
    {CLSID_MediaDet, &CreateMediaDet},
    {CLSID_SampleGrabber, &CreateFilter<SampleGrabber>},
    {CLSID_NullRenderer, &CreateFilter<NullRenderer>},
    {CLSID_MyYuv2Rgb, &CreateFilter<ColourConverter>},
    {CLSID_VideoRenderer, &CreateFilter<VideoRenderer>},
    {CLSID_DSoundRender, &CreateFilter<AudioRenderer>},
};

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
  // The out pointer is checked and cleared first, so the failures below leave the caller with
  // null.
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
  // One in-process bit is enough; a request for other servers only finds nothing.
  if ((context & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  // Damaged files are reported through results, not on the console.
  static std::once_flag quiet;
  // FFmpeg's log level is process-wide, so it is set once, by the first call that gets this far.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  // Built-in classes are searched first and win over a registered class with the same identifier.
  for (const BuiltinClass& entry : kBuiltinClasses) {
    if (entry.clsid == clsid) return entry.create(outer, iid, object);
  }
  ComPtr<IClassFactory> factory;
  const HRESULT hr =
      GetRegisteredClassObject(clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}
