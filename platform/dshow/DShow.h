// The DirectShow interfaces, types, identifiers and codes that the program,
// the filter plug-ins and their clients use, with DirectShow's values:
// positions are REFERENCE_TIME in 100-nanosecond units (10^7 per second).
//
// Only the operations that these callers make are declared; the graph of
// graph/ implements them over FFmpeg (link LumoraDShow).
//
// A client that takes every decoded sample of a file into its own filters
// (the encoder into the receivers of filters/ReceiverControl.h):
//
//   CoInitialize(nullptr);                             // on each thread that creates
//   ComPtr<IGraphBuilder> graph;
//   CoCreate(CLSID_FilterGraph, &graph);
//   ComPtr<IBaseFilter> receiver;                      // by class identifier, from
//   CoCreate(video_receiver::CLSID_Receiver, &receiver);  // our registry file
//   graph->AddFilter(receiver.Get(), u"Video Receiver");
//   ComPtr<IBaseFilter> source;                        // fails for a file it cannot play
//   graph->AddSourceFilter(path, u"Source", &source);  // pins: "Video", "Audio"
//   graph->Connect(sourceVideoPin, receiverInputPin);  // puts the decoder in between
//   seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning,
//                         &stop, AM_SEEKING_AbsolutePositioning);  // optional range
//   control->Run();                                    // samples flow at full speed
//   events->WaitForCompletion(timeout, &code);         // or GetEvent / SetNotifyWindow
//   control->Stop();                                   // joins every graph thread
//
// A source pin's first media type tells its major type (MEDIATYPE_Video or
// MEDIATYPE_Audio). Decoders offer pictures as I420 and YUY2 (RGB24 for RGB
// sources) and sound as 16-bit PCM at the stream's rate, 48000 Hz or
// 44100 Hz, mono or stereo; a receiver takes the first it accepts. Samples
// are timed from the segment start (0 after a seek to the start position).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dshow/com/Com.h"

// Creates an object of a class: the classes the graph library serves itself
// (filter graph, capture graph builder, sample grabber, null renderer, media
// detector, colour converter, renderers), else the classes registered in our
// registry file, whose library is loaded. CO_E_NOTINITIALIZED when the
// calling thread has not initialised COM; REGDB_E_CLASSNOTREG for a class
// nobody serves.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Typed form: CoCreate(clsid, &pointer).
template <typename T>
HRESULT CoCreate(REFCLSID clsid, ComPtr<T>* out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, InterfaceId<T>::value,
                          out->ReleaseAndGetVoidAddress());
}

// ---------------------------------------------------------------------------
// Plain types
// ---------------------------------------------------------------------------

using REFTIME = double;   // seconds, as IMediaPosition uses them
using OAHWND = LONG_PTR;  // a window handle (HWND) as the automation interfaces take it
using OAFilterState = long;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// The picture header that can say how YUV values are to be read: with
// AMCONTROL_COLORINFO_PRESENT, dwControlFlags carries from bit 8 on the
// chroma siting (4 bits), the nominal range (3 bits) and the transfer
// matrix (3 bits) of an extended format.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

inline constexpr DWORD AMCONTROL_USED = 0x00000001;
inline constexpr DWORD AMCONTROL_COLORINFO_PRESENT = 0x00000080;
// Chroma siting: MPEG-2 places chroma with the even samples of a line,
// MPEG-1 between them; both between two lines.
inline constexpr DWORD DXVA_ChromaSubsampling_MPEG2 = 0x5;
inline constexpr DWORD DXVA_ChromaSubsampling_MPEG1 = 0x1;
inline constexpr DWORD DXVA_NominalRange_0_255 = 1;
inline constexpr DWORD DXVA_NominalRange_16_235 = 2;
inline constexpr DWORD DXVA_VideoTransferMatrix_BT709 = 1;
inline constexpr DWORD DXVA_VideoTransferMatrix_BT601 = 2;
inline constexpr DWORD DXVA_VideoTransferMatrix_SMPTE240M = 3;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr DWORD BI_RGB = 0;

// A media type; pbFormat (cbFormat bytes) and pUnk belong to the holder and
// are freed with the task allocator (FreeMediaType of the base classes).
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

class IBaseFilter;
class IFilterGraph;

struct PIN_INFO {
  IBaseFilter* pFilter;  // holds a reference
  PIN_DIRECTION dir;
  WCHAR achName[128];
};

struct FILTER_INFO {
  WCHAR achName[128];
  IFilterGraph* pGraph;  // holds a reference when not null
};

constexpr long OATRUE = -1;
constexpr long OAFALSE = 0;
constexpr long WS_CHILD = 0x40000000;
constexpr long WS_CLIPSIBLINGS = 0x04000000;
constexpr long INFINITE_TIMEOUT = -1;  // INFINITE of the event waits

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------

inline constexpr GUID MEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00aa00389b71");
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("73647561-0000-0010-8000-00aa00389b71");
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("00000001-0000-0010-8000-00aa00389b71");
inline constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid("32595559-0000-0010-8000-00aa00389b71");
inline constexpr GUID MEDIASUBTYPE_I420 = MakeGuid("30323449-0000-0010-8000-00aa00389b71");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("e436eb7d-524f-11ce-9f53-0020af0ba770");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("05589f80-c356-11ce-bf01-00aa0055595a");
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("f72a76a0-eb0a-11d0-ace4-0000c0cc16ba");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("05589f81-c356-11ce-bf01-00aa0055595a");

inline constexpr CLSID CLSID_FilterGraph = MakeGuid("e436ebb3-524f-11ce-9f53-0020af0ba770");
inline constexpr CLSID CLSID_CaptureGraphBuilder2 =
    MakeGuid("bf87b6e1-8c27-11d0-b3f0-00aa003761c5");
inline constexpr CLSID CLSID_SampleGrabber = MakeGuid("c1f400a0-3f08-11d3-9f0b-006008039e37");
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("c1f400a4-3f08-11d3-9f0b-006008039e37");
inline constexpr CLSID CLSID_MediaDet = MakeGuid("65bd0711-24d2-4ff7-9324-ed2e5d3abafa");
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("70e102b0-5556-11ce-97c0-00aa0055595a");
inline constexpr CLSID CLSID_DSoundRender = MakeGuid("79376820-07d0-11cf-a24d-0020afd79767");
// The colour converter that "YUV2RGBFilter.ax" registers on the original
// platform; here the graph library serves it itself.
inline constexpr CLSID CLSID_MyYuv2Rgb = MakeGuid("d21b37e2-a943-45cb-9d16-283d28a712bb");
// The category under which filters register in the filter mapper.
inline constexpr CLSID CLSID_LegacyAmFilterCategory =
    MakeGuid("083863f1-70de-11d0-bd40-00a0c911ce86");

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeHresult(0x00040103u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHresult(0x00040237u);
constexpr HRESULT VFW_S_PARTIAL_RENDER = MakeHresult(0x00040242u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHresult(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHresult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHresult(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHresult(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHresult(0x80040209u);
constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHresult(0x8004020Bu);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHresult(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHresult(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHresult(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHresult(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHresult(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT = MakeHresult(0x8004022Eu);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHresult(0x8004022Fu);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHresult(0x80040240u);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHresult(0x80040249u);
constexpr HRESULT VFW_S_NO_STOP_TIME = MakeHresult(0x00040270u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHresult(0x8004025Fu);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeHresult(0x80040265u);

// Events (IMediaEvent, IMediaEventSink).
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;

// IMediaSeeking capabilities and positioning flags.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

class IPersist : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};
LUMORA_INTERFACE_ID(IPersist, "0000010c-0000-0000-c000-000000000046");

class IReferenceClock : public IUnknown {
 public:
  // The clock's time in 100-ns units; it never runs backwards.
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;

 protected:
  ~IReferenceClock() = default;
};
LUMORA_INTERFACE_ID(IReferenceClock, "56a86897-0ad4-11ce-b03a-0020af0ba770");

class IMediaFilter : public IPersist {
 public:
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // Runs with stream time 0 at reference time start.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

 protected:
  ~IMediaFilter() = default;
};
LUMORA_INTERFACE_ID(IMediaFilter, "56a86899-0ad4-11ce-b03a-0020af0ba770");

class IEnumPins;
class IPin;

class IBaseFilter : public IMediaFilter {
 public:
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;

 protected:
  ~IBaseFilter() = default;
};
LUMORA_INTERFACE_ID(IBaseFilter, "56a86895-0ad4-11ce-b03a-0020af0ba770");

class IEnumMediaTypes : public IUnknown {
 public:
  // Each type returned is allocated with the task allocator (DeleteMediaType).
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumMediaTypes() = default;
};
LUMORA_INTERFACE_ID(IEnumMediaTypes, "89c31040-846b-11ce-97d3-00aa0055595a");

class IPin : public IUnknown {
 public:
  // Connects this output pin to the receiving pin, with the type when it is
  // given (partly given: matching types only), else a type both agree on.
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
  // Breaks this side of the connection only.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  // S_OK when the pin would accept the type now, S_FALSE otherwise.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

 protected:
  ~IPin() = default;
};
LUMORA_INTERFACE_ID(IPin, "56a86891-0ad4-11ce-b03a-0020af0ba770");

class IEnumPins : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumPins() = default;
};
LUMORA_INTERFACE_ID(IEnumPins, "56a86892-0ad4-11ce-b03a-0020af0ba770");

class IEnumFilters : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumFilters() = default;
};
LUMORA_INTERFACE_ID(IEnumFilters, "56a86893-0ad4-11ce-b03a-0020af0ba770");

// One buffer of media data travelling downstream.
class IMediaSample : public IUnknown {
 public:
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual long GetSize() = 0;
  // Start and stop in stream time (100 ns from the segment start);
  // VFW_S_NO_STOP_TIME with a start only, VFW_E_SAMPLE_TIME_NOT_SET without.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL sync) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL preroll) = 0;
  virtual long GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(long length) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
  // Media time: the decode time of a compressed sample, in 100-ns units.
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;

 protected:
  ~IMediaSample() = default;
};
LUMORA_INTERFACE_ID(IMediaSample, "56a8689a-0ad4-11ce-b03a-0020af0ba770");

class IMemInputPin : public IUnknown {
 public:
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // S_OK when Receive may block (a renderer waiting for its time), S_FALSE not.
  virtual HRESULT ReceiveCanBlock() = 0;

 protected:
  ~IMemInputPin() = default;
};
LUMORA_INTERFACE_ID(IMemInputPin, "56a8689d-0ad4-11ce-b03a-0020af0ba770");

// The graph's side of filter events: filters report EC_COMPLETE and others.
class IMediaEventSink : public IUnknown {
 public:
  virtual HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEventSink() = default;
};
LUMORA_INTERFACE_ID(IMediaEventSink, "56a868a2-0ad4-11ce-b03a-0020af0ba770");

class IFilterGraph : public IUnknown {
 public:
  // The graph holds a reference to each filter it holds.
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  // Disconnects every pin of the filter (both sides) and removes it.
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  // Connects two pins with no filter in between.
  virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;

 protected:
  ~IFilterGraph() = default;
};
LUMORA_INTERFACE_ID(IFilterGraph, "56a8689f-0ad4-11ce-b03a-0020af0ba770");

class IGraphBuilder : public IFilterGraph {
 public:
  // Intelligent connect: directly, or through a decoder added to the graph
  // when the output pin carries compressed data.
  virtual HRESULT Connect(IPin* output, IPin* input) = 0;
  // Builds the rest of the graph from an output pin to the renderer of its
  // kind (video or audio), through a decoder when needed.
  virtual HRESULT Render(IPin* output) = 0;
  // Adds the file's source and renders each of its streams. S_OK, or
  // VFW_S_PARTIAL_RENDER when some streams cannot be played; fails when the
  // file cannot be opened or none of its streams can be rendered.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  // Adds the file's source filter (one output pin per stream played: the
  // main video and the main audio stream) without connecting it.
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;

 protected:
  ~IGraphBuilder() = default;
};
LUMORA_INTERFACE_ID(IGraphBuilder, "56a868a9-0ad4-11ce-b03a-0020af0ba770");

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // Waits up to timeoutMs for a pause to complete (each renderer holding a
  // sample or at its end); VFW_S_STATE_INTERMEDIATE when it has not.
  virtual HRESULT GetState(long timeoutMs, OAFilterState* state) = 0;

 protected:
  ~IMediaControl() = default;
};
LUMORA_INTERFACE_ID(IMediaControl, "56a868b1-0ad4-11ce-b03a-0020af0ba770");

class IMediaEvent : public IUnknown {
 public:
  // Takes the next event, waiting up to timeoutMs (INFINITE_TIMEOUT: for
  // ever); E_ABORT when none arrives in time.
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
  // Waits until the graph has played to its end or was aborted; *code is
  // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT; E_ABORT on time-out,
  // VFW_E_WRONG_STATE when the graph is not running.
  virtual HRESULT WaitForCompletion(long timeoutMs, long* code) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEvent() = default;
};
LUMORA_INTERFACE_ID(IMediaEvent, "56a868b6-0ad4-11ce-b03a-0020af0ba770");

class IMediaEventEx : public IMediaEvent {
 public:
  // Each event queued from now on posts message (wParam 0, lParam
  // instanceData) to the window; window 0 stops the notices.
  virtual HRESULT SetNotifyWindow(OAHWND window, long message, LONG_PTR instanceData) = 0;

 protected:
  ~IMediaEventEx() = default;
};
LUMORA_INTERFACE_ID(IMediaEventEx, "56a868c0-0ad4-11ce-b03a-0020af0ba770");

class IMediaSeeking : public IUnknown {
 public:
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  // S_OK when all the asked capabilities are there, S_FALSE when some are
  // (*capabilities then holds those), E_FAIL when none are.
  virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                               DWORD stopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;

 protected:
  ~IMediaSeeking() = default;
};
LUMORA_INTERFACE_ID(IMediaSeeking, "36b73880-c2c8-11cf-8b46-00805f6cef60");

class IMediaPosition : public IUnknown {
 public:
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;

 protected:
  ~IMediaPosition() = default;
};
LUMORA_INTERFACE_ID(IMediaPosition, "56a868b2-0ad4-11ce-b03a-0020af0ba770");

// The video renderer's window, painted into a Qt widget: the owner is the
// handle of a widget (ControlHandle), the position is in its coordinates.
class IVideoWindow : public IUnknown {
 public:
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT put_WindowStyle(long style) = 0;
  virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
  virtual HRESULT put_Visible(long visible) = 0;
  virtual HRESULT get_Visible(long* visible) = 0;

 protected:
  ~IVideoWindow() = default;
};
LUMORA_INTERFACE_ID(IVideoWindow, "56a868b4-0ad4-11ce-b03a-0020af0ba770");

class ICaptureGraphBuilder2 : public IUnknown {
 public:
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  // Connects source (an output pin, or a filter's first unconnected output
  // pin of the major type) to sink's first unconnected input pin, through
  // intermediate when given; without a sink the stream is rendered.
  // category must be null.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                               IBaseFilter* intermediate, IBaseFilter* sink) = 0;

 protected:
  ~ICaptureGraphBuilder2() = default;
};
LUMORA_INTERFACE_ID(ICaptureGraphBuilder2, "93e5a4e0-2d50-11d2-abfa-00a0c9c6e38d");

// Told of every sample that passes a sample grabber, on the streaming
// thread; times are seconds of stream time.
class ISampleGrabberCB : public IUnknown {
 public:
  virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
  virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, long length) = 0;

 protected:
  ~ISampleGrabberCB() = default;
};
LUMORA_INTERFACE_ID(ISampleGrabberCB, "0579154a-2b53-4994-b0d0-e773148eff85");

class ISampleGrabber : public IUnknown {
 public:
  virtual HRESULT SetOneShot(BOOL oneShot) = 0;
  // The type the input accepts: GUID_NULL fields match anything.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
  // With buffer null: *size = bytes of the last sample. Otherwise copies the
  // last sample when *size is large enough (E_OUTOFMEMORY when not).
  // VFW_E_WRONG_STATE while no sample has arrived.
  virtual HRESULT GetCurrentBuffer(long* size, long* buffer) = 0;
  // which 0: SampleCB, 1: BufferCB; null removes the callback. Once this
  // returns, the callback given before is not called any more.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, long which) = 0;

 protected:
  ~ISampleGrabber() = default;
};
LUMORA_INTERFACE_ID(ISampleGrabber, "6b652fff-11fe-4fce-92ad-0266b5d7c78f");

// The media detector: the streams of a file without building a graph.
class IMediaDet : public IUnknown {
 public:
  virtual HRESULT put_Filename(LPCWSTR file) = 0;
  virtual HRESULT get_OutputStreams(long* count) = 0;
  virtual HRESULT put_CurrentStream(long index) = 0;
  virtual HRESULT get_StreamType(GUID* majorType) = 0;
  // Seconds.
  virtual HRESULT get_StreamLength(double* length) = 0;
  // Frames per second of the current video stream.
  virtual HRESULT get_FrameRate(double* rate) = 0;
  // Video: FORMAT_VideoInfo with the picture size in the VIDEOINFOHEADER;
  // audio: FORMAT_WaveFormatEx. The caller frees the format block.
  virtual HRESULT get_StreamMediaType(AM_MEDIA_TYPE* type) = 0;

 protected:
  ~IMediaDet() = default;
};
LUMORA_INTERFACE_ID(IMediaDet, "65bd0710-24d2-4ff7-9324-ed2e5d3abafa");
