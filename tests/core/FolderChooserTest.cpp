/*
 * Checks the folder chooser's option rules, its dialog run and the routing of its callback.
 * Setting one option can switch others, and the flags passed to the dialog follow from the options
 * left at the end, so the order of the setter calls matters. The dialog itself is replaced by a
 * scripted prompter that supplies the chosen folder or a cancel.
 */
#include <gtest/gtest.h>

#include "core/fsChooseFolder.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

TEST(FolderChooser, OptionRulesAndFlags) {
  TForm owner;
  struct Case {
    const char* name;
    std::function<void(TfsChooseFolder&)> set;
    bool newUI, showStatus, noNetWork, onlyComputer;
    unsigned flags;
  };
  // The flags add up from 0x20: the new style makes it 0x70, status adds 0x4, no network 0x2 and
  // only computers 0x1000. New style with status is therefore 0x74.
  const Case cases[] = {
      {"defaults", [](TfsChooseFolder&) {}, false, false, false, false, 0x20},
      {"new style", [](TfsChooseFolder& c) { c.SetNewUI(true); }, true, false, false, false, 0x70},
      {"status on a no-network chooser",
       [](TfsChooseFolder& c) {
         c.SetNoNetWork(true);
         // Asking for status withdraws the no-network option and turns the new style on.
         c.SetShowStatus(true);
       },
       true, true, false, false, 0x74},
      {"computers on a status chooser",
       [](TfsChooseFolder& c) {
         c.SetShowStatus(true);
         // The later option wins: status is dropped, and the style stays as it was.
         c.SetOnlyComputer(true);
       },
       false, false, false, true, 0x1020},
      {"callbacks switch the new style on",
       [](TfsChooseFolder& c) {
         c.SetOnlyComputer(true);
         c.SetHandleCallBack(true);
       },
       true, false, false, false, 0x70},
      {"no network", [](TfsChooseFolder& c) { c.SetNoNetWork(true); }, false, false, true, false,
       0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh chooser for each case, since options left from the previous one would change the
    // outcome.
    TfsChooseFolder chooser(&owner);
    c.set(chooser);
    EXPECT_EQ(chooser.NewUI(), c.newUI);
    EXPECT_EQ(chooser.ShowStatus(), c.showStatus);
    EXPECT_EQ(chooser.NoNetWork(), c.noNetWork);
    EXPECT_EQ(chooser.OnlyComputer(), c.onlyComputer);
    EXPECT_EQ(chooser.BrowseFlags(), c.flags);
  }
}

TEST(FolderChooser, ChoosingCancellingAndNoOwner) {
  testsupport::ScopedPrompter prompter;
  TForm owner;
  TfsChooseFolder chooser(&owner);
  chooser.Title = "Slect a folder as the working folder";
  std::vector<UINT> callbacks;
  chooser.OnCallBack = [&](HWND hwnd, UINT msg, LPARAM, LPARAM) {
    EXPECT_EQ(hwnd, owner.Handle());
    callbacks.push_back(msg);
  };

  // Two answers for two runs: a folder first, then an empty list, which stands for a cancel.
  prompter->fileAnswers = {{"/srv/video/work/"}, {}};
  EXPECT_TRUE(chooser.Execute());
  // The trailing slash is removed, and the display name is the last part of the path.
  EXPECT_EQ(chooser.FolderName(), "/srv/video/work");
  EXPECT_EQ(chooser.DisplayName(), "work");
  ASSERT_EQ(prompter->fileRequests.size(), 1u);
  EXPECT_EQ(prompter->fileRequests[0].kind, FileRequest::Kind::Folder);
  EXPECT_EQ(prompter->fileRequests[0].title, "Slect a folder as the working folder");
  EXPECT_TRUE(callbacks.empty()) << "callbacks reach the handler only when it is wanted";

  chooser.SetHandleCallBack(true);
  EXPECT_FALSE(chooser.Execute()) << "cancelled";
  EXPECT_EQ(chooser.FolderName(), "/srv/video/work") << "a cancel keeps the last choice";
  // The handler hears of the opened dialog even though the run ends in a cancel.
  EXPECT_EQ(callbacks, std::vector<UINT>{BFFM_INITIALIZED});

  TfsChooseFolder orphan(nullptr);
  EXPECT_FALSE(orphan.Execute());
  EXPECT_EQ(prompter->Texts().back(), "Component has no parent.");
  EXPECT_EQ(prompter->fileRequests.size(), 2u) << "no dialog without an owner window";
}

// The callback is a static function that receives no chooser, so its target has to come from state
// shared by all choosers.
TEST(FolderChooser, TheCallbackGoesToTheChooserMadeLast) {
  TForm owner;
  int first = 0, second = 0;
  TfsChooseFolder a(&owner);
  a.SetHandleCallBack(true);
  a.OnCallBack = [&](HWND, UINT, LPARAM, LPARAM) { ++first; };
  {
    TfsChooseFolder b(&owner);
    b.SetHandleCallBack(true);
    b.OnCallBack = [&](HWND, UINT, LPARAM, LPARAM) { ++second; };
    EXPECT_EQ(TfsChooseFolder::BrowseCallbackProc(0, 2, 0, 0), 0);
  }
  // Destroying the newest chooser does not hand the callback back to the older one, though that
  // still exists and has a handler.
  EXPECT_EQ(TfsChooseFolder::BrowseCallbackProc(0, 2, 0, 0), 0) << "gone: nothing to call";
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace
