// The main window registers both receivers at start-up through the
// regsvr32 tool of the program folder, so that they can be created by class
// identifier afterwards.
#include <gtest/gtest.h>

#include "app/KR_VideoDVDAuthorForm.h"
#include "filters/ReceiverControl.h"
#include "platform/dshow/com/Registry.h"
#include "tests/dshow/MediaFixtures.h"

TEST(StartUpRegistration, TheMainWindowRegistersBothReceivers) {
  testsupport::TempProgramFolder program;
  const std::string audioKey = "HKEY_CLASSES_ROOT\\CLSID\\" +
                               GuidToString(audio_receiver::CLSID_Receiver) + "\\InprocServer32";
  const std::string videoKey = "HKEY_CLASSES_ROOT\\CLSID\\" +
                               GuidToString(video_receiver::CLSID_Receiver) + "\\InprocServer32";
  ASSERT_TRUE(registry::ReadString(audioKey, "").empty());
  TKR_Video_DVD_Author_Form form;
  // The tool runs detached; its registrations land shortly after.
  ASSERT_TRUE(fixtures::WaitFor([&] {
    return !registry::ReadString(audioKey, "").empty() &&
           !registry::ReadString(videoKey, "").empty();
  }));
  EXPECT_EQ(registry::ReadString(audioKey, "").rfind(program.Path(), 0), 0u);
  EXPECT_EQ(registry::ReadString(videoKey, "").rfind(program.Path(), 0), 0u);

  CoInitialize(nullptr);
  {
    ComPtr<audio_receiver::IReceiverControl> audio;
    ComPtr<video_receiver::IReceiverControl> video;
    EXPECT_EQ(CoCreate(audio_receiver::CLSID_Receiver, &audio), S_OK);
    EXPECT_EQ(CoCreate(video_receiver::CLSID_Receiver, &video), S_OK);
  }
  CoUninitialize();
}
