// The audio renderer: 16-bit PCM to the default sound device through Qt
// Multimedia. Where there is no device (a machine without sound, or CI) it
// renders silently: samples are still taken at their time, so the graph
// plays at the same pace.
#pragma once

#include <memory>

#include "platform/dshow/graph/Formats.h"
#include "platform/dshow/graph/Renderer.h"

class AudioOutput;

class AudioRenderer final : public RendererBase {
 public:
  AudioRenderer();
  ~AudioRenderer() override;

  HRESULT CheckType(const CMediaType* type) override;
  HRESULT OnType(const CMediaType* type) override;
  void Render(IMediaSample* sample, bool late) override;
  REFERENCE_TIME RenderLead() const override;
  void OnStart() override;
  void OnStop() override;
  void OnRunning(bool running) override;
  void OnFlush() override;

  // True while samples go to a sound device.
  bool Audible() const;

 private:
  PcmFormat format_;
  std::shared_ptr<AudioOutput> output_;
};
