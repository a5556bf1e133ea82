// The COM core: identifiers, our registry file and the registration tools.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dshow/com/Com.h"
#include "platform/dshow/com/Registry.h"
#include "platform/win32/Process.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempProgramFolder;

// Text is written in upper case with braces, but read in either case and with or without them. The
// bad texts are an empty one, one with a digit too few in the last group, one with "+" for a
// hyphen, and one with the non-hex letter G.
TEST(ComTest, GuidTextRoundTrip) {
  constexpr GUID id = MakeGuid("b98daa1a-1fec-44e8-89b3-4c1c9968456a");
  EXPECT_EQ(GuidToString(id), "{B98DAA1A-1FEC-44E8-89B3-4C1C9968456A}");
  GUID back{};
  ASSERT_TRUE(GuidFromString("{b98daa1a-1fec-44e8-89b3-4c1c9968456a}", &back));
  EXPECT_EQ(back, id);
  ASSERT_TRUE(GuidFromString("B98DAA1A-1FEC-44E8-89B3-4C1C9968456A", &back));
  EXPECT_EQ(back, id);
  for (const char* bad :
       {"", "{B98DAA1A-1FEC-44E8-89B3-4C1C9968456}", "B98DAA1A+1FEC-44E8-89B3-4C1C9968456A",
        "{G98DAA1A-1FEC-44E8-89B3-4C1C9968456A}"}) {
    EXPECT_FALSE(GuidFromString(bad, &back)) << bad;
  }
}

TEST(ComTest, RegistryTextAppliesKeysValuesAndDeletions) {
  // One text covers the value forms: "@" for the default value, doubled backslashes, a dword, a
  // hex list continued on the next line, and a value that is set and then deleted with "=-".
  registry::Hive hive;
  std::string error;
  ASSERT_TRUE(
      hive.Apply("Windows Registry Editor Version 5.00\r\n\r\n"
                 "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n"
                 "@=\"C:\\\\dir\\\\a.dll\"\r\n"
                 "\"ThreadingModel\"=\"Both\"\r\n"
                 "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                 "\"Count\"=dword:0000002a\r\n"
                 "\"Blob\"=hex:01,02,\\\r\n  ff\r\n"
                 "\"Gone\"=\"soon\"\r\n"
                 "\"Gone\"=-\r\n",
                 &error))
      << error;
  // No line names this key by itself. It exists as the parent of InprocServer32, and the
  // lower-case path shows that key lookup ignores case.
  EXPECT_TRUE(hive.HasKey("hkey_classes_root\\clsid\\{x}"));
  // An empty name asks for the default value, the one written as "@".
  const registry::Value* path = hive.Find("HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32", "");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->text, "C:\\dir\\a.dll");
  // Dwords are hexadecimal, so 0000002a is 42. The value is stored as "Count" and found as
  // "count".
  EXPECT_EQ(hive.Find("HKEY_CURRENT_USER\\Software\\Test", "count")->dword, 42u);
  EXPECT_EQ(hive.Find("HKEY_CURRENT_USER\\Software\\Test", "Blob")->bytes,
            (std::vector<std::uint8_t>{1, 2, 0xff}));
  EXPECT_EQ(hive.Find("HKEY_CURRENT_USER\\Software\\Test", "Gone"), nullptr);

  // What it writes it reads back the same.
  registry::Hive again;
  ASSERT_TRUE(again.Apply(hive.Serialize(), &error)) << error;
  EXPECT_EQ(again.Serialize(), hive.Serialize());

  // The older header and bare LF line ends are accepted as well. Deleting a key takes its whole
  // subtree with it, while the key under the other root stays.
  ASSERT_TRUE(hive.Apply("REGEDIT4\n[-HKEY_CLASSES_ROOT\\CLSID]\n", &error));
  EXPECT_FALSE(hive.HasKey("HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32"));
  EXPECT_TRUE(hive.HasKey("HKEY_CURRENT_USER\\Software\\Test"));

  for (const char* bad :
       {"not a registry file\n[HKEY_X]\n", "REGEDIT4\n\"Value\"=\"outside a key\"\n",
        "REGEDIT4\n[HKEY_X]\n\"Count\"=dword:xyz\n",
        // Numbers past 32 bits, which once escaped as exceptions.
        "REGEDIT4\n[HKEY_X]\n@=hex(10000000000000000):00\n",
        "REGEDIT4\n[HKEY_X]\n@=hex(100000000):00\n", "REGEDIT4\n[HKEY_X]\n@=dword:100000000\n",
        "REGEDIT4\n[HKEY_X]\n@=hex():00\n", "REGEDIT4\n[HKEY_X]\n@=hex(-1):00\n",
        "REGEDIT4\n[HKEY_X]\n@=hex:100\n", "REGEDIT4\n[HKEY_X]\n@=dword:-1\n"}) {
    registry::Hive untouched;
    // Most of these texts open HKEY_X correctly before the bad line. The key must still be absent
    // afterwards: Apply takes a text as a whole or leaves the hive as it was.
    EXPECT_FALSE(untouched.Apply(bad, &error)) << bad;
    EXPECT_FALSE(untouched.HasKey("HKEY_X"));
  }
}

TEST(ComTest, RegistryTextKeepsValueTypesAndRefusesWhatGoesPastItsBounds) {
  registry::Hive hive;
  std::string error;
  // The number in hex(...) is the value's type and has to survive as an unsigned 32-bit number,
  // even with the top bit set or with no data after it. Plain "hex:" must come back without a
  // number.
  ASSERT_TRUE(hive.Apply(
      "REGEDIT4\n[HKEY_X]\n\"a\"=hex(80000000):01,02\n\"b\"=hex(ffffffff):\n\"c\"=hex(0):ff\n"
      "\"d\"=hex:\n\"e\"=dword:ffffffff\n",
      &error))
      << error;
  const std::string text = hive.Serialize();
  for (const char* line : {"\"a\"=hex(80000000):01,02\r\n", "\"b\"=hex(ffffffff):\r\n",
                           "\"c\"=hex(0):ff\r\n", "\"d\"=hex:\r\n", "\"e\"=dword:ffffffff\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  // Deep and long keys: every parent is kept as a whole path, so a key of
  // 20,000 levels would take gigabytes. The bounds refuse it at once.
  std::string deep = "[HKEY_A";
  for (int i = 0; i < 20000; ++i) deep += "\\k";
  std::string manyKeys;
  // The "<=" makes one key more than kMaxKeys, just enough to be refused.
  for (std::size_t i = 0; i <= registry::kMaxKeys; ++i)
    manyKeys += "[HKEY_A\\k" + std::to_string(i) + "]\n";
  struct Case {
    std::string text;
    bool taken;
  };
  // "HKEY_A\" has 7 characters, so kMaxKeyPath - 7 further letters give a path of exactly the
  // permitted length and kMaxKeyPath - 6 one letter too many. In the last case the value alone
  // fills kMaxFileBytes, and the header and key line push the text past it.
  const Case cases[] = {
      {"REGEDIT4\n" + deep + "]\n", false},
      {"REGEDIT4\n[HKEY_A\\" + std::string(registry::kMaxKeyPath - 7, 'k') + "]\n", true},
      {"REGEDIT4\n[HKEY_A\\" + std::string(registry::kMaxKeyPath - 6, 'k') + "]\n", false},
      {"REGEDIT4\n" + manyKeys, false},
      {"REGEDIT4\n[HKEY_A]\n@=\"" + std::string(registry::kMaxFileBytes, 'x') + "\"\n", false},
  };
  for (const Case& c : cases) {
    registry::Hive fresh;
    EXPECT_EQ(fresh.Apply(c.text, &error), c.taken) << c.text.substr(0, 60) << ": " << error;
    // HKEY_A would be the first key or the parent in each case, so its absence shows that a
    // refused text left nothing half applied.
    EXPECT_EQ(fresh.HasKey("HKEY_A"), c.taken) << c.text.substr(0, 60);
  }
}

// Loading the program folder's own file is lenient, unlike Apply and the import tool: one damaged
// line must not cost the other registrations. The damage here is a type number past 32 bits and a
// key line without its closing bracket.
TEST(ComTest, ABadLineInTheRegistryFileLosesOnlyItself) {
  TempProgramFolder folder;
  ASSERT_TRUE(testsupport::WriteFile(
      folder.Path() + "Registry.reg",
      "Windows Registry Editor Version 5.00\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32]\r\n@=\"/a.dll\"\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{B}]\r\n@=hex(10000000000000000):00\r\n\"ok\"=\"yes\"\r\n"
      "[HKEY_BROKEN\r\n\"lost\"=\"with its key\"\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{C}\\InprocServer32]\r\n@=\"/c.dll\"\r\n"));
  EXPECT_EQ(registry::ReadString("HKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32", ""), "/a.dll");
  // This value follows the bad line inside the same key, so reading has to go on within the key
  // and not skip to the next one.
  EXPECT_EQ(registry::ReadString("HKEY_CLASSES_ROOT\\CLSID\\{B}", "ok"), "yes");
  EXPECT_EQ(registry::ReadString("HKEY_CLASSES_ROOT\\CLSID\\{C}\\InprocServer32", ""), "/c.dll");
  EXPECT_EQ(registry::Load().Find("HKEY_CLASSES_ROOT\\CLSID\\{B}", ""), nullptr);

  // The tool refuses such a file with its error status, and the registry
  // stays as it was.
  const std::string bad = folder.Path() + "bad.reg";
  ASSERT_TRUE(testsupport::WriteFile(bad, "REGEDIT4\n[HKEY_A]\n@=hex(10000000000000000):00\n"));
  ChildProcess child;
  ASSERT_TRUE(child.Start(folder.Path() + "reg", {"import", bad}));
  EXPECT_EQ(child.Wait(), 1);
  // The key line in the refused file is valid, yet it must not reach the registry, because an
  // import is taken whole or not at all.
  EXPECT_FALSE(registry::Load().HasKey("HKEY_A"));
  EXPECT_EQ(registry::ReadString("HKEY_CLASSES_ROOT\\CLSID\\{C}\\InprocServer32", ""), "/c.dll");
}

TEST(ComTest, RegImportMergesFilesIntoTheProgramFoldersRegistry) {
  TempProgramFolder folder;
  const std::string utf8 = folder.Path() + "video.reg";
  ASSERT_TRUE(testsupport::WriteFile(
      utf8,
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"Name\"=\"first\"\r\n"));
  // A UTF-16 file with a byte-order mark, as registry exports often are.
  const std::u16string text =
      u"Windows Registry Editor Version "
      u"5.00\r\n[HKEY_CURRENT_USER\\Software\\B]\r\n\"Name\"=\"second\"\r\n";
  // FF FE marks little-endian text, so the loop writes the low byte of each unit first: "W"
  // (0x0057) becomes 57 00.
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : text) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  const std::string wide = folder.Path() + "audio1.reg";
  ASSERT_TRUE(testsupport::WriteFile(wide, utf16));
  const std::string broken = folder.Path() + "broken.reg";
  ASSERT_TRUE(testsupport::WriteFile(broken, "garbage"));

  // Runs a tool from the program folder and gives its exit status, or -1 if it cannot be started,
  // which cannot be mistaken for the success status 0.
  auto run = [&](const std::string& tool, const std::vector<std::string>& args) {
    ChildProcess child;
    if (!child.Start(folder.Path() + tool, args)) return -1;
    return child.Wait();
  };
  EXPECT_EQ(run("reg", {"import", utf8}), 0);
  EXPECT_EQ(run("reg", {"import", wide}), 0);
  EXPECT_NE(run("reg", {"import", broken}), 0);
  EXPECT_NE(run("reg", {"import", folder.Path() + "missing.reg"}), 0);
  // The first file's value is still there after the second import and two failed ones, so an
  // import adds to the registry and does not replace it.
  EXPECT_EQ(registry::ReadString("HKEY_CURRENT_USER\\Software\\A", "Name"), "first");
  EXPECT_EQ(registry::ReadString("HKEY_CURRENT_USER\\Software\\B", "Name"), "second");

  // regsvr32 on files that are no server fails quietly with its codes.
  const std::string notLibrary = folder.Path() + "QT.dll";
  ASSERT_TRUE(testsupport::WriteFile(notLibrary, "not a library"));
  // In regsvr32's exit codes, 3 means that the library could not be loaded and 4 that it loaded
  // but has no registration entry point.
  EXPECT_EQ(run("regsvr32", {"/s", notLibrary}), 3);
  EXPECT_EQ(run("regsvr32", {"/s", folder.Path() + "RMSP.DLL"}), 3);
  EXPECT_EQ(run("regsvr32", {"/s", folder.Path() + "libLumoraCom.so"}), 4);
}

// Each import has to read the shared registry file, merge its key and write the file back. If two
// of them overlapped without a lock, the later write would drop the other's key.
TEST(ComTest, RegistrationsRunningSideBySideAllLand) {
  TempProgramFolder folder;
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(folder.Path() + "f" + std::to_string(i) + ".reg");
    ASSERT_TRUE(testsupport::WriteFile(
        files.back(), "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) +
                          "]\r\n\"V\"=dword:" + std::to_string(i) + "\r\n"));
  }
  std::vector<std::unique_ptr<ChildProcess>> children;
  // Start every process before waiting for one. Waiting inside this loop would run them one after
  // another and test nothing about overlap.
  for (const std::string& file : files) {
    children.push_back(std::make_unique<ChildProcess>());
    ASSERT_TRUE(children.back()->Start(folder.Path() + "reg", {"import", file}));
  }
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
  const registry::Hive hive = registry::Load();
  for (int i = 0; i < 8; ++i) {
    const registry::Value* value =
        hive.Find("HKEY_CURRENT_USER\\Software\\K" + std::to_string(i), "V");
    ASSERT_NE(value, nullptr) << i;
    // Each file stores its own index, so a key that landed with another file's value is noticed
    // too.
    EXPECT_EQ(value->dword, std::uint32_t(i));
  }
}

}  // namespace
