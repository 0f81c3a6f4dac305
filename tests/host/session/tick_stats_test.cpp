/*
 * Checks TickStats summaries: an empty set reports 0 for median and worst, an odd count takes the
 * middle value, and an even count averages the two middle ones.
 */
#include "host/session/tick_stats.h"

#include <gtest/gtest.h>

namespace moyuan::host {
namespace {

TEST(TickStatsTest, MedianAndWorstOfOddEvenAndEmptySets) {
  TickStats empty;
  EXPECT_EQ(empty.Median(), 0);
  EXPECT_EQ(empty.Worst(), 0);

  TickStats odd;
  for (double v : {5.0, 1.0, 9.0}) odd.Add(v);
  EXPECT_EQ(odd.Median(), 5.0);
  EXPECT_EQ(odd.Worst(), 9.0);

  TickStats even;
  for (double v : {4.0, 1.0, 3.0, 100.0}) even.Add(v);
  // Sorted as 1, 3, 4, 100, the middle pair averages to 3.5, so the outlier does not move it.
  EXPECT_EQ(even.Median(), 3.5);
  EXPECT_EQ(even.Worst(), 100.0);
  EXPECT_EQ(even.Count(), 4u);
}

}  // namespace
}  // namespace moyuan::host
