// Keeping a video stream within the decoder's buffer, group of pictures by
// group of pictures. The encoder's own rate control raises the quantiser
// ahead of a picture that would overrun the buffer and codes a picture
// again, up to its coarsest quantiser, when it still does. What it cannot
// fit, the group coder codes again: the group is closed, so it can be
// replaced whole without touching its neighbours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/encoder/AvHandles.h"
#include "outside/encoder/EncodeSettings.h"
#include "outside/encoder/VideoBuffer.h"

namespace encoder {

// How a group of pictures is coded again: each picture at the quantiser its
// frame's `quality` gives, with the decoder's buffer as it stood at the
// group's start and the group's first frame number for its time code. An
// MPEG-2 group is coded again on the non-linear quantiser scale, which
// reaches a step of 88 against the linear scale's 62 (and, at the fine end,
// steps of 1 that would make easy pictures dearer than the encoder's own
// rate control has them: it keeps the linear scale).
struct GroupRecoding {
  std::int64_t bufferBits = 0;
  std::int64_t firstFrame = 0;
};

// One coded picture, with the headers before it.
struct CodedPicture {
  PacketPtr packet;
  std::int64_t frame = 0;  // display position (the frame's pts)
  int lambda = 0;          // its quantiser, as a Lagrange factor
  AVPictureType type = AV_PICTURE_TYPE_NONE;
};

// The coarsest quantiser code where a group is coded again: 28 on MPEG-2's
// non-linear scale (step 88, libavcodec's limit for it), 31 on MPEG-1's.
int CoarsestQuantizer(const EncodeSettings& settings);

// Takes the packet's data and what the encoder says of it.
CodedPicture ToCodedPicture(PacketPtr packet);

// Which pictures of a group, in coding order, would overrun the buffer as
// it stands at the group's start. With a constant rate a picture too small
// is padded, not refused.
std::vector<bool> Overruns(VideoBufferModel buffer, const std::vector<CodedPicture>& group);

// Codes the group again so that every picture fits the buffer: the
// pictures that overran at the coarsest quantiser, then with ever fewer
// cosine coefficients, down to flat blocks at the coarsest quantiser, which
// a picture period of the stream's rate always pays for. `frames` are the
// group's source frames in display order; `group` its pictures as first
// coded. Empty, with a reason, on an encoder error.
std::vector<CodedPicture> RecodeGroup(const EncodeSettings& settings,
                                      const std::vector<const AVFrame*>& frames,
                                      const std::vector<CodedPicture>& group,
                                      const VideoBufferModel& buffer, std::string* error);

}  // namespace encoder
