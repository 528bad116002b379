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

}  // namespace
