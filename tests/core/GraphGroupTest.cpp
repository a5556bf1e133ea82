// The preview and snapshot graph: frames to bitmaps, the preview in an
// offscreen panel driven as the clip list drives it, the muted snapshot
// graph, and the position rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/KR_GraphGroupClass.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/win32/Messages.h"
#include "tests/dshow/MediaFixtures.h"

namespace {

using fixtures::ThreadCount;
using fixtures::WaitFor;
using testsupport::TempDir;

std::vector<std::u16string> FilterNames(GraphGroup& graph) {
  return fixtures::FilterNames(graph.GraphBuilder.Get());
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Blue, green, red of the pixel at (x, row) counted from the file's first row.
std::array<int, 3> FilePixel(const std::string& bmp, int width, int row, int x) {
  const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  const std::size_t at = 54 + stride * std::size_t(row) + std::size_t(x) * 3;
  return {static_cast<unsigned char>(bmp[at]), static_cast<unsigned char>(bmp[at + 1]),
          static_cast<unsigned char>(bmp[at + 2])};
}

bool Near(std::array<int, 3> bgr, int b, int g, int r) {
  return std::abs(bgr[0] - b) < 40 && std::abs(bgr[1] - g) < 40 && std::abs(bgr[2] - r) < 40;
}

bool Has(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A window that records the position reports and the graph's values then.
class PreviewWindow final : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override {
    if (message.Msg != WM_GRAPH_POSITION || graph == nullptr) return;
    states.push_back(static_cast<int>(message.WParam));
    percents.push_back(graph->Percent);
  }
  GraphGroup* graph = nullptr;
  std::vector<int> states;
  std::vector<int> percents;
};

// The filter graph of a system where the colour converter cannot be added:
// every call goes to the real graph, but adding "My YUV2RGB" fails as a
// class nobody registered does. It lives on the test's stack and outlives
// the GraphGroup that holds it, so its count means nothing.
class GraphWithoutConverter final : public IGraphBuilder {
 public:
  explicit GraphWithoutConverter(ComPtr<IGraphBuilder> graph) : graph_(std::move(graph)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder) {
      *object = static_cast<IGraphBuilder*>(this);
      return S_OK;
    }
    return graph_->QueryInterface(iid, object);
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (name != nullptr && std::u16string_view(name) == u"My YUV2RGB") return REGDB_E_CLASSNOTREG;
    return graph_->AddFilter(filter, name);
  }
  HRESULT RemoveFilter(IBaseFilter* filter) override { return graph_->RemoveFilter(filter); }
  HRESULT EnumFilters(IEnumFilters** filters) override { return graph_->EnumFilters(filters); }
  HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override {
    return graph_->ConnectDirect(output, input, type);
  }
  HRESULT Disconnect(IPin* pin) override { return graph_->Disconnect(pin); }
  HRESULT Connect(IPin* output, IPin* input) override { return graph_->Connect(output, input); }
  HRESULT Render(IPin* output) override { return graph_->Render(output); }
  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override {
    return graph_->RenderFile(file, playList);
  }
  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
    return graph_->AddSourceFilter(file, name, filter);
  }

 private:
  ComPtr<IGraphBuilder> graph_;
};

class GraphGroupTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(GraphGroupTest, PositionRule) {
  struct Case {
    double position, duration;
    int percent;
    double shown;
  };
  for (const Case& c : {Case{30, 120, 25, 30}, Case{0, 120, 0, 0}, Case{120, 120, 100, 120},
                        Case{121, 120, 100, 120}, Case{-1, 120, 100, 120}, Case{5, 0, 100, 0},
                        Case{59.99, 60, 99, 59.99}}) {
    const PositionPercent result = ComputePositionPercent(c.position, c.duration);
    EXPECT_EQ(result.percent, c.percent) << c.position << " of " << c.duration;
    EXPECT_DOUBLE_EQ(result.position, c.shown);
  }
}

TEST_F(GraphGroupTest, AnUnbuiltGraphRefusesEverything) {
  GraphGroup graph;
  EXPECT_EQ(graph.State, 2);
  EXPECT_EQ(graph.Percent, 0);
  EXPECT_EQ(graph.Stop(), E_POINTER);
  EXPECT_EQ(graph.Run(), E_POINTER);
  EXPECT_EQ(graph.Seek(0), E_POINTER);
  EXPECT_EQ(graph.OpenFile("x.avi"), E_POINTER);
  EXPECT_EQ(graph.SaveFrameAsBitmap(QString::fromStdString(dir_ / "x.bmp")), E_POINTER);
  EXPECT_EQ(graph.SetVideoWindow(1, 0, 0, 10, 10), E_POINTER);
  EXPECT_EQ(graph.UpdatePosition(), E_POINTER);
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(FindRendererFilter(nullptr, &MEDIATYPE_Video, filter.ReleaseAndGetAddressOf()),
            E_NOINTERFACE);
  graph.ReleaseGraph();
  EXPECT_FALSE(graph.GraphBuilder);
}

// The frame's colours, row order, header and row padding: a 321-wide RGB
// clip goes straight to the grabber, a YUV clip through the converter.
TEST_F(GraphGroupTest, FrameToBitmapKeepsColoursRowsAndSizes) {
  struct Case {
    int width, height;
    std::string codec, pixelFormat;
    bool converter;
  };
  for (const Case& c :
       {Case{321, 50, "rawvideo", "bgr24", false}, Case{320, 240, "mpeg4", "yuv420p", true}}) {
    SCOPED_TRACE(c.codec);
    const std::string clip = dir_ / (c.codec + ".avi");
    ASSERT_TRUE(fixtures::MakeRedOverBlue(clip, c.width, c.height, c.codec, c.pixelFormat));
    GraphGroup graph;
    graph.GrabVideo = true;
    ASSERT_EQ(graph.BuildGraph(), S_OK);
    ASSERT_EQ(graph.OpenFile(QString::fromStdString(clip)), S_OK);
    EXPECT_EQ(Has(FilterNames(graph), u"My YUV2RGB"), c.converter);
    const QString bmp = QString::fromStdString(dir_ / (c.codec + ".bmp"));
    // Before any frame has arrived nothing is written.
    EXPECT_TRUE(FAILED(graph.SaveFrameAsBitmap(bmp)));
    EXPECT_FALSE(QFile::exists(bmp));
    ASSERT_EQ(graph.Pause(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return graph.SaveFrameAsBitmap(bmp) == 0; }));
    graph.Stop();
    graph.ReleaseGraph();

    const std::string file = testsupport::ReadFile(bmp.toStdString());
    const std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
    ASSERT_EQ(file.size(), 54 + stride * std::size_t(c.height));
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Read32(file, 2), file.size());
    EXPECT_EQ(Read32(file, 6), 0u);
    EXPECT_EQ(Read32(file, 10), 54u);
    EXPECT_EQ(Read32(file, 14), 40u);
    EXPECT_EQ(Read32(file, 18), std::uint32_t(c.width));
    EXPECT_EQ(Read32(file, 22), std::uint32_t(c.height));
    EXPECT_EQ(Read16(file, 26), 1);
    EXPECT_EQ(Read16(file, 28), 24);
    EXPECT_EQ(file.substr(30, 24), std::string(24, '\0'));
    // Bottom-up rows: the file starts with the bottom (blue) half; blue,
    // green, red order in each pixel.
    EXPECT_TRUE(Near(FilePixel(file, c.width, 0, 0), 255, 0, 0));
    EXPECT_TRUE(Near(FilePixel(file, c.width, 0, c.width - 1), 255, 0, 0));
    EXPECT_TRUE(Near(FilePixel(file, c.width, c.height - 1, c.width / 2), 0, 0, 255));
    // The file is a bitmap a picture loader reads the same way.
    const QImage image(bmp);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.pixelColor(c.width / 2, 2).red(), 200);
    EXPECT_GT(image.pixelColor(c.width / 2, c.height - 3).blue(), 200);
  }
}

TEST_F(GraphGroupTest, PreviewRunsSeeksPausesOnTheTargetAndEndsAt100) {
  const std::string clip = dir_ / "redblue.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(clip));
  QWidget panel;
  panel.resize(297, 222);
  panel.show();
  const int threadsBefore = ThreadCount();
  PreviewWindow window;
  auto graph = std::make_unique<GraphGroup>();
  window.graph = graph.get();
  graph->GrabVideo = true;
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ASSERT_EQ(graph->OpenFile(QString::fromStdString(clip)), S_OK);
  EXPECT_TRUE(Has(FilterNames(*graph), u"My YUV2RGB"));
  ASSERT_EQ(graph->SetVideoWindow(ControlHandle(&panel), 10, 0, 277, 222), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_NEAR(graph->Duration, 2.0, 0.1);
  ASSERT_EQ(graph->StartPositionThread(), 0);
  ASSERT_EQ(graph->SetNotifyWindow(window.Handle(), WM_GRAPH_NOTIFY, 0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return !window.states.empty() && window.states.back() == 0; }));

  // Paused on a seek target: the panel and a snapshot show that frame.
  ASSERT_EQ(graph->Pause(), S_OK);
  ASSERT_EQ(graph->Seek(15'000'000), S_OK);
  const QString bmp = QString::fromStdString(dir_ / "paused.bmp");
  ASSERT_TRUE(WaitFor([&] {
    return graph->SaveFrameAsBitmap(bmp) == 0 && QImage(bmp).pixelColor(80, 60).blue() > 200;
  }));
  ASSERT_TRUE(WaitFor([&] {
    const QColor shown = panel.grab().toImage().pixelColor(150, 111);
    return shown.blue() > 200 && shown.red() < 60;
  }));
  const int expected = static_cast<int>(1.5 * 100 / graph->Duration);
  ASSERT_TRUE(WaitFor([&] { return window.states.back() == 1 && graph->Percent == expected; }));
  EXPECT_DOUBLE_EQ(graph->Position, 1.5);
  ASSERT_EQ(graph->Seek(0), S_OK);
  REFERENCE_TIME position = 0;
  graph->GetCurrentPosition(&position);
  EXPECT_EQ(position, 1'000'000);

  // Played from 1.6 s to the end, the reports reach 100.
  ASSERT_EQ(graph->Seek(16'000'000), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(WaitFor([&] { return !window.percents.empty() && window.percents.back() == 100; }));
  EXPECT_DOUBLE_EQ(graph->Position, graph->Duration);

  ASSERT_EQ(graph->Stop(), S_OK);
  EXPECT_FALSE(graph->PositionThread);
  EXPECT_EQ(graph->State, 2);
  graph->ReleaseGraph();
  window.graph = nullptr;
  graph.reset();
  // A joined thread leaves the kernel's list a moment after its join.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }))
      << ThreadCount() << " threads, " << threadsBefore << " before the preview";
}

// A snapshot graph is muted; one of a file without video fails at the video
// step, before the sound is muted, and keeps its sound.
TEST_F(GraphGroupTest, SnapshotGraphsAreMutedUnlessTheyHaveNoVideo) {
  const std::string both = dir_ / "both.avi";
  const std::string sound = dir_ / "sound.mp3";
  ASSERT_TRUE(testsupport::MakeClip(both, {}));
  testsupport::ClipSpec soundOnly;
  soundOnly.video = false;
  ASSERT_TRUE(testsupport::MakeClip(sound, soundOnly));

  GraphGroup muted;
  muted.GrabVideo = true;
  muted.MuteAudio = true;
  ASSERT_EQ(muted.BuildGraph(), S_OK);
  ASSERT_EQ(muted.OpenFile(QString::fromStdString(both)), S_OK);
  ASSERT_TRUE(muted.NullRendererFilter);
  const auto names = FilterNames(muted);
  EXPECT_TRUE(Has(names, u"NullRenderer"));
  EXPECT_TRUE(Has(names, u"Image Grabber"));
  EXPECT_FALSE(Has(names, u"Default DirectSound Device"));
  EXPECT_EQ(muted.CheckCapabilities(AM_SEEKING_CanSeekAbsolute), S_OK);
  muted.ReleaseGraph();

  GraphGroup audio;
  audio.GrabVideo = true;
  audio.MuteAudio = true;
  ASSERT_EQ(audio.BuildGraph(), S_OK);
  EXPECT_EQ(audio.OpenFile(QString::fromStdString(sound)), E_FAIL);
  EXPECT_TRUE(Has(FilterNames(audio), u"Default DirectSound Device"));
  EXPECT_FALSE(Has(FilterNames(audio), u"NullRenderer"));
  EXPECT_FALSE(audio.NullRendererFilter);
  audio.ReleaseGraph();
}

// A clip whose decoder gives no RGB needs the colour converter before the
// grabber. Where the converter cannot be added, opening ends with that
// failure: the video path is left as it is and the sound is not muted.
TEST_F(GraphGroupTest, AConverterThatCannotBeAddedEndsTheOpeningBeforeTheSoundIsMuted) {
  const std::string clip = dir_ / "yuv.avi";
  ASSERT_TRUE(fixtures::MakeRedThenBlue(clip));
  std::unique_ptr<GraphWithoutConverter> withoutConverter;
  GraphGroup graph;
  graph.GrabVideo = true;
  graph.MuteAudio = true;
  ASSERT_EQ(graph.BuildGraph(), S_OK);
  withoutConverter = std::make_unique<GraphWithoutConverter>(graph.GraphBuilder);
  graph.GraphBuilder = withoutConverter.get();

  EXPECT_EQ(graph.OpenFile(QString::fromStdString(clip)), REGDB_E_CLASSNOTREG);
  const auto names = FilterNames(graph);
  EXPECT_FALSE(Has(names, u"My YUV2RGB"));
  EXPECT_TRUE(Has(names, u"Default DirectSound Device")) << "the sound is not muted";
  EXPECT_FALSE(Has(names, u"NullRenderer"));
  EXPECT_FALSE(graph.NullRendererFilter);
  graph.ReleaseGraph();
}

}  // namespace
