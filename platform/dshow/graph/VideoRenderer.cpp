/*
 * Converts each accepted sample to a picture of the window's size and leaves it in a VideoSurface,
 * from which a widget paints it. The surface is shared by the delivering thread, the callers of
 * the window methods and the GUI thread, with its mutex guarding the window state and the picture.
 * Window calls only record what is wanted, then have ApplyWindow create, move, hide or delete the
 * widget on the GUI thread. Posted work holds the surface and not the renderer, so it may run
 * after the renderer is gone.
 */
#include "platform/dshow/graph/VideoRenderer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/vcl/ControlHandle.h"
#include "platform/win32/Messages.h"

namespace {

// Lets through at most about ten late pictures a second.
constexpr auto kLateShowInterval = std::chrono::milliseconds(100);

class VideoWidget final : public QWidget {
 public:
  VideoWidget(QWidget* parent, std::weak_ptr<VideoSurface> surface);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Weak, so a widget that outlives the renderer does not keep the surface alive; it then paints
  // plain black.
  std::weak_ptr<VideoSurface> surface_;
};

// Runs the function on the GUI thread: at once when called there.
void OnGuiThread(std::function<void()> function) {
  if (IsGuiThread()) {
    function();
  } else if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued, so the work may not be done when the caller goes on. Without an application object
    // the function is dropped.
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
  }
}

}  // namespace

// What the renderer and its widget share; the widget lives on the GUI thread.
struct VideoSurface {
  // Guards owner, rect, visible and picture. It is not recursive, so none of the methods below may
  // be called with it held.
  std::mutex mutex;
  HWND owner = 0;
  QRect rect;
  bool visible = true;
  QImage picture;
  QPointer<QWidget> widget;  // GUI thread only
  // True from the posting of a repaint until the GUI thread takes it up, so that fast pictures do
  // not pile up events.
  std::atomic<bool> repaintQueued{false};

  bool WantsPictures() {
    std::lock_guard lock(mutex);
    return owner != 0 && visible && rect.width() > 0 && rect.height() > 0;
  }
  QSize Size() {
    std::lock_guard lock(mutex);
    return rect.size();
  }
};

namespace {

VideoWidget::VideoWidget(QWidget* parent, std::weak_ptr<VideoSurface> surface)
    : QWidget(parent), surface_(std::move(surface)) {
  // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (auto surface = surface_.lock()) {
    std::lock_guard lock(surface->mutex);
    // Stretched to the widget's present size, so a picture made before a resize still fills it.
    if (!surface->picture.isNull()) painter.drawImage(rect(), surface->picture);
  }
}

// Places, shows or hides the widget as the surface now says (GUI thread).
void ApplyWindow(const std::shared_ptr<VideoSurface>& surface) {
  HWND owner;
  QRect rect;
  bool visible;
  {
    // Copied out so that the mutex is free while the widget is changed: paintEvent takes it on
    // this same thread.
    std::lock_guard lock(surface->mutex);
    owner = surface->owner;
    rect = surface->rect;
    visible = surface->visible;
  }
  QWidget* parent = FindControl(owner);
  // A new owner means a new widget. The QPointer turns null on deletion, here or when Qt deletes
  // the child with its parent, and the code below then creates another.
  if (surface->widget && surface->widget->parentWidget() != parent) delete surface->widget;
  if (parent == nullptr || !visible || rect.isEmpty()) {
    if (surface->widget) surface->widget->hide();
    return;
  }
  if (!surface->widget) surface->widget = new VideoWidget(parent, surface);
  surface->widget->setGeometry(rect);
  surface->widget->show();
  surface->widget->raise();
}

}  // namespace

VideoRenderer::VideoRenderer()
    : RendererBase("VideoRenderer", CLSID_VideoRenderer, u"Input"),
      surface_(std::make_shared<VideoSurface>()) {}

VideoRenderer::~VideoRenderer() {
  sws_freeContext(scaler_);
  std::shared_ptr<VideoSurface> surface = surface_;
  // The lambda has its own reference to the surface, since the renderer's members are gone by the
  // time a queued deletion runs.
  OnGuiThread([surface] { delete surface->widget; });
}

HRESULT VideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), object);
  return RendererBase::NonDelegatingQueryInterface(iid, object);
}

HRESULT VideoRenderer::CheckType(const CMediaType* type) {
  RawVideoFormat format;
  return ParseRawVideoType(*type, &format) ? S_OK : S_FALSE;
}

HRESULT VideoRenderer::OnType(const CMediaType* type) {
  return ParseRawVideoType(*type, &format_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void VideoRenderer::Render(IMediaSample* sample, bool late) {
  if (!surface_->WantsPictures()) return;
  // Behind the clock, pictures are shown only now and then, so that a slow
  // decoder catches up and the window still moves.
  const auto now = std::chrono::steady_clock::now();
  // With the last picture shown at 0 ms and late ones at 40, 80 and 120 ms, only the one at 120 is
  // shown. A picture on time is not held back.
  if (late && now - lastShown_ < kLateShowInterval) return;
  lastShown_ = now;
  // A sample shorter than its format demands would have the scaler read past its end.
  if (sample->GetActualDataLength() <
      RawVideoFrameBytes(format_.kind, format_.width, format_.height)) {
    return;
  }
  // Read once, so that picture and scaler agree even if the window is resized meanwhile. An empty
  // size gives a null picture, caught below.
  const QSize size = surface_->Size();
  // On a little-endian machine this format lies in memory as blue, green, red and a filler byte,
  // which is the scaler's BGR0.
  QImage picture(size, QImage::Format_RGB32);
  // Returns the same context while sizes and formats are unchanged, otherwise frees it and makes
  // another, so the result must replace scaler_.
  scaler_ = sws_getCachedContext(scaler_, format_.width, format_.height,
                                 RawVideoPixelFormat(format_.kind), size.width(), size.height(),
                                 AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr || picture.isNull()) return;
  SetSourceColours(scaler_, format_);
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  std::uint8_t* planes[4];
  int lines[4];
  RawVideoPlanes(format_, buffer, planes, lines);
  std::uint8_t* target[4] = {picture.bits(), nullptr, nullptr, nullptr};
  int targetLines[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler_, planes, lines, 0, format_.height, target, targetLines);
  {
    // The conversion ran on a local image, so painting waits only for this move.
    std::lock_guard lock(surface_->mutex);
    surface_->picture = std::move(picture);
  }
  if (!surface_->repaintQueued.exchange(true)) {
    std::weak_ptr<VideoSurface> weak = surface_;
    OnGuiThread([weak] {
      if (auto surface = weak.lock()) {
        // Cleared before the update, so a picture stored from here on can queue its own repaint.
        surface->repaintQueued = false;
        if (surface->widget) surface->widget->update();
      }
    });
  }
}

HRESULT VideoRenderer::put_Owner(OAHWND owner) {
  {
    std::lock_guard lock(surface_->mutex);
    surface_->owner = static_cast<HWND>(owner);
  }
  // If several window calls queue up, each run of ApplyWindow reads the latest state, not that of
  // its own call.
  std::shared_ptr<VideoSurface> surface = surface_;
  OnGuiThread([surface] { ApplyWindow(surface); });
  return S_OK;
}

HRESULT VideoRenderer::put_WindowStyle(long) { return S_OK; }

HRESULT VideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
  // Zero is allowed: it makes the rectangle empty, which hides the widget and stops conversion.
  if (width < 0 || height < 0) return E_INVALIDARG;
  {
    std::lock_guard lock(surface_->mutex);
    surface_->rect = QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                           static_cast<int>(height));
  }
  std::shared_ptr<VideoSurface> surface = surface_;
  OnGuiThread([surface] { ApplyWindow(surface); });
  return S_OK;
}

HRESULT VideoRenderer::put_Visible(long visible) {
  {
    std::lock_guard lock(surface_->mutex);
    surface_->visible = visible != OAFALSE;
  }
  std::shared_ptr<VideoSurface> surface = surface_;
  OnGuiThread([surface] { ApplyWindow(surface); });
  return S_OK;
}

// Reports the value last asked for, which may be true while no owner is set and nothing is on
// screen.
HRESULT VideoRenderer::get_Visible(long* visible) {
  if (visible == nullptr) return E_POINTER;
  std::lock_guard lock(surface_->mutex);
  *visible = surface_->visible ? OATRUE : OAFALSE;
  return S_OK;
}
