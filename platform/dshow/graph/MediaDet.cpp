/*
 * Opens a media file with libavformat and answers questions about one of its streams at a time.
 * put_Filename builds the list of audio and video streams, put_CurrentStream picks an entry in it,
 * and the getters read that entry straight from the open container. The list points into the
 * AVFormatContext, so the two are replaced together. Until a file is open the getters answer
 * E_INVALIDARG.
 */
#include "platform/dshow/graph/MediaDet.h"

#include <vector>

#include "platform/dshow/graph/Formats.h"

namespace {

class MediaDet final : public CUnknown, public IMediaDet {
 public:
  MediaDet() : CUnknown("MediaDet", nullptr) {}
  ~MediaDet() override { avformat_close_input(&format_); }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaDet) return GetInterface(static_cast<IMediaDet*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT put_Filename(LPCWSTR file) override {
    if (file == nullptr) return E_POINTER;
    // Closing frees the streams that the old pointers refer to and sets format_ to null, so the
    // list is emptied with it. A failed open therefore leaves no file, not the previous one.
    avformat_close_input(&format_);
    streams_.clear();
    current_ = 0;
    const std::string path = Utf16ToUtf8(file);
    int ret = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
      if (ret == AVERROR(ENOENT)) return HRESULT_FILE_NOT_FOUND;
      return ret == AVERROR_INVALIDDATA ? VFW_E_UNKNOWN_FILE_TYPE : VFW_E_INVALID_FILE_FORMAT;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) {
      avformat_close_input(&format_);
      return VFW_E_INVALID_FILE_FORMAT;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVStream* stream = format_->streams[i];
      const AVMediaType kind = stream->codecpar->codec_type;
      // A cover picture is not a video stream.
      if (kind == AVMEDIA_TYPE_AUDIO ||
          (kind == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)) {
        streams_.push_back(stream);
      }
    }
    return S_OK;
  }

  HRESULT get_OutputStreams(long* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<long>(streams_.size());
    // A file with neither audio nor video still gives S_OK with a count of 0; it is the lack of an
    // open file that is an error.
    return format_ != nullptr ? S_OK : E_INVALIDARG;
  }

  HRESULT put_CurrentStream(long index) override {
    // The index counts entries of streams_, not the container's own stream numbers: with video 0,
    // subtitles 1 and audio 2, index 1 is the audio. Negative values are refused before the cast,
    // which would turn them into huge ones.
    if (index < 0 || static_cast<std::size_t>(index) >= streams_.size()) return E_INVALIDARG;
    current_ = static_cast<std::size_t>(index);
    return S_OK;
  }

  HRESULT get_StreamType(GUID* major) override {
    if (major == nullptr) return E_POINTER;
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    *major = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? MEDIATYPE_Video : MEDIATYPE_Audio;
    return S_OK;
  }

  HRESULT get_StreamLength(double* length) override {
    if (length == nullptr) return E_POINTER;
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    *length = StreamSeconds(format_, stream);
    return S_OK;
  }

  HRESULT get_FrameRate(double* rate) override {
    if (rate == nullptr) return E_POINTER;
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
    AVRational frames = stream->avg_frame_rate;
    // The average rate may be unknown, and the stream's base rate then stands in. 30000/1001 comes
    // out as about 29.97; if neither rate is usable the caller gets 0.0 with S_OK.
    if (frames.num <= 0 || frames.den <= 0) frames = stream->r_frame_rate;
    *rate = frames.num > 0 && frames.den > 0 ? av_q2d(frames) : 0.0;
    return S_OK;
  }

  HRESULT get_StreamMediaType(AM_MEDIA_TYPE* type) override {
    if (type == nullptr) return E_POINTER;
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    CMediaType made;
    if (!MakeStreamType(stream, &made)) return VFW_E_INVALIDMEDIATYPE;
    return CopyMediaType(type, &made);
  }

 private:
  const AVStream* Current() const {
    return current_ < streams_.size() ? streams_[current_] : nullptr;
  }

  AVFormatContext* format_ = nullptr;
  std::vector<const AVStream*> streams_;
  std::size_t current_ = 0;
};

}  // namespace

HRESULT CreateMediaDet(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CreateComObject<MediaDet>(iid, object);
}
