#include "burn/BurnStep.h"

#include "burn/VcdXml.h"
#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "platform/win32/Messages.h"

namespace {

void RemoveImage(const QString& cueFile, const QString& binFile) {
  RemoveStaleFile(cueFile);
  RemoveStaleFile(binFile);
}

}  // namespace

// The burning engine's events reach the session through here, with no
// window in between.
class BurnStep::EngineAddress final : public MessageTarget {
 public:
  explicit EngineAddress(BurnSession& session) : session_(session) {}
  void Dispatch(TMessage& message) override { session_.Dispatch(message); }

 private:
  BurnSession& session_;
};

BurnStep::BurnStep(RunObserver window, DvdBurnTexts texts, const BurnClock& clock)
    : window_(std::move(window)),
      session_(*this, std::move(texts), clock),
      address_(std::make_unique<EngineAddress>(session_)) {}

BurnStep::~BurnStep() = default;

HWND BurnStep::Address() const { return address_->Handle(); }

// --- set-up -----------------------------------------------------------------

BurnSetUp BurnStep::InitBurner(int discType) {
  BurnSetUp setUp = session_.InitBurner(discType, Address());
  speedItem_ = setUp.speeds ? setUp.speeds->selected : -1;
  return setUp;
}

std::optional<SpeedChoice> BurnStep::FillWriteSpeeds(int driveIndex) {
  std::optional<SpeedChoice> speeds = session_.FillWriteSpeeds(driveIndex);
  if (speeds) speedItem_ = speeds->selected;
  return speeds;
}

// --- a DVD ------------------------------------------------------------------

void BurnStep::StartDVDBurn(DvdBurnRequest request, Ended ended) {
  ended_ = std::move(ended);
  request.speedIndex = speedItem_;
  session_.StartDVDBurn(request);
}

// --- an SVCD or VCD: the description, the image, its burn -----------------

void BurnStep::WriteVCDXml(const ImageRequest& request, Ended ended) {
  ended_ = std::move(ended);
  request_ = request;
  const QString xml = AuthorXmlPath(ResFolder());
  if (!SaveVideoCdXml(xml, {request.disc, VcdVolumeId(request.volume), request.mpegFiles})) {
    Log("Can not write " + xml + ".");
    End(false);
    return;
  }
  if (const int missing = FirstMissingFile(request.mpegFiles); missing >= 0) {
    Ask({MissingMpegText(request.mpegFiles[missing]), TMsgDlgType::mtError, mbOK});
    End(false);
    return;
  }
  MakeDiscImage();
}

void BurnStep::MakeDiscImage() {
  const QString volumeId = VcdVolumeId(request_.volume);
  cueFile_ = ImageCuePath(request_.workFolder, volumeId, request_.disc);
  binFile_ = ImageBinPath(request_.workFolder, volumeId, request_.disc);
  // The earlier image goes only once the library that makes the new one
  // has loaded.
  const VcdImageStep::Result result = image_.Begin(
      Address(), AuthorXmlPath(ResFolder()), cueFile_, binFile_, [this] { ImageBuilt(); },
      [this] {
        RemoveImage(cueFile_, binFile_);
        Log("Generating Disc Image File...");
      });
  if (result == VcdImageStep::Result::Started) return;
  Log(VcdImageStep::FailureText(result));
  End(false);
}

void BurnStep::ImageBuilt() {
  // An image left empty is no image: the burn then finds no cue file and
  // ends the run with its own message.
  if (!NonEmptyFile(cueFile_) || !NonEmptyFile(binFile_)) {
    const QString reason = image_.LastFailure();
    Log("Can not build the disc image " + cueFile_ + ": " +
        (reason.isEmpty() ? "vcdxbuild wrote no image." : reason));
    RemoveImage(cueFile_, binFile_);
  }
  BurnDiscImage();
}

void BurnStep::BurnDiscImage() {
  if (request_.imageBuilt) request_.imageBuilt();
  Progress(0, 100);
  session_.BurnDiscImage({cueFile_, binFile_, speedItem_, request_.volume});
}

// --- the end of a burn --------------------------------------------------------

void BurnStep::End(bool finished) {
  if (Ended ended = std::exchange(ended_, nullptr)) ended(finished);
}

void BurnStep::Abandon() {
  ended_ = nullptr;
  session_.EndRun();
  if (!image_.Building()) return;
  // The image's library call cannot be interrupted: what it writes goes
  // once it has returned.
  image_.Abandon([cue = cueFile_, bin = binFile_] { RemoveImage(cue, bin); });
}

// --- what the sessions say ----------------------------------------------------

void BurnStep::Log(const QString& line) { window_.log(line); }

void BurnStep::Progress(int value, int maximum) {
  window_.show({.burnBar = BarValue{value, maximum}});
}

void BurnStep::WriteProgress(int percent) {
  Progress(percent, 100);
  if (writeProgress_) writeProgress_(percent);
}

int BurnStep::Ask(const BurnQuestion& question) {
  return window_.ask({question.text, QString(), question.type, question.buttons});
}

void BurnStep::SpeedsChanged(const SpeedChoice& speeds) {
  // The medium's speeds replace the list: its first item is chosen.
  speedItem_ = speeds.selected;
  window_.show({.speeds = speeds});
}

void BurnStep::Finished(bool finished) { End(finished); }
