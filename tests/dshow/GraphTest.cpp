// The filter graph over FFmpeg, driven through its interfaces as the
// program's units and the encoder drive it: building graphs from files,
// playing to the end, seeking while paused, the video window, the sample
// grabber with and without the colour converter, threads and the detector.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/dshow/DShow.h"
#include "platform/dshow/base/MediaType.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/win32/Messages.h"
#include "tests/dshow/MediaFixtures.h"

namespace {

using fixtures::FilterNames;
using fixtures::Pins;
using fixtures::ThreadCount;
using fixtures::WaitFor;
using testsupport::TempDir;

// Ties COM's initialization on the current thread to a scope. Interface pointers must be released
// before the scope ends.
class ComScope {
 public:
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// The graph interfaces take UTF-16 names, while the tests build their paths as UTF-8.
std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text); }

struct Colour {
  int red, green, blue;
};

// A pixel of a bottom-up BGR frame with rows padded to 4 bytes.
Colour PixelOf(const std::vector<BYTE>& frame, int width, int height, int x, int y) {
  // Rounds a row up to a multiple of 4 bytes: a width of 5 gives 15 bytes and a stride of 16,
  // while 160 gives 480 and needs no padding.
  const int stride = (width * 3 + 3) & ~3;
  // y counts from the top but the last row is stored first, so with a height of 120, y = 0 reads
  // stored row 119. The bytes of a pixel are blue, green, red.
  const BYTE* p = frame.data() + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
  return Colour{p[2], p[1], p[0]};
}

// The limits are wide because lossy coding and the conversion from YUV shift pure colours a
// little.
bool IsRed(Colour c) { return c.red > 200 && c.green < 60 && c.blue < 60; }
bool IsBlue(Colour c) { return c.blue > 200 && c.red < 60 && c.green < 60; }

// A graph with the file's video through the converter into a sample
// grabber (RGB24) and on to the video renderer; the sound is played.
struct GrabbingGraph {
  // Control, seeking and window are further interfaces of the one graph object, and grabberFilter
  // and grabber are two interfaces of one filter. They stay empty until Build has run, so the
  // other methods need a successful Build first.
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IVideoWindow> window;
  ComPtr<IBaseFilter> grabberFilter;
  ComPtr<ISampleGrabber> grabber;

  // Builds the chain from source to renderer and returns the first failure of the graph's own
  // steps. A graph that failed halfway is left as it is and goes away with the pointers.
  HRESULT Build(const std::string& path) {
    HRESULT hr = CoCreate(CLSID_FilterGraph, &graph);
    if (FAILED(hr)) return hr;
    graph.As(&control);
    graph.As(&seeking);
    graph.As(&window);
    ComPtr<IBaseFilter> source;
    hr = graph->AddSourceFilter(Wide(path).c_str(), u"Source", source.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> converter;
    CoCreate(CLSID_MyYuv2Rgb, &converter);
    CoCreate(CLSID_SampleGrabber, &grabberFilter);
    grabberFilter.As(&grabber);
    CMediaType rgb(MEDIATYPE_Video);
    rgb.SetSubtype(MEDIASUBTYPE_RGB24);
    // The wanted type must be set before the pins are connected, since the grabber accepts or
    // refuses a connection by it. Buffering has to be on for GetCurrentBuffer to have a frame to
    // return.
    grabber->SetMediaType(&rgb);
    grabber->SetBufferSamples(TRUE);
    graph->AddFilter(converter.Get(), u"My YUV2RGB");
    graph->AddFilter(grabberFilter.Get(), u"Image Grabber");
    std::vector<ComPtr<IPin>> outputs = Pins(source.Get(), PINDIR_OUTPUT);
    // The first output pin is taken to be the video. Connect may put a decoder in between, so the
    // converter can receive uncompressed pictures. A missing pin makes at() throw, which fails the
    // test.
    hr = graph->Connect(outputs.at(0).Get(), Pins(converter.Get(), PINDIR_INPUT).at(0).Get());
    if (SUCCEEDED(hr)) {
      // Connections go downstream, because what the converter can offer at its output depends on
      // what its input agreed on.
      hr = graph->Connect(Pins(converter.Get(), PINDIR_OUTPUT).at(0).Get(),
                          Pins(grabberFilter.Get(), PINDIR_INPUT).at(0).Get());
    }
    if (SUCCEEDED(hr)) hr = graph->Render(Pins(grabberFilter.Get(), PINDIR_OUTPUT).at(0).Get());
    // Output 0 is already in use, so rendering starts at 1. A clip without sound has no further
    // output and skips the loop.
    for (std::size_t i = 1; SUCCEEDED(hr) && i < outputs.size(); ++i) {
      hr = graph->Render(outputs[i].Get());
    }
    return hr;
  }

  // Copies the last grabbed picture in two calls: a null buffer asks for the size, then the vector
  // receives the bytes. An empty result means that no picture has arrived yet, which callers use
  // to poll. The interface declares the buffer as long*, hence the cast.
  std::vector<BYTE> Frame() {
    long size = 0;
    if (FAILED(grabber->GetCurrentBuffer(&size, nullptr)) || size <= 0) return {};
    std::vector<BYTE> frame(static_cast<std::size_t>(size));
    grabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(frame.data()));
    return frame;
  }

  HRESULT SeekTo(double seconds) {
    // Positions count units of 100 ns, so 1.5 seconds becomes 15,000,000. The stop position is
    // left unchanged.
    LONGLONG target = static_cast<LONGLONG>(seconds * 1e7);
    return seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
  }
};

class Receiver final : public MessageTarget {
 public:
  // Keeps a copy of each message in order of arrival, so a test can look at what the graph sent to
  // its notify window.
  void Dispatch(TMessage& message) override { messages.push_back(message); }
  std::vector<TMessage> messages;
};

class GraphTest : public ::testing::Test {
 protected:
  // Declared before the folder and destroyed after it. Pointers local to a test body are gone by
  // then, so COM is still initialized when they are released.
  ComScope com_;
  TempDir dir_;
};

TEST_F(GraphTest, RenderFileAcceptsWhatItCanPlayAndRefusesTheRest) {
  const std::string both = dir_ / "both.avi";
  const std::string video = dir_ / "video.mp4";
  const std::string audio = dir_ / "audio.mp3";
  const std::string text = dir_ / "text.avi";
  ASSERT_TRUE(testsupport::MakeClip(both, {}));
  testsupport::ClipSpec silent;
  silent.audio = false;
  ASSERT_TRUE(testsupport::MakeClip(video, silent));
  testsupport::ClipSpec sound;
  sound.video = false;
  ASSERT_TRUE(testsupport::MakeClip(audio, sound));
  ASSERT_TRUE(testsupport::WriteFile(text, "This is a letter, not a film.\n"));

  struct Case {
    std::string path;
    bool ok;
    std::size_t filters;  // source, decoders, renderers
  };
  // A clip with both streams needs a source, two decoders and two renderers, which makes 5
  // filters; one stream needs 3. A refused file must leave 0, so the source that was tried is
  // removed again.
  const std::vector<Case> cases = {{both, true, 5},
                                   {video, true, 3},
                                   {audio, true, 3},
                                   {text, false, 0},
                                   {dir_ / "missing.avi", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreate(CLSID_FilterGraph, &graph), S_OK);
    const HRESULT hr = graph->RenderFile(Wide(c.path).c_str(), nullptr);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << std::hex << hr;
    EXPECT_EQ(FilterNames(graph.Get()).size(), c.filters);
  }
  // Both failures run on one graph, which shows that it stays usable after the first and tells a
  // missing file from one whose content is not recognized.
  ComPtr<IGraphBuilder> graph;
  CoCreate(CLSID_FilterGraph, &graph);
  EXPECT_EQ(graph->RenderFile(Wide(dir_ / "missing.avi").c_str(), nullptr), HRESULT_FILE_NOT_FOUND);
  EXPECT_EQ(graph->RenderFile(Wide(text).c_str(), nullptr), VFW_E_UNKNOWN_FILE_TYPE);
}

TEST_F(GraphTest, CreationNeedsComOnTheThread) {
  // The fixture initializes COM for its own thread only. This thread does not, so creation must
  // fail even for a class that is registered.
  std::thread other([] {
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreate(CLSID_FilterGraph, &graph), CO_E_NOTINITIALIZED);
  });
  other.join();
  ComPtr<IBaseFilter> unknown;
  // COM is ready on this thread, so the call gets as far as the class lookup and fails there with
  // a different code.
  EXPECT_EQ(CoCreate(MakeGuid("01234567-89ab-cdef-0123-456789abcdef"), &unknown),
            REGDB_E_CLASSNOTREG);
}

TEST_F(GraphTest, PausedSeeksShowTheFrameAtTheTargetInTheWindow) {
  const std::string clip = dir_ / "redblue.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(clip));
  QWidget owner;
  owner.resize(200, 160);
  // Green is neither of the clip's colours, so the area around the video can be told from the
  // picture.
  owner.setStyleSheet("background: green");
  owner.show();

  GrabbingGraph g;
  ASSERT_EQ(g.Build(clip), S_OK);
  ASSERT_EQ(g.window->put_Owner(ControlHandle(&owner)), S_OK);
  ASSERT_EQ(g.window->SetWindowPosition(20, 20, 100, 80), S_OK);
  ASSERT_EQ(g.control->Pause(), S_OK);
  OAFilterState state;
  // Pause finishes in the background. GetState waits up to 5000 ms until the first picture has
  // arrived and the state is settled.
  ASSERT_EQ(g.control->GetState(5000, &state), S_OK);

  // The clip changes from red to blue at 1.0 s. The order goes back over that change and then
  // forward again, so a picture left over from the previous seek has the wrong colour.
  for (double target : {1.5, 0.5, 1.2}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(g.SeekTo(target), S_OK);
    // Wait again after the seek; otherwise Frame could still return the picture from before it.
    ASSERT_EQ(g.control->GetState(5000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    const std::vector<BYTE> frame = g.Frame();
    // 160 pixels of 3 bytes make 480 per row, already a multiple of 4, so 120 rows give 57,600
    // bytes without padding.
    ASSERT_EQ(frame.size(), std::size_t(160 * 3) * 120);
    const Colour pixel = PixelOf(frame, 160, 120, 80, 60);
    EXPECT_TRUE(target >= 1.0 ? IsBlue(pixel) : IsRed(pixel));
    LONGLONG position = 0;
    g.seeking->GetCurrentPosition(&position);
    // The position must be the target itself, not the start time of the nearest frame.
    EXPECT_EQ(position, static_cast<LONGLONG>(target * 1e7));
    // The window shows that frame inside its rectangle only.
    ASSERT_TRUE(WaitFor([&] {
      const QImage shot = owner.grab().toImage();
      const QColor inside = shot.pixelColor(70, 60);
      return target >= 1.0 ? inside.blue() > 200 && inside.red() < 60
                           : inside.red() > 200 && inside.blue() < 60;
    }));
    // (5, 5) lies left of and above the video rectangle, so the owner's background must still show
    // there.
    const QColor outside = owner.grab().toImage().pixelColor(5, 5);
    EXPECT_GT(outside.green(), 100);
  }
  g.control->Stop();
}

// An FLV file (Sorenson H.263) has no index to seek by: wherever a seek or
// a start lands, the first picture shown is a whole one, decoded from a
// key frame, never a difference picture over nothing.
TEST_F(GraphTest, AnFlvClipShowsWholePicturesWhereverItIsSought) {
  const std::string avi = dir_ / "redblue.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(avi));
  const std::string clip = dir_ / "redblue.flv";
  // A key frame comes at most every 10 frames, so seek targets can fall between two of them. The
  // sound is resampled because FLV carries MP3 only at a few rates, 44100 Hz among them.
  ASSERT_TRUE(testsupport::RunFfmpeg(
      {"-i", avi, "-c:v", "flv1", "-g", "10", "-q:v", "3", "-c:a", "mp3", "-ar", "44100", clip}));
  GrabbingGraph g;
  ASSERT_EQ(g.Build(clip), S_OK);
  ASSERT_EQ(g.control->Pause(), S_OK);
  OAFilterState state;
  ASSERT_EQ(g.control->GetState(5000, &state), S_OK);
  // Besides crossing the colour change both ways, the targets include the very start and a point
  // close to the end.
  for (double target : {1.5, 0.5, 1.2, 0.0, 1.9}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(g.SeekTo(target), S_OK);
    ASSERT_EQ(g.control->GetState(5000, &state), S_OK);
    const std::vector<BYTE> frame = g.Frame();
    ASSERT_EQ(frame.size(), std::size_t(160 * 3) * 120);
    // Nine points reach from near the edges to the centre, because a picture built on a missing
    // key frame can be right in some blocks and wrong in others.
    for (int x : {8, 80, 150}) {
      for (int y : {8, 60, 110}) {
        const Colour pixel = PixelOf(frame, 160, 120, x, y);
        EXPECT_TRUE(target >= 1.0 ? IsBlue(pixel) : IsRed(pixel))
            << x << "," << y << ": " << pixel.red << " " << pixel.green << " " << pixel.blue;
      }
    }
  }
  g.control->Stop();
}

// An AVI clip and a Video CD's .dat file both play to their end.
TEST_F(GraphTest, PlaysToTheEndWithEventsAndThePositionAtTheEnd) {
  const std::string avi = dir_ / "redblue.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(avi));
  const std::string dat = dir_ / "AVSEQ01.DAT";
  ASSERT_TRUE(testsupport::MakeVcdDat(dat, 2.0));
  for (const std::string& clip : {avi, dat}) {
    SCOPED_TRACE(clip);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreate(CLSID_FilterGraph, &graph), S_OK);
    ASSERT_EQ(graph->RenderFile(Wide(clip).c_str(), nullptr), S_OK);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaSeeking> seeking;
    graph.As(&control);
    graph.As(&events);
    graph.As(&seeking);
    Receiver window;
    // The message number and the value 77 are arbitrary markers. The graph must hand both back
    // unchanged in the message that announces an event.
    ASSERT_EQ(events->SetNotifyWindow(window.Handle(), WM_USER + 130, 77), S_OK);
    // A renderer that no stream reaches (as a receiver left over for a
    // stream the file lacks) is not waited for.
    ComPtr<IBaseFilter> idle;
    ASSERT_EQ(CoCreate(CLSID_NullRenderer, &idle), S_OK);
    ASSERT_EQ(graph->AddFilter(idle.Get(), u"Idle Renderer"), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    // Two seconds are 2e7 units; the tolerance is 0.1 s.
    EXPECT_NEAR(duration, 2e7, 1e6);

    // Start near the end to keep the test short.
    LONGLONG start = 15'000'000;
    seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                          AM_SEEKING_NoPositioning);
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    ASSERT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    LONGLONG position = 0;
    seeking->GetCurrentPosition(&position);
    // The position at the end equals the reported duration exactly, though the last frame starts
    // before it.
    EXPECT_EQ(position, duration);

    long event = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    // Waiting for completion leaves the event in the queue, so GetEvent finds it at once with a
    // timeout of 0. It must also be the first event there.
    ASSERT_EQ(events->GetEvent(&event, &first, &second, 0), S_OK);
    EXPECT_EQ(event, EC_COMPLETE);
    ASSERT_TRUE(WaitFor([&] { return !window.messages.empty(); }));
    EXPECT_EQ(window.messages[0].Msg, WM_USER + 130);
    EXPECT_EQ(window.messages[0].LParam, 77);
    control->Stop();
    // Stopping does not rewind: the position stays at the end.
    seeking->GetCurrentPosition(&position);
    EXPECT_EQ(position, duration);
  }
}

TEST_F(GraphTest, GrabberTakesRgbDirectlyOnlyFromAnRgbDecoder) {
  struct Case {
    std::string codec, pixelFormat;
    bool direct;
  };
  // The MPEG-4 decoder delivers YUV pictures, which an RGB24 grabber refuses without a converter
  // between them. Raw BGR video already has the grabber's format.
  for (const Case& c : {Case{"mpeg4", "yuv420p", false}, Case{"rawvideo", "bgr24", true}}) {
    SCOPED_TRACE(c.codec);
    const std::string clip = dir_ / (c.codec + ".avi");
    ASSERT_TRUE(fixtures::MakeRedOverBlue(clip, 64, 48, c.codec, c.pixelFormat));
    ComPtr<IGraphBuilder> graph;
    CoCreate(CLSID_FilterGraph, &graph);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(
        graph->AddSourceFilter(Wide(clip).c_str(), u"Source", source.ReleaseAndGetAddressOf()),
        S_OK);
    ComPtr<IBaseFilter> grabberFilter;
    CoCreate(CLSID_SampleGrabber, &grabberFilter);
    ComPtr<ISampleGrabber> grabber;
    grabberFilter.As(&grabber);
    CMediaType rgb(MEDIATYPE_Video);
    rgb.SetSubtype(MEDIASUBTYPE_RGB24);
    grabber->SetMediaType(&rgb);
    graph->AddFilter(grabberFilter.Get(), u"Image Grabber");
    const HRESULT hr = graph->Connect(Pins(source.Get(), PINDIR_OUTPUT).at(0).Get(),
                                      Pins(grabberFilter.Get(), PINDIR_INPUT).at(0).Get());
    EXPECT_EQ(SUCCEEDED(hr), c.direct);
    // A failed connection leaves no decoder behind.
    EXPECT_EQ(FilterNames(graph.Get()).size(), c.direct ? 3u : 2u);
  }
}

TEST_F(GraphTest, StopJoinsEveryThread) {
  const std::string clip = dir_ / "redblue.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(clip));
  // Count after the clip is made and before the graph exists, so that the difference comes from
  // the graph alone.
  const int before = ThreadCount();
  {
    GrabbingGraph g;
    ASSERT_EQ(g.Build(clip), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    // Wait until playback has passed 0.3 s. Stopping earlier could miss threads that had not begun
    // their work.
    ASSERT_TRUE(WaitFor([&] {
      LONGLONG position = 0;
      g.seeking->GetCurrentPosition(&position);
      return position > 3'000'000;
    }));
    EXPECT_GT(ThreadCount(), before);
    ASSERT_EQ(g.control->Stop(), S_OK);
  }
  // A joined thread leaves the kernel's list a moment after its join.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }))
      << ThreadCount() << " threads, " << before << " before the graph";
}

TEST_F(GraphTest, MediaDetectorReadsStreamsLengthsRatesAndSize) {
  const std::string clip = dir_ / "clip.mp4";
  testsupport::ClipSpec spec;
  spec.seconds = 1.0;
  spec.width = 176;
  spec.height = 144;
  spec.fps = 25;
  spec.videoCodec = "libx264";
  spec.audioCodec = "aac";
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  ComPtr<IMediaDet> detector;
  ASSERT_EQ(CoCreate(CLSID_MediaDet, &detector), S_OK);
  ASSERT_EQ(detector->put_Filename(Wide(clip).c_str()), S_OK);
  long streams = 0;
  detector->get_OutputStreams(&streams);
  ASSERT_EQ(streams, 2);
  int video = 0;
  int audio = 0;
  // The order of the streams is not assumed. Each one is selected first, because the queries below
  // answer for the current stream.
  for (long i = 0; i < streams; ++i) {
    ASSERT_EQ(detector->put_CurrentStream(i), S_OK);
    GUID major;
    detector->get_StreamType(&major);
    double length = 0;
    detector->get_StreamLength(&length);
    // The tolerance covers sound that is coded in whole frames and so does not end exactly at one
    // second.
    EXPECT_NEAR(length, 1.0, 0.1);
    if (major == MEDIATYPE_Video) {
      ++video;
      double rate = 0;
      detector->get_FrameRate(&rate);
      EXPECT_DOUBLE_EQ(rate, 25.0);
      AM_MEDIA_TYPE type{};
      ASSERT_EQ(detector->get_StreamMediaType(&type), S_OK);
      // Check the size of the format block before reading it as a video header. The caller owns
      // the block and has to free it.
      ASSERT_GE(type.cbFormat, sizeof(VIDEOINFOHEADER));
      const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
      EXPECT_EQ(header->bmiHeader.biWidth, 176);
      EXPECT_EQ(header->bmiHeader.biHeight, 144);
      FreeMediaType(type);
    } else if (major == MEDIATYPE_Audio) {
      ++audio;
    }
  }
  EXPECT_EQ(video, 1);
  EXPECT_EQ(audio, 1);
  // The detector already has a file open here, and a missing one must still be reported as not
  // found.
  EXPECT_EQ(detector->put_Filename(Wide(dir_ / "none.avi").c_str()), HRESULT_FILE_NOT_FOUND);
}

// A clip with a display rotation, as phones write them, is shown upright by
// everything that reads it through the graph: the detector gives the
// upright size, and the pictures that reach a grabber stand upright, as
// ffmpeg's own players turn them.
TEST_F(GraphTest, DisplayRotationIsAppliedOnceForEveryReader) {
  const std::string plain = dir_ / "plain.mp4";
  ASSERT_TRUE(fixtures::MakeRedOverBlue(plain, 64, 48));
  struct Case {
    int tag;                                            // the container's "rotate" tag
    int width;                                          // upright
    // Plain function pointers are enough because the lambdas capture nothing. They probe 4 pixels
    // in from two opposite edges, so a picture turned the wrong way has the colours swapped.
    bool (*redAt)(const std::vector<BYTE>&, int, int);  // where the red half went
  };
  const Case cases[] = {
      {90, 48,
       [](const std::vector<BYTE>& f, int w, int h) {
         return IsRed(PixelOf(f, w, h, 4, h / 2)) && IsBlue(PixelOf(f, w, h, w - 5, h / 2));
       }},
      {180, 64,
       [](const std::vector<BYTE>& f, int w, int h) {
         return IsBlue(PixelOf(f, w, h, w / 2, 4)) && IsRed(PixelOf(f, w, h, w / 2, h - 5));
       }},
      {270, 48,
       [](const std::vector<BYTE>& f, int w, int h) {
         return IsBlue(PixelOf(f, w, h, 4, h / 2)) && IsRed(PixelOf(f, w, h, w - 5, h / 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // A quarter turn swaps 64 by 48 into 48 by 64, while a half turn keeps the size. At 180 only
    // the pixel check can therefore notice a missing turn.
    const int height = c.width == 48 ? 64 : 48;
    const std::string clip = dir_ / ("turned" + std::to_string(c.tag) + ".mp4");
    // The stream is copied, not coded again, so the stored pictures still lie as in the plain clip
    // and only the rotation mark differs.
    ASSERT_TRUE(testsupport::RunFfmpeg(
        {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(c.tag), clip}));
    ComPtr<IMediaDet> detector;
    ASSERT_EQ(CoCreate(CLSID_MediaDet, &detector), S_OK);
    ASSERT_EQ(detector->put_Filename(Wide(clip).c_str()), S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(detector->get_StreamMediaType(&type), S_OK);
    const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(header->bmiHeader.biWidth, c.width);
    EXPECT_EQ(header->bmiHeader.biHeight, height);
    FreeMediaType(type);

    GrabbingGraph g;
    ASSERT_EQ(g.Build(clip), S_OK);
    ASSERT_EQ(g.control->Pause(), S_OK);
    // Pause returns before a picture has passed, so poll until the grabber holds one.
    ASSERT_TRUE(WaitFor([&] { return !g.Frame().empty(); }));
    AM_MEDIA_TYPE grabbed{};
    // The agreed type is checked besides the detector's answer, since the decoder in the graph
    // must announce the upright size too. A quarter turn applied twice would show 64 by 48 again.
    ASSERT_EQ(g.grabber->GetConnectedMediaType(&grabbed), S_OK);
    const auto* picture = reinterpret_cast<const VIDEOINFOHEADER*>(grabbed.pbFormat);
    EXPECT_EQ(picture->bmiHeader.biWidth, c.width);
    EXPECT_EQ(picture->bmiHeader.biHeight, height);
    FreeMediaType(grabbed);
    EXPECT_TRUE(c.redAt(g.Frame(), c.width, height));
    g.control->Stop();
  }
}

}  // namespace
