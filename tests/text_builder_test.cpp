// The bounded text builder: what fits, padding, and a cut that stays said.

#include "text_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextBuilder, WritesWhatFitsAndSaysWhenItCut) {
  char buffer[8];
  pipeline::text_builder text(buffer);
  text.add("abc").add(std::int64_t{12}).add_padded(std::int64_t{7}, 3);
  EXPECT_EQ(std::string(text.text().data(), text.text().size()), "abc12  7");
  EXPECT_FALSE(text.cut());
  text.add("x");
  EXPECT_TRUE(text.cut());
  // A later write that fits in no room changes nothing, and the cut stays.
  text.add("");
  EXPECT_TRUE(text.cut());
  EXPECT_EQ(text.text().size(), 8u);
}

TEST(TextBuilder, PadsOnEitherSide) {
  char buffer[32];
  pipeline::text_builder text(buffer);
  text.add_padded("ab", 4, true)
      .add("|")
      .add_padded("cd", 4, false)
      .add("|")
      .add_padded("toolong", 3, true);
  EXPECT_EQ(std::string(text.text().data(), text.text().size()), "  ab|cd  |toolong");
  EXPECT_FALSE(text.cut());
}

// Any bytes make a valid JSON string: the escapes JSON needs, and each byte
// that is no part of a UTF-8 character as the character of its value.
TEST(TextBuilder, WritesAnyBytesAsAJsonString) {
  const struct {
    std::string bytes, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nend\x01", "\"line\\u000aend\\u0001\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xff", "\"\\u00ff\""},
      {"\xc3", "\"\\u00c3\""},                                   // cut short
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                        // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    char buffer[64];
    pipeline::text_builder text(buffer);
    text.add_json_string(c.bytes);
    EXPECT_EQ(std::string(text.text().data(), text.text().size()), c.json);
  }
}

}  // namespace
