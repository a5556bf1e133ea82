// The video renderer: shows each picture at its time in a widget of its own,
// placed as a child of the owner widget (IVideoWindow::put_Owner with a
// control handle) at the window position. The picture is scaled to that
// size on the delivering thread; the widget paints the latest one on the GUI
// thread. Without an owner, or hidden, nothing is converted or shown.
#pragma once

#include "platform/dshow/graph/Formats.h"
#include "platform/dshow/graph/Renderer.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <memory>

struct VideoSurface;

class VideoRenderer final : public RendererBase, public IVideoWindow {
 public:
  VideoRenderer();
  ~VideoRenderer() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckType(const CMediaType* type) override;
  HRESULT OnType(const CMediaType* type) override;
  void Render(IMediaSample* sample, bool late) override;
  bool RenderWhilePaused() const override { return true; }

  HRESULT put_Owner(OAHWND owner) override;
  HRESULT put_WindowStyle(long style) override;
  HRESULT SetWindowPosition(long left, long top, long width, long height) override;
  HRESULT put_Visible(long visible) override;
  HRESULT get_Visible(long* visible) override;

 private:
  RawVideoFormat format_;
  SwsContext* scaler_ = nullptr;
  std::chrono::steady_clock::time_point lastShown_;  // delivering thread only
  std::shared_ptr<VideoSurface> surface_;
};
