// Tiny clips for the graph's tests, made with the ffmpeg command, and
// small helpers those tests share.
#pragma once

#include <QApplication>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/DShow.h"
#include "tests/support/TestSupport.h"

namespace fixtures {

// 2 s, 160 x 120 at 25 frames per second: red for the first second, blue
// for the second, one key frame only (a seek has to decode its way to the
// target); a 440 Hz tone; MPEG-4 and MP3 in AVI.
bool MakeRedThenBlue(const std::string& path);
// 1 s, width x height: the top half red, the bottom half blue; no sound.
// codec "rawvideo" with pixel format "bgr24" gives a clip whose decoder
// delivers RGB.
bool MakeRedOverBlue(const std::string& path, int width, int height,
                     const std::string& codec = "mpeg4",
                     const std::string& pixelFormat = "yuv420p");

// Pumps the GUI thread's events until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 8000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Threads of this process now.
int ThreadCount();
// The names of the graph's filters, in the graph's order.
std::vector<std::u16string> FilterNames(IGraphBuilder* graph);
// The pins of the direction, in the filter's order.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction);

}  // namespace fixtures
