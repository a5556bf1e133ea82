#include "outside/encoder/GroupCoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "outside/encoder/LowFrequencies.h"
#include "outside/encoder/StreamWriters.h"

namespace encoder {

namespace {

// Cosine coefficients kept per block at each step of the last resort: all,
// then fewer and fewer, then the block's mean alone.
constexpr int kKeep[] = {64, 15, 6, 3, 1};
constexpr int kLastStep = static_cast<int>(std::size(kKeep)) - 1;
// Rounds of coding a group again before its every picture goes to flat
// blocks at the coarsest quantiser.
constexpr int kRounds = 8;

// How one picture, in display order, is coded in the next round.
struct Plan {
  int lambda = 0;
  AVPictureType type = AV_PICTURE_TYPE_NONE;
  int step = 0;  // index into kKeep
};

// The steps of MPEG-2's non-linear quantiser scale by code.
constexpr int kNonLinearStep[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10, 12,
                                    14, 16, 18, 20, 22, 24, 28, 32, 36,  40, 44,
                                    48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// A picture's quantiser as the group's encoder takes it. MPEG-2 pictures
// were coded on the linear scale (step twice the code): the non-linear code
// whose step is the nearest not finer, so that no picture comes out larger.
int RecodingLambda(const EncodeSettings& settings, int lambda) {
  const int coarsest = CoarsestQuantizer(settings);
  if (lambda <= 0) return coarsest * FF_QP2LAMBDA;
  // libavcodec's rounding of a Lagrange factor to a quantiser code.
  const int code =
      std::clamp((lambda * 139 + FF_LAMBDA_SCALE * 64) >> (FF_LAMBDA_SHIFT + 7), 1, 31);
  if (settings.mpeg1) return code * FF_QP2LAMBDA;
  int nonLinear = 1;
  while (nonLinear < coarsest && kNonLinearStep[nonLinear] < 2 * code) ++nonLinear;
  return nonLinear * FF_QP2LAMBDA;
}

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool Receive(AVCodecContext* codec, std::vector<CodedPicture>* out) {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    const int result = avcodec_receive_packet(codec, packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    out->push_back(ToCodedPicture(std::move(packet)));
  }
}

FramePtr PlannedFrame(const AVFrame& source, const Plan& plan, std::int64_t pts) {
  FramePtr frame = plan.step > 0 ? KeepLowFrequencies(source, kKeep[plan.step])
                                 : FramePtr(av_frame_clone(&source));
  if (!frame) return nullptr;
  frame->pts = pts;
  frame->quality = plan.lambda;
  frame->pict_type = plan.type;
  return frame;
}

// One round: the group's frames through a fresh encoder, as planned.
bool EncodeGroup(const EncodeSettings& settings, const std::vector<const AVFrame*>& frames,
                 const std::vector<Plan>& plans, std::int64_t first, const VideoBufferModel& buffer,
                 std::vector<CodedPicture>* out, std::string* error) {
  out->clear();
  const GroupRecoding how{buffer.Room(), first};
  CodecPtr codec = OpenVideoCodec(settings, error, &how);
  if (!codec) return false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FramePtr frame = PlannedFrame(*frames[i], plans[i], first + static_cast<std::int64_t>(i));
    if (!frame) return Fail(error, "out of memory");
    if (avcodec_send_frame(codec.get(), frame.get()) < 0 || !Receive(codec.get(), out)) {
      return Fail(error, "video encoding failed");
    }
  }
  if (avcodec_send_frame(codec.get(), nullptr) < 0 || !Receive(codec.get(), out)) {
    return Fail(error, "video encoding failed");
  }
  if (out->size() != frames.size()) return Fail(error, "the encoder lost a picture");
  return true;
}

// Raises what the overrunning pictures are coded with: the coarsest
// quantiser first, then fewer coefficients. False when there is nothing
// left to raise.
bool Coarsen(const std::vector<CodedPicture>& group, const std::vector<bool>& over,
             std::int64_t first, int maxLambda, std::vector<Plan>* plans) {
  bool raised = false;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!over[i]) continue;
    Plan& plan = (*plans)[static_cast<std::size_t>(group[i].frame - first)];
    if (plan.lambda < maxLambda) {
      plan.lambda = maxLambda;
      raised = true;
    } else if (plan.step < kLastStep) {
      ++plan.step;
      raised = true;
    }
  }
  return raised;
}

}  // namespace

int CoarsestQuantizer(const EncodeSettings& settings) { return settings.mpeg1 ? 31 : 28; }

CodedPicture ToCodedPicture(PacketPtr packet) {
  CodedPicture picture;
  picture.frame = packet->pts;
  std::size_t size = 0;
  const std::uint8_t* stats =
      av_packet_get_side_data(packet.get(), AV_PKT_DATA_QUALITY_STATS, &size);
  if (stats != nullptr && size >= 5) {
    std::int32_t quality = 0;
    std::memcpy(&quality, stats, sizeof quality);
    picture.lambda = quality;
    picture.type = static_cast<AVPictureType>(stats[4]);
  }
  picture.packet = std::move(packet);
  return picture;
}

std::vector<bool> Overruns(VideoBufferModel buffer, const std::vector<CodedPicture>& group) {
  std::vector<bool> over(group.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::int64_t bits = std::int64_t{group[i].packet->size} * 8;
    over[i] = !buffer.Remove(std::max(bits, buffer.Floor()));
  }
  return over;
}

std::vector<CodedPicture> RecodeGroup(const EncodeSettings& settings,
                                      const std::vector<const AVFrame*>& frames,
                                      const std::vector<CodedPicture>& group,
                                      const VideoBufferModel& buffer, std::string* error) {
  if (frames.empty() || frames.size() != group.size()) {
    Fail(error, "the group's frames are missing");
    return {};
  }
  const std::int64_t first =
      std::min_element(group.begin(), group.end(), [](const auto& a, const auto& b) {
        return a.frame < b.frame;
      })->frame;
  const int maxLambda = CoarsestQuantizer(settings) * FF_QP2LAMBDA;
  std::vector<Plan> plans(frames.size());
  for (const CodedPicture& picture : group) {
    plans[static_cast<std::size_t>(picture.frame - first)] = {
        RecodingLambda(settings, picture.lambda), picture.type, 0};
  }
  std::vector<bool> over = Overruns(buffer, group);
  std::vector<CodedPicture> recoded;
  const std::vector<CodedPicture>* last = &group;
  for (int round = 0; round < kRounds && Coarsen(*last, over, first, maxLambda, &plans); ++round) {
    if (!EncodeGroup(settings, frames, plans, first, buffer, &recoded, error)) return {};
    over = Overruns(buffer, recoded);
    if (std::none_of(over.begin(), over.end(), [](bool b) { return b; })) return recoded;
    last = &recoded;
  }
  // Flat blocks at the coarsest quantiser cost less than a picture period
  // of the stream's rate brings, so every picture fits.
  for (Plan& plan : plans) {
    plan.lambda = maxLambda;
    plan.step = kLastStep;
  }
  if (!EncodeGroup(settings, frames, plans, first, buffer, &recoded, error)) return {};
  return recoded;
}

}  // namespace encoder
