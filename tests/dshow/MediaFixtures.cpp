/*
 * Synthesises test clips from ffmpeg's lavfi sources and takes snapshots of the process's threads
 * and of a DirectShow graph. The clip makers pass on RunFfmpeg's result, so a caller has to check
 * it before opening the path. The graph helpers walk COM enumerators one item at a time until Next
 * returns something other than S_OK, and balance each reference they are handed. The functions
 * share no state and can be called in any order.
 */
#include "tests/dshow/MediaFixtures.h"

#include <filesystem>

namespace fixtures {

bool MakeRedThenBlue(const std::string& path) {
  // The joined clip has 50 frames, so a group length of 100 never forces a second key frame, and
  // the huge scene-change threshold keeps the cut to blue from starting one.
  return testsupport::RunFfmpeg({"-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=red:s=160x120:r=25:d=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "color=c=blue:s=160x120:r=25:d=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=440:duration=2",
                                 "-filter_complex",
                                 "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                 "-map",
                                 "[v]",
                                 "-map",
                                 "2:a",
                                 "-c:v",
                                 "mpeg4",
                                 "-g",
                                 "100",
                                 "-sc_threshold",
                                 "1000000000",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "mp3",
                                 path});
}

bool MakeRedOverBlue(const std::string& path, int width, int height, const std::string& codec,
                     const std::string& pixelFormat) {
  // Each half made in RGB, so that odd sizes stay as they are.
  auto half = [&](const std::string& colour, int rows, const std::string& label) {
    return "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(rows) +
           ":r=25:d=1,format=bgr24[" + label + "]";
  };
  // Blue takes the odd row: height 5 gives 2 red rows over 3 blue, and the sum is still 5.
  const std::string graph = half("red", height / 2, "top") + ";" +
                            half("blue", height - height / 2, "bottom") + ";[top][bottom]vstack";
  return testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", graph, "-c:v", codec, "-pix_fmt", pixelFormat, path});
}

int ThreadCount() {
  int count = 0;
  // Linux lists one directory here per live thread, the calling one included.
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

std::vector<std::u16string> FilterNames(IGraphBuilder* graph) {
  std::vector<std::u16string> names;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(filters.ReleaseAndGetAddressOf());
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo adds a reference to the graph it reports; unreleased, it would keep the
    // graph alive.
    if (info.pGraph != nullptr) info.pGraph->Release();
    names.emplace_back(info.achName);
    filter->Release();
  }
  return names;
}

std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> enumerator;
  filter->EnumPins(enumerator.ReleaseAndGetAddressOf());
  IPin* pin = nullptr;
  while (enumerator->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    // Attach takes over the reference from Next without adding one, so pins of the other direction
    // are released when held goes out of scope.
    held.Attach(pin);
    PIN_DIRECTION found;
    held->QueryDirection(&found);
    if (found == direction) pins.push_back(held);
  }
  return pins;
}

}  // namespace fixtures
