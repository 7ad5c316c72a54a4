/*
 * Checks that number_to_text writes a space before zero and positive numbers and a minus before
 * negative ones, up to both int16 ends, and that join adds no separator.
 */
#include "runtime/core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberToText, PutsASignPositionBeforeTheDigits) {
  const struct {
    std::int16_t value;
    const char* text;
  } cases[] = {
      {0, " 0"},  {7, " 7"},         {10, " 10"},        {-3, "-3"},
      {-1, "-1"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime::number_to_text(c.value), c.text) << c.value;
}

TEST(Join, ConcatenatesUtf8AsItStands) {
  EXPECT_EQ(runtime::join("Сумма", " ряда"), "Сумма ряда");
  EXPECT_EQ(runtime::join("", ""), "");
}

}  // namespace
