// The library's COM server: its one factory template and the registration
// of the filter (name, merit, pin and media type).
#include "filters/Receiver.h"
#include "platform/dshow/base/ServerRegistration.h"

namespace {

#ifdef LUMORA_AUDIO_RECEIVER
// Each setup table holds the address of the one before it, so all of them need static storage. The
// 1 in the pin and filter entries is the length of the array named next to it and must grow with
// that array.
constexpr AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
constexpr AMOVIESETUP_PIN kPins[] = {
    {u"Audio Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, kPinTypes}};
constexpr AMOVIESETUP_FILTER kFilter = {&receiver::CLSID_Receiver,
                                        u"Corvina Audio Encode Filter3.0", 0x100000, 1, kPins};
constexpr char16_t kTemplateName[] = u"Corvina Audio Encoder3.0";
#else
constexpr AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
constexpr AMOVIESETUP_PIN kPins[] = {
    {u"Video Input", TRUE, FALSE, FALSE, FALSE, nullptr, u"Input", 1, kPinTypes}};
constexpr AMOVIESETUP_FILTER kFilter = {&receiver::CLSID_Receiver,
                                        u"Corvina Video Encode Filter3.0", 0x200000, 1, kPins};
constexpr char16_t kTemplateName[] = u"Corvina Video Encoder3.0";
#endif

}  // namespace

// The DirectShow base classes refer to this array and to g_cTemplates by name, so both names and
// their external linkage must stay.
CFactoryTemplate g_Templates[] = {
    {kTemplateName, &receiver::CLSID_Receiver, &Receiver::CreateInstance, &kFilter}};
// The array is walked by this count, so it has to equal the number of entries.
int g_cTemplates = 1;

LUMORA_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

LUMORA_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
