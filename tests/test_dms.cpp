#include <gtest/gtest.h>

#include "tessaloc.h"

TEST(DmsSplit, NegativeAngleSplitsFromTheDegreeBelow) {
  EXPECT_EQ(DD_Deg(-35.5), -36);
  EXPECT_EQ(DD_Min(-35.5), 30);
  EXPECT_EQ(DD_Sec(-35.5), 0.0);
}
