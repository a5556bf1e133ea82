/*
 * Lets a pipeline run finish a clip without encoding: the encoder's Run calls the function made
 * here, which copies ready streams to the clip's paths and posts the done message.
 */
#include "tests/pipeline/ScriptedEncoder.h"

#include <algorithm>
#include <filesystem>

namespace pipelinetest {

int ScriptedEncoder::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::function<void(const EncoderParams&, HWND)> WriteStreams(const outsidetest::Streams& streams,
                                                             LPARAM done) {
  return [streams, done](const EncoderParams& params, HWND window) {
    namespace fs = std::filesystem;
    // Without overwrite_existing, a file left at this path would make the copy throw.
    fs::copy_file(streams.video, params.VideoPath, fs::copy_options::overwrite_existing);
    fs::copy_file(streams.audio, params.AudioPath, fs::copy_options::overwrite_existing);
    PostMessage(window, WM_ENCODER_DONE, 0, done);
  };
}

void ScriptRun(PipelineRun& run, ScriptedEncoder& encoder) {
  // The run holds a pointer, so the encoder must outlive it.
  run.Encoder = &encoder;
  run.FreeMegabytes = [](const QString&) { return std::optional<std::int64_t>(1000000); };
}

}  // namespace pipelinetest
