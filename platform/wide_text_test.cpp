// UTF-8 and UTF-16 names, lone surrogates included, go both ways unchanged.
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stmtpick::platform::CharacterLength;
using stmtpick::platform::FromUtf16;
using stmtpick::platform::ToUtf16;

TEST(WideText, NamesRoundTrip) {
  const struct {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"plans.qpf", "plans.qpf"},
      {u"caf\u00e9.qpf", "caf\xc3\xa9.qpf"},
      {u"\u8ba1\u5212.qpf", "\xe8\xae\xa1\xe5\x88\x92.qpf"},
      {u"\U0001F600.qpf", "\xf0\x9f\x98\x80.qpf"},
      // Lone surrogates, as NTFS allows them: a high one, a low one, and a low then a high.
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xed\xa0\x80" "b"},
      {std::u16string(u"a") + char16_t(0xDC00), "a\xed\xb0\x80"},
      {std::u16string(1, char16_t(0xDFFF)) + char16_t(0xD800), "\xed\xbf\xbf\xed\xa0\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(FromUtf16(c.wide), c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.wide);
  }
}

TEST(WideText, BytesThatStartNoCharacter) {
  EXPECT_EQ(ToUtf16("a\x80z"), (std::u16string(u"a") + char16_t(0xFFFD) + u"z"));
  EXPECT_EQ(ToUtf16("\xc3"), std::u16string(1, char16_t(0xFFFD)));
  EXPECT_EQ(CharacterLength("\xe2\x82\xac!", 0), 3u);
  EXPECT_EQ(CharacterLength("\xe2\x82", 0), 1u);
  EXPECT_EQ(CharacterLength("\xa7", 0), 1u);
}

}  // namespace
