/*
 * Pins down the small rules behind the clip list: output names, preview rectangles, shortened
 * panel names, the range line, snapshot names and the codec message. Each rule is a plain function
 * whose result depends on its arguments, so the tests are tables of inputs and expected results
 * that need no window, clip or order of calls.
 */
#include <gtest/gtest.h>

#include "core/ClipListRules.h"

namespace {

// Names clash on the part before the last dot, whatever the extension, and the first free number
// goes in front of that dot. So "a.mpg" after "a.avi" becomes "a_1.mpg".
TEST(ClipListRules, OutputNamesOfRepeatedSources) {
  struct Case {
    QString name;
    QStringList earlier;
    QString result;
  };
  const Case cases[] = {
      {"a.avi", {}, "a.avi"},
      {"a.avi", {"a.avi"}, "a_1.avi"},
      {"a.avi", {"a.avi", "a_1.avi"}, "a_2.avi"},
      {"a.mpg", {"a.avi"}, "a_1.mpg"},
      {"A.avi", {"a.avi"}, "A.avi"},  // case counts
      {"a.avi", {"b.avi", "a.mpg", "c.avi"}, "a_1.avi"},
      {"noext", {"noext"}, "noext_1"},
      {"my.clip.avi", {"my.clip.mpg"}, "my.clip_1.avi"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UniqueClipName(c.name, c.earlier), c.result) << c.name.toStdString();
}

TEST(ClipListRules, PreviewRectangles) {
  const QSize panel(297, 222);
  struct Case {
    int w, h;
    bool letterbox;
    QRect rect;
  };
  // With letterbox, 720 x 576 is bound by the height: 222 * 720 / 576 = 277.5, cut to 277, and
  // (297 - 277) / 2 = 10 pixels stay free on the left. A zero width or height gives the whole
  // panel.
  const Case cases[] = {
      {720, 576, true, {10, 0, 277, 222}},  {720, 576, false, {0, 0, 297, 222}},
      {1280, 720, true, {0, 27, 297, 167}}, {0, 576, true, {0, 0, 297, 222}},
      {720, 0, true, {0, 0, 297, 222}},     {100, 1000, true, {137, 0, 22, 222}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewRectFor(c.w, c.h, panel, c.letterbox), c.rect) << c.w << "x" << c.h;
}

TEST(ClipListRules, ClipNamesInThePanelAreCutAt160PixelsOfAverageWidth) {
  struct Case {
    QString name;
    int averageWidth;
    QString shown;
  };
  const QString thirty = "abcdefghijklmnopqrstuvwxyz.avi";
  const Case cases[] = {
      {thirty, 6, thirty.left(26)},           // 180 pixels: 160 / 6 = 26
      {thirty.left(26), 6, thirty.left(26)},  // 156 pixels fit
      {thirty.left(27), 6, thirty.left(26)},  // 162 do not
      {thirty.left(20), 8, thirty.left(20)},  // exactly 160 fit
      {thirty.left(21), 8, thirty.left(20)},
      {thirty, 0, thirty},  // no measure: whole
      {QString(), 6, QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipNameInPanel(c.name, c.averageWidth), c.shown)
        << c.name.toStdString() << " at " << c.averageWidth;
}

TEST(ClipListRules, RangeLineAndSnapshotNames) {
  EXPECT_EQ(RangeLineSpan(10, 50, 100, 295), std::make_pair(30, 147));
  EXPECT_EQ(RangeLineSpan(0, 100, 100, 295), std::make_pair(1, 293));
  const auto none = RangeLineSpan(0, 0, 0, 295);  // no length: no line, no division
  // A start beyond the end is how an empty span is told from a line one pixel long.
  EXPECT_GT(none.first, none.second);

  const std::pair<QString, QString> names[] = {
      {"/tmp/frame", "/tmp/frame.bmp"},
      {"/tmp/frame.BMP", "/tmp/frame.BMP"},
      {"/tmp/frame.bmp", "/tmp/frame.bmp"},
      {"/tmp/frame.png", "/tmp/frame.png.bmp"},
      {"/tmp/shots.bmp/frame", "/tmp/shots.bmp/frame.bmp"}};
  // The extension is compared without regard to case and only at the very end, so a folder called
  // "shots.bmp" does not count as one.
  for (const auto& [chosen, saved] : names) EXPECT_EQ(SnapshotSaveName(chosen), saved);
}

TEST(ClipListRules, CodecMessageNamesEveryFailedFile) {
  const QString stars(30, '*');
  // The message is compared character for character, including the blank lines and the two rows of
  // stars that frame the file list.
  EXPECT_EQ(CodecMessage({"/v/b.txt", "/v/d.doc"}, "https://codecs.example/"),
            "No matched codecs in you system, this file maybe can't be conveted!\n"
            "You need to install some codec,\n"
            "please see Help File or visite:\n"
            "https://codecs.example/\n"
            "to download codecs.\n"
            "\n"
            "Can not load following file(s):\n" +
                stars + "\n\n/v/b.txt\n/v/d.doc\n\n" + stars);
}

}  // namespace
