// The receiver plug-ins "audio.dll" and "video.dll" as their client uses
// them: registered with the regsvr32 tool, created by class identifier,
// given a callback, fed a generated clip through the graph.
#include <gtest/gtest.h>

#include <mutex>

#include "filters/ReceiverControl.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/base/MediaSample.h"
#include "platform/dshow/base/MediaType.h"
#include "platform/dshow/com/Registry.h"
#include "platform/win32/Process.h"
#include "tests/dshow/MediaFixtures.h"

namespace {

using testsupport::TempDir;
using testsupport::TempProgramFolder;

// Each test starts with both plug-ins registered in a temporary program folder and creates
// receivers by class identifier. What a receiver delivers goes through a RecordingCallback into a
// Record, which the test then compares with expected types, times and lengths. Some tests drive
// the input pin directly, with FakeOutputPin standing in for the upstream side; the others connect
// a generated clip in a filter graph and run it to completion. The number of closes is read only
// after the receiver has been released, because that is when OnClose is expected.
class ComScope {
 public:
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// The tool's name is appended directly to the folder, so the folder must end in a separator. A
// tool that can't be started gives -1, which the callers' comparison with 0 rejects.
int RegSvr32(const std::string& folder, const std::vector<std::string>& args) {
  ChildProcess child;
  if (!child.Start(folder + "regsvr32", args)) return -1;
  return child.Wait();
}

// An output pin that only says it is one: enough to offer types to a pin.
class FakeOutputPin final : public IPin {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IPin) {
      *object = static_cast<IPin*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The tests keep this pin on the stack, so references are not counted and Release never deletes
  // it. QueryInterface can therefore hand out the pointer without calling AddRef.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT ConnectedTo(IPin**) override { return VFW_E_NOT_CONNECTED; }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  // The one query about the pin itself that gets a real answer: a receiver's input pin can be
  // joined only to an output.
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    *direction = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
};

// What a callback saw.
struct Record {
  // Guards the vectors, since a graph may deliver samples on a thread other than the one that
  // connected the pins.
  std::mutex mutex;
  std::vector<CMediaType> types;
  std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
  std::vector<long> lengths;
  int closes = 0;

  // Keeps only numbers, not the sample, so no buffer is held back from its allocator. Time and
  // length are added under one lock, so index i in both vectors refers to the same sample. If the
  // sample has no time, both values stay 0.
  void Sample(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    sample->GetTime(&start, &stop);
    std::lock_guard lock(mutex);
    times.emplace_back(start, stop);
    lengths.push_back(sample->GetActualDataLength());
  }
  void Type(const AM_MEDIA_TYPE* type) {
    std::lock_guard lock(mutex);
    // CMediaType makes its own copy of the format block, so the tests can still read pbFormat
    // after the graph is gone.
    types.emplace_back(*type);
  }
};

// The two callbacks differ only in the order of their slots.
template <typename Interface>
class RecordingCallback final : public Interface {
 public:
  explicit RecordingCallback(Record* record) : record_(record) {}
  HRESULT OnSample(IMediaSample* sample) override {
    record_->Sample(sample);
    return S_OK;
  }
  HRESULT OnMediaType(const AM_MEDIA_TYPE* type) override {
    record_->Type(type);
    return S_OK;
  }
  HRESULT OnClose() override {
    ++record_->closes;
    return S_OK;
  }

 private:
  // Not owned. The tests read the record after the receiver has gone.
  Record* record_;
};
using SoundCallback = RecordingCallback<audio_receiver::ReceiverCallback>;
using PictureCallback = RecordingCallback<video_receiver::ReceiverCallback>;

// The block size is given separately from the wave fields, so a test can describe good sound in a
// block that is too short or longer than needed.
CMediaType SoundType(WORD tag, WORD channels, DWORD rate, WORD bits, ULONG block,
                     BOOL temporal = FALSE) {
  CMediaType type(MEDIATYPE_Audio);
  type.SetSubtype(MEDIASUBTYPE_PCM);
  type.SetFormatType(FORMAT_WaveFormatEx);
  type.bTemporalCompression = temporal;
  // The byte rate and block alignment follow from the other values: 48000 Hz, 2 channels and 16
  // bits give 192000 bytes per second and 4 bytes per frame.
  WAVEFORMATEX wave{
      tag,  channels, rate, rate * channels * bits / 8, static_cast<WORD>(channels * bits / 8),
      bits, 0};
  BYTE* format = type.AllocFormatBuffer(block);
  // Copies no more than fits. A block of 17 loses the last byte of the 18-byte structure, while a
  // block of 40 receives 18 bytes and the rest isn't written here.
  std::memcpy(format, &wave, std::min<ULONG>(block, sizeof wave));
  return type;
}

// Subtype, fixed-size flag, format type and block size vary independently, so a type can
// contradict itself. A block of 0 leaves the type without any format data.
CMediaType PictureType(const GUID& subtype, BOOL fixed, const GUID& format, ULONG block) {
  CMediaType type(MEDIATYPE_Video);
  type.SetSubtype(subtype);
  type.bFixedSizeSamples = fixed;
  type.SetFormatType(format);
  if (block > 0) {
    BYTE* bytes = type.AllocFormatBuffer(block);
    // Width and height are written only into a block that can hold the whole header; one of 87
    // bytes is a byte too short and is left alone.
    if (block >= sizeof(VIDEOINFOHEADER)) {
      auto* header = reinterpret_cast<VIDEOINFOHEADER*>(bytes);
      header->bmiHeader.biWidth = 32;
      header->bmiHeader.biHeight = 16;
    }
  }
  return type;
}

// Receivers are used through their first input pin; at(0) throws if there is none.
ComPtr<IPin> InputPin(IBaseFilter* filter) { return fixtures::Pins(filter, PINDIR_INPUT).at(0); }

// The source's output pin of a major type.
ComPtr<IPin> SourcePin(IBaseFilter* source, const GUID& major) {
  for (const ComPtr<IPin>& pin : fixtures::Pins(source, PINDIR_OUTPUT)) {
    ComPtr<IEnumMediaTypes> types;
    pin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    AM_MEDIA_TYPE* first = nullptr;
    // Only the first type a pin offers decides. A pin that offers none is passed over, and if no
    // pin matches the caller gets a null pointer.
    if (types->Next(1, &first, nullptr) != S_OK) continue;
    // Compared before the type is deleted, because Next hands over an allocated structure that the
    // caller must free.
    const bool matches = first->majortype == major;
    DeleteMediaType(first);
    if (matches) return pin;
  }
  return nullptr;
}

class ReceiverTest : public ::testing::Test {
 protected:
  // Runs before each test body. A failed registration ends here and the body is skipped, so later
  // failures are not mere consequences of a missing class.
  void SetUp() override {
    ASSERT_EQ(RegSvr32(folder_.Path(), {"/s", folder_.Path() + "audio.dll"}), 0);
    ASSERT_EQ(RegSvr32(folder_.Path(), {"/s", folder_.Path() + "video.dll"}), 0);
  }
  TempProgramFolder folder_;
  TempDir dir_;
  // Declared last and so destroyed first: COM is closed while the program folder with the plug-ins
  // still exists.
  ComScope com_;
};

TEST_F(ReceiverTest, RegistrationRoundTrip) {
  // A snapshot taken after SetUp. It doesn't follow later changes, which is why the registry is
  // loaded again after unregistering below.
  const registry::Hive hive = registry::Load();
  struct Case {
    CLSID clsid;
    const char* templateName;
    const char* filterName;
    std::uint32_t merit;
    const char* pin;
    std::uint32_t rendered;
    const char* connectsToPin;
    GUID major, minor;
  };
  // The two plug-ins differ in merit, in whether the pin renders its input and in the pin name
  // they say they connect to; the remaining flags are checked against the same values for both.
  for (const Case& c : {Case{audio_receiver::CLSID_Receiver, "Corvina Audio Encoder3.0",
                             "Corvina Audio Encode Filter3.0", 0x100000, "Audio Input", 0, "",
                             MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
                        Case{video_receiver::CLSID_Receiver, "Corvina Video Encoder3.0",
                             "Corvina Video Encode Filter3.0", 0x200000, "Video Input", 1, "Input",
                             MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}) {
    SCOPED_TRACE(c.filterName);
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(c.clsid);
    // Find gives null for a missing key, so the test stops here before the next line dereferences
    // the result.
    ASSERT_NE(hive.Find(key, ""), nullptr);
    EXPECT_EQ(hive.Find(key, "")->text, c.templateName);
    EXPECT_EQ(hive.Find(key + "\\InprocServer32", "ThreadingModel")->text, "Both");
    EXPECT_EQ(hive.Find("HKEY_CLASSES_ROOT\\Filter\\" + GuidToString(c.clsid), "")->text,
              c.filterName);
    EXPECT_EQ(hive.Find(key, "Merit")->dword, c.merit);
    const std::string pin = key + "\\Pins\\" + c.pin;
    EXPECT_EQ(hive.Find(pin, "Direction")->dword, 0u);
    EXPECT_EQ(hive.Find(pin, "IsRendered")->dword, c.rendered);
    EXPECT_EQ(hive.Find(pin, "AllowedZero")->dword, 0u);
    EXPECT_EQ(hive.Find(pin, "AllowedMany")->dword, 0u);
    EXPECT_EQ(hive.Find(pin, "Connects to Pin")->text, c.connectsToPin);
    EXPECT_TRUE(
        hive.HasKey(pin + "\\Types\\" + GuidToString(c.major) + "\\" + GuidToString(c.minor)));

    // Created through the registry; the class identifier is the interface's.
    ComPtr<IUnknown> object;
    // Asks for IUnknown first and reaches the other interfaces from it, so the checks below all
    // concern one object.
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IUnknown> control;
    EXPECT_EQ(object->QueryInterface(c.clsid, control.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(object.As(&filter), S_OK);
    CLSID id{};
    filter->GetClassID(&id);
    EXPECT_EQ(id, c.clsid);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(object.As(&seeking), S_OK);
    LONGLONG duration = 0;
    // Seeking is offered even without a connection, but there is nothing upstream yet that could
    // know a duration.
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
  }
  // Only the audio plug-in is removed. The checks that follow show that its class and filter
  // entries are gone while the video receiver can still be created.
  EXPECT_EQ(RegSvr32(folder_.Path(), {"/u", "/s", folder_.Path() + "audio.dll"}), 0);
  ComPtr<IBaseFilter> gone;
  EXPECT_EQ(CoCreate(audio_receiver::CLSID_Receiver, &gone), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(registry::Load().HasKey("HKEY_CLASSES_ROOT\\Filter\\" +
                                       GuidToString(audio_receiver::CLSID_Receiver)));
  ComPtr<IBaseFilter> still;
  EXPECT_EQ(CoCreate(video_receiver::CLSID_Receiver, &still), S_OK);
}

TEST_F(ReceiverTest, SoundTypesAcceptedByRateModeChannelsBitsTagAndFormat) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreate(audio_receiver::CLSID_Receiver, &filter), S_OK);
  ComPtr<audio_receiver::IReceiverControl> control;
  ASSERT_EQ(filter.As(&control), S_OK);
  const ComPtr<IPin> pin = InputPin(filter.Get());
  struct Case {
    std::int32_t mode;
    DWORD rate;
    WORD channels, bits, tag;
    ULONG block;
    BOOL temporal;
    bool accepted;
  };
  // In these rows mode 1 takes 48000 Hz, while modes 0 and 7 take 44100 Hz. Accepted sound has one
  // or two channels of 16 bits, tag 1 or the extensible tag 0xFFFE, and a block of at least 18
  // bytes. Each refused row differs from an accepted one in a single field, so that field must be
  // the cause.
  const std::vector<Case> cases = {
      {1, 48000, 2, 16, 1, 18, FALSE, true},  {1, 44100, 2, 16, 1, 18, FALSE, false},
      {0, 44100, 2, 16, 1, 18, FALSE, true},  {0, 48000, 2, 16, 1, 18, FALSE, false},
      {7, 44100, 1, 16, 1, 18, FALSE, true},  {1, 48000, 1, 16, 1, 18, FALSE, true},
      {1, 48000, 6, 16, 1, 18, FALSE, false}, {1, 48000, 2, 8, 1, 18, FALSE, false},
      {1, 48000, 2, 24, 1, 18, FALSE, false}, {1, 48000, 2, 16, 0xFFFE, 40, FALSE, true},
      {1, 48000, 2, 16, 3, 18, FALSE, false}, {1, 48000, 2, 16, 1, 17, FALSE, false},
      {1, 48000, 2, 16, 1, 18, TRUE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.rate << " " << c.channels << " "
                                      << c.bits << " " << c.tag << " " << c.block);
    // The pin is the same for all rows, so the mode must be set before each question; otherwise
    // the previous row's mode would decide.
    control->SetSampleRateMode(c.mode);
    const CMediaType type = SoundType(c.tag, c.channels, c.rate, c.bits, c.block, c.temporal);
    EXPECT_EQ(pin->QueryAccept(&type), c.accepted ? S_OK : S_FALSE);
  }
  // A well-formed picture type, refused by the audio pin for what it carries.
  CMediaType video = PictureType(MEDIASUBTYPE_YUY2, TRUE, FORMAT_VideoInfo, 88);
  EXPECT_EQ(pin->QueryAccept(&video), S_FALSE);

  // A connection hands the agreed type to the callback.
  Record record;
  SoundCallback callback(&record);
  // Set before the connection, because the type is handed over while connecting and not repeated
  // for a callback that comes later.
  control->SetCallback(&callback);
  control->SetSampleRateMode(1);
  FakeOutputPin upstream;
  const CMediaType agreed = SoundType(1, 2, 48000, 16, 18);
  ASSERT_EQ(pin->ReceiveConnection(&upstream, &agreed), S_OK);
  ASSERT_EQ(record.types.size(), 1u);
  EXPECT_TRUE(record.types[0] == agreed);
  // The pin was given a pointer to upstream, which is destroyed before the filter, so the
  // connection is ended first.
  pin->Disconnect();
}

TEST_F(ReceiverTest, PictureTypesAcceptedBySubtypeAndCheckedBeforeStoring) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreate(video_receiver::CLSID_Receiver, &filter), S_OK);
  ComPtr<video_receiver::IReceiverControl> control;
  ASSERT_EQ(filter.As(&control), S_OK);
  Record record;
  PictureCallback callback(&record);
  control->SetCallback(&callback);
  const ComPtr<IPin> pin = InputPin(filter.Get());
  struct Case {
    GUID subtype;
    BOOL fixed;
    GUID format;
    ULONG block;
    bool accepted;  // QueryAccept
    bool connects;  // ReceiveConnection
  };
  // QueryAccept and ReceiveConnection differ in depth. Major type, subtype and fixed-size flag
  // settle the first; the second also needs a usable format block. An 87-byte block is one short
  // of VIDEOINFOHEADER, a sound format type doesn't describe a picture and an empty block
  // describes nothing, so these three are accepted when asked about but don't connect. I420 and
  // samples of varying size fail both.
  const std::vector<Case> cases = {
      {MEDIASUBTYPE_YUY2, TRUE, FORMAT_VideoInfo, 88, true, true},
      {MEDIASUBTYPE_RGB24, TRUE, FORMAT_VideoInfo, 88, true, true},
      {MEDIASUBTYPE_YUY2, TRUE, FORMAT_VideoInfo2, 112, true, true},
      {MEDIASUBTYPE_YUY2, TRUE, FORMAT_VideoInfo, 87, true, false},
      {MEDIASUBTYPE_RGB24, TRUE, FORMAT_WaveFormatEx, 88, true, false},
      {MEDIASUBTYPE_RGB24, TRUE, GUID_NULL, 0, true, false},
      {MEDIASUBTYPE_I420, TRUE, FORMAT_VideoInfo, 88, false, false},
      {MEDIASUBTYPE_YUY2, FALSE, FORMAT_VideoInfo, 88, false, false},
  };
  FakeOutputPin upstream;
  for (const Case& c : cases) {
    SCOPED_TRACE(GuidToString(c.subtype) + " " + GuidToString(c.format) + " " +
                 std::to_string(c.block));
    const CMediaType type = PictureType(c.subtype, c.fixed, c.format, c.block);
    EXPECT_EQ(pin->QueryAccept(&type), c.accepted ? S_OK : S_FALSE);
    // The record is shared by all cases, so growth is measured rather than a total. A refused type
    // must add nothing.
    const std::size_t typesBefore = record.types.size();
    const HRESULT hr = pin->ReceiveConnection(&upstream, &type);
    EXPECT_EQ(SUCCEEDED(hr), c.connects);
    EXPECT_EQ(record.types.size(), typesBefore + (c.connects ? 1 : 0));
    // Zeroed, so FreeMediaType finds no block to free when the pin has no type to give.
    AM_MEDIA_TYPE stored{};
    EXPECT_EQ(SUCCEEDED(pin->ConnectionMediaType(&stored)), c.connects);
    FreeMediaType(stored);
    // Leaves the pin free, so that the next case is judged by its type and not by an existing
    // connection.
    pin->Disconnect();
  }
  // The pin proposes YUY2, then RGB24.
  ComPtr<IEnumMediaTypes> types;
  pin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
  AM_MEDIA_TYPE* proposed[3] = {};
  ULONG count = 0;
  // Room for three although two are expected, so an unexpected third proposal would show in the
  // count.
  types->Next(3, proposed, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(proposed[0]->subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(proposed[1]->subtype, MEDIASUBTYPE_RGB24);
  // The caller owns the structures that Next returned.
  DeleteMediaType(proposed[0]);
  DeleteMediaType(proposed[1]);
}

TEST_F(ReceiverTest, SamplesReachTheCallbackInAnyStateAndANullCallbackDetaches) {
  Record record;
  {
    // The inner scope releases every reference to the receiver before the number of closes is
    // read.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreate(audio_receiver::CLSID_Receiver, &filter), S_OK);
    ComPtr<audio_receiver::IReceiverControl> control;
    filter.As(&control);
    SoundCallback callback(&record);
    control->SetCallback(&callback);
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(InputPin(filter.Get()).As(&input), S_OK);
    auto pool = SampleAllocator::Create();
    ComPtr<IMediaSample> sample;
    pool->GetSample(64, sample.ReleaseAndGetAddressOf());
    // Stopped and unconnected, the sample still arrives.
    EXPECT_EQ(input->Receive(sample.Get()), S_OK);
    EXPECT_EQ(input->Receive(nullptr), E_POINTER);
    EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE);
    // Receive still succeeds without a callback, but nothing is recorded: of the three calls above
    // and below, only the first adds an entry.
    control->SetCallback(nullptr);
    EXPECT_EQ(input->Receive(sample.Get()), S_OK);
    EXPECT_EQ(record.times.size(), 1u);
    // Attached again so that someone is there to hear of the end. Since the total must be one,
    // detaching and the final release can't both report a close.
    control->SetCallback(&callback);
  }
  // The last reference gone, the callback hears of it once.
  EXPECT_EQ(record.closes, 1);
}

// A generated clip through the graph into one receiver, created by class
// identifier; returns the callback's record after the graph is gone.
struct Delivery {
  // The event code that ended the wait, EC_COMPLETE for a clip that ran to its end.
  long completion = 0;
  // Codes that were queued by stopping the graph, without those from the run itself.
  std::vector<long> eventsAfterStop;
};

// Callback, Control and clsid must belong to the same receiver. A stop of 0 plays the whole clip
// and ignores start; mode is used only for the audio control. Checks are EXPECT because ASSERT
// can't be used in a function that returns a value.
template <typename Callback, typename Control>
Delivery PushClip(const std::string& clip, const CLSID& clsid, const GUID& major, Record* record,
                  std::int32_t mode, REFERENCE_TIME start = 0, REFERENCE_TIME stop = 0) {
  Delivery result;
  ComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CoCreate(CLSID_FilterGraph, &graph), S_OK);
  ComPtr<IBaseFilter> receiver;
  EXPECT_EQ(CoCreate(clsid, &receiver), S_OK);
  Callback callback(record);
  {
    // The block drops this reference early and frees the name for the graph's IMediaControl
    // further down.
    ComPtr<Control> control;
    EXPECT_EQ(receiver.As(&control), S_OK);
    // Before the pins are connected, or the agreed type would not reach the record.
    control->SetCallback(&callback);
    // For another control type this branch is discarded at compile time, so that interface needs
    // no SetSampleRateMode.
    if constexpr (std::is_same_v<Control, audio_receiver::IReceiverControl>) {
      control->SetSampleRateMode(mode);
    }
  }
  // Both filters have to be in the graph before their pins can be connected.
  EXPECT_EQ(graph->AddFilter(receiver.Get(), u"Receiver"), S_OK);
  ComPtr<IBaseFilter> source;
  EXPECT_EQ(
      graph->AddSourceFilter(Utf8ToUtf16(clip).c_str(), u"Source", source.ReleaseAndGetAddressOf()),
      S_OK);
  // Connect, unlike ConnectDirect, lets the graph put converters between two pins whose types
  // don't agree.
  EXPECT_EQ(graph->Connect(SourcePin(source.Get(), major).Get(), InputPin(receiver.Get()).Get()),
            S_OK);
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  graph.As(&control);
  graph.As(&events);
  if (stop > 0) {
    ComPtr<IMediaSeeking> seeking;
    graph.As(&seeking);
    // Positions count units of 100 ns, so 5,000,000 is half a second. They are set before Run, so
    // that playback starts at the range and not at the beginning of the clip.
    EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_AbsolutePositioning),
              S_OK);
  }
  EXPECT_EQ(control->Run(), S_OK);
  // Waits at most 20 seconds, so a stalled graph fails the test instead of hanging it.
  EXPECT_EQ(events->WaitForCompletion(20000, &result.completion), S_OK);
  long code = 0;
  LONG_PTR first = 0;
  LONG_PTR second = 0;
  // Empties the queue before stopping, so that what is read afterwards was caused by Stop. A
  // timeout of 0 returns at once when no event is left.
  while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
  }
  control->Stop();
  while (events->GetEvent(&code, &first, &second, 0) == S_OK)
    result.eventsAfterStop.push_back(code);
  // Released by hand because the receiver was declared before the callback and would otherwise
  // outlive it, yet it calls OnClose when it goes. The control and event pointers still refer to
  // the graph; declared after the callback, they go before it on return.
  receiver = nullptr;
  source = nullptr;
  graph = nullptr;
  return result;
}

TEST_F(ReceiverTest, SoundOfAClipReachesTheAudioReceiverInOrderAtTheChosenRate) {
  const std::string clip = dir_ / "clip.avi";
  testsupport::ClipSpec spec;
  spec.seconds = 2;
  spec.sampleRate = 44100;
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  Record record;
  const Delivery delivery = PushClip<SoundCallback, audio_receiver::IReceiverControl>(
      clip, audio_receiver::CLSID_Receiver, MEDIATYPE_Audio, &record, 1);
  EXPECT_EQ(delivery.completion, EC_COMPLETE);
  // Stopping adds exactly one event, and the receivers differ in it: EC_USERABORT here,
  // EC_COMPLETE with the video receiver.
  EXPECT_EQ(delivery.eventsAfterStop, std::vector<long>{EC_USERABORT});
  EXPECT_EQ(record.closes, 1);
  ASSERT_EQ(record.types.size(), 1u);
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(record.types[0].pbFormat);
  EXPECT_EQ(wave->nSamplesPerSec, 48000u);  // resampled for mode 1
  EXPECT_EQ(wave->wBitsPerSample, 16);
  EXPECT_EQ(wave->nChannels, 1);
  ASSERT_FALSE(record.times.empty());
  long bytes = 0;
  for (std::size_t i = 0; i < record.times.size(); ++i) {
    bytes += record.lengths[i];
    if (i > 0) {
      // Each sample starts where the one before it ended. One unit of 100 ns is allowed for
      // rounding, as most sample counts are no whole number of units.
      EXPECT_NEAR(record.times[i].first, record.times[i - 1].second, 1) << i;
    }
  }
  EXPECT_EQ(record.times.front().first, 0);
  // One channel of 16 bits takes 2 bytes per sample, so two seconds at 48000 Hz are 96000 samples.
  // The margin of 2 percent is 1920 samples.
  EXPECT_NEAR(bytes / 2, 96000, 96000 * 0.02);

  // A range of the clip: its sound only, cut to the sample.
  Record range;
  // From 0.5 s to 1.5 s, with a record of its own so that the first run's samples don't mix in.
  PushClip<SoundCallback, audio_receiver::IReceiverControl>(
      clip, audio_receiver::CLSID_Receiver, MEDIATYPE_Audio, &range, 1, 5'000'000, 15'000'000);
  long rangeBytes = 0;
  for (long length : range.lengths) rangeBytes += length;
  ASSERT_FALSE(range.times.empty());
  // Times count from the start of the range, so the first is 0 and not 5,000,000.
  EXPECT_EQ(range.times.front().first, 0);
  // One second at 48000 Hz, with only two samples of tolerance: cutting at whole buffers would
  // miss it.
  EXPECT_NEAR(rangeBytes / 2, 48000, 2);
}

TEST_F(ReceiverTest, PicturesOfAClipReachTheVideoReceiverInOrder) {
  const std::string clip = dir_ / "clip.avi";
  testsupport::ClipSpec spec;
  spec.seconds = 2;
  spec.width = 160;
  spec.height = 120;
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  Record record;
  const Delivery delivery = PushClip<PictureCallback, video_receiver::IReceiverControl>(
      clip, video_receiver::CLSID_Receiver, MEDIATYPE_Video, &record, 0);
  EXPECT_EQ(delivery.completion, EC_COMPLETE);
  EXPECT_EQ(delivery.eventsAfterStop, std::vector<long>{EC_COMPLETE});
  EXPECT_EQ(record.closes, 1);
  ASSERT_EQ(record.types.size(), 1u);
  EXPECT_EQ(record.types[0].subtype, MEDIASUBTYPE_YUY2);
  // Checked with ASSERT because the format block may be read as VIDEOINFOHEADER2 only when the
  // format type says so.
  ASSERT_EQ(record.types[0].formattype, FORMAT_VideoInfo2);
  const auto* header = reinterpret_cast<const VIDEOINFOHEADER2*>(record.types[0].pbFormat);
  EXPECT_EQ(header->bmiHeader.biWidth, 160);
  EXPECT_EQ(header->bmiHeader.biHeight, 120);
  // The pictures say how their colours are read: a small clip's BT.601, in
  // limited range, chroma with the even samples of a line.
  EXPECT_EQ(header->dwControlFlags,
            AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT | DXVA_ChromaSubsampling_MPEG2 << 8 |
                DXVA_NominalRange_16_235 << 12 | DXVA_VideoTransferMatrix_BT601 << 15);
  // Two seconds at 25 pictures per second.
  ASSERT_EQ(record.times.size(), 50u);
  EXPECT_EQ(record.times.front().first, 0);
  for (std::size_t i = 0; i < record.times.size(); ++i) {
    // YUY2 takes two bytes per pixel, which makes 38400 bytes for each picture, without padding.
    EXPECT_EQ(record.lengths[i], 160 * 120 * 2) << i;
    // 400000 units of 100 ns are 40 ms, the length of one picture at 25 per second.
    EXPECT_EQ(record.times[i].second - record.times[i].first, 400000) << i;
    if (i > 0) {
      EXPECT_GT(record.times[i].first, record.times[i - 1].first) << i;
    }
  }
}

}  // namespace

namespace {

// The encoder's graph: one source, both receivers, a range of the clip.
TEST_F(ReceiverTest, BothReceiversInOneGraphTakeTheSameRange) {
  const std::string clip = dir_ / "clip.mp4";
  testsupport::ClipSpec spec;
  spec.seconds = 2;
  spec.width = 160;
  spec.height = 120;
  // Both streams are compressed here, unlike raw pictures a picture may depend on earlier ones, so
  // starting at 0.5 s can require decoding from before the range.
  spec.videoCodec = "libx264";
  spec.audioCodec = "aac";
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  // The records and callbacks are declared outside the block below, so they outlive the graph and
  // both receivers and can be read once these are gone.
  Record sound;
  Record pictures;
  SoundCallback soundCallback(&sound);
  PictureCallback pictureCallback(&pictures);
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreate(CLSID_FilterGraph, &graph), S_OK);
    ComPtr<audio_receiver::IReceiverControl> audio;
    ComPtr<video_receiver::IReceiverControl> video;
    // The control interface is requested directly; the filter interface added to the graph below
    // is obtained from the same object.
    ASSERT_EQ(CoCreate(audio_receiver::CLSID_Receiver, &audio), S_OK);
    ASSERT_EQ(CoCreate(video_receiver::CLSID_Receiver, &video), S_OK);
    audio->SetCallback(&soundCallback);
    audio->SetSampleRateMode(0);
    video->SetCallback(&pictureCallback);
    ComPtr<IBaseFilter> audioFilter;
    ComPtr<IBaseFilter> videoFilter;
    audio.As(&audioFilter);
    video.As(&videoFilter);
    graph->AddFilter(audioFilter.Get(), u"Audio Receiver");
    graph->AddFilter(videoFilter.Get(), u"Video Receiver");
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(Utf8ToUtf16(clip).c_str(), u"Source",
                                     source.ReleaseAndGetAddressOf()),
              S_OK);
    ASSERT_EQ(graph->Connect(SourcePin(source.Get(), MEDIATYPE_Audio).Get(),
                             InputPin(audioFilter.Get()).Get()),
              S_OK);
    ASSERT_EQ(graph->Connect(SourcePin(source.Get(), MEDIATYPE_Video).Get(),
                             InputPin(videoFilter.Get()).Get()),
              S_OK);
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph.As(&seeking);
    graph.As(&control);
    graph.As(&events);
    LONGLONG start = 5'000'000;
    LONGLONG stop = 15'000'000;
    // One call on the graph sets the range for both branches, which is what keeps sound and
    // pictures on the same second of the clip.
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    ASSERT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
  }
  // 44100 Hz for mode 0, from the range's start to its end.
  ASSERT_FALSE(sound.times.empty());
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(sound.types.at(0).pbFormat);
  EXPECT_EQ(wave->nSamplesPerSec, 44100u);
  long bytes = 0;
  for (long length : sound.lengths) bytes += length;
  EXPECT_EQ(sound.times.front().first, 0);
  // One second of 16-bit mono at 44100 Hz, exact to two samples.
  EXPECT_NEAR(bytes / 2, 44100, 2);
  // The pictures of 0.5 s to 1.5 s: the first is the one showing at the
  // start, the last one starts before the end.
  ASSERT_GE(pictures.times.size(), 25u);
  // At 25 pictures per second, 0.5 s falls in the middle of picture 12, which starts at 0.48 s.
  // Pictures 12 to 37 touch the range, 26 in all; without the one already showing at the start
  // there are 25.
  ASSERT_LE(pictures.times.size(), 26u);
  // Together with the next check, this requires the first picture to span time 0: it starts no
  // later and ends after it.
  EXPECT_LE(pictures.times.front().first, 0);
  EXPECT_GT(pictures.times.front().second, 0);
  // The range is 10,000,000 units long, and a picture starting at its end would already lie
  // outside.
  EXPECT_LT(pictures.times.back().first, 10'000'000);
  EXPECT_EQ(sound.closes, 1);
  EXPECT_EQ(pictures.closes, 1);
}

}  // namespace
