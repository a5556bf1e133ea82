/*
 * Connects a source, given as a pin or a filter, through an optional intermediate filter to a
 * sink, or lets the graph find the rest. SetFiltergraph must come first, since RenderStream makes
 * its connections through that graph. FreePin picks the pins, so one already connected is passed
 * over and repeated calls move on to the next free one.
 */
#include "platform/dshow/graph/CaptureGraphBuilder.h"

#include "platform/dshow/graph/PinUtil.h"

namespace {

// The first pin of the direction that is not connected and, when a major
// type is given, proposes it first.
ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* major) {
  for (const ComPtr<IPin>& pin : PinsOf(filter)) {
    ComPtr<IPin> peer;
    if (DirectionOf(pin.Get()) != direction ||
        SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) {
      continue;
    }
    CMediaType first;
    // The type is read only when one is asked for; a pin that proposes none is then passed over.
    if (major == nullptr || (FirstType(pin.Get(), &first) && first.majortype == *major)) return pin;
  }
  return nullptr;
}

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CaptureGraphBuilder() : CUnknown("CaptureGraphBuilder", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ICaptureGraphBuilder2) {
      return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT SetFiltergraph(IGraphBuilder* graph) override {
    if (graph == nullptr) return E_POINTER;
    // The graph can be set once; a second call fails and keeps the first.
    if (graph_) return E_UNEXPECTED;
    graph_ = graph;
    return S_OK;
  }

  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                       IBaseFilter* intermediate, IBaseFilter* sink) override {
    if (source == nullptr) return E_POINTER;
    if (!graph_) return E_UNEXPECTED;
    if (category != nullptr) return E_INVALIDARG;
    ComPtr<IPin> output;
    // A pin is taken as it stands; type has a say only when a filter is given and a pin must be
    // chosen.
    if (FAILED(source->QueryInterface(IID_IPin, output.ReleaseAndGetVoidAddress()))) {
      ComPtr<IBaseFilter> filter;
      if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()))) {
        return E_NOINTERFACE;
      }
      output = FreePin(filter.Get(), PINDIR_OUTPUT, type);
      if (!output) return VFW_E_NOT_FOUND;
    }
    if (intermediate != nullptr) {
      ComPtr<IPin> in = FreePin(intermediate, PINDIR_INPUT, nullptr);
      if (!in) return VFW_E_NOT_FOUND;
      HRESULT hr = graph_->Connect(output.Get(), in.Get());
      if (FAILED(hr)) return hr;
      // Looked up after the input is connected, because a filter such as DecoderFilter has no
      // output types before that. A later failure leaves this first connection in place.
      output = FreePin(intermediate, PINDIR_OUTPUT, nullptr);
      if (!output) return VFW_E_NOT_FOUND;
    }
    if (sink == nullptr) return graph_->Render(output.Get());
    ComPtr<IPin> input = FreePin(sink, PINDIR_INPUT, nullptr);
    if (!input) return VFW_E_NOT_FOUND;
    return graph_->Connect(output.Get(), input.Get());
  }

 private:
  ComPtr<IGraphBuilder> graph_;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CreateComObject<CaptureGraphBuilder>(iid, object);
}
