// The escaper of the program's descriptions: every markup character, in
// any place of the text, and nothing else.
#include <gtest/gtest.h>

#include "core/XmlEscape.h"

TEST(XmlEscape, EscapesEveryMarkupCharacterAndKeepsOtherLetters) {
  const std::pair<QString, QString> cases[] = {
      {"", ""},
      {"/w/DVD_DISC", "/w/DVD_DISC"},
      {"Tom & Jerry's \"<Süß>\" 東京", "Tom &amp; Jerry&apos;s &quot;&lt;Süß&gt;&quot; 東京"},
      {"&amp;", "&amp;amp;"},
      {"<>\"'&", "&lt;&gt;&quot;&apos;&amp;"},
      {"a\tb\r\nc;#", "a\tb\r\nc;#"},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(XmlEscape(text), escaped) << text.toStdString();
}
