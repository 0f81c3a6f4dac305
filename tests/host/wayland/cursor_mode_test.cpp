/*
 * Checks ChooseCursorMode on sets of offered mode bits: any set holding 4 gives metadata, 2
 * without 4 gives embedded, and the rest give hidden.
 */
#include "host/wayland/portal_screencast.h"

#include <gtest/gtest.h>

namespace moyuan::host {
namespace {

TEST(BackendTest, CursorModePrefersMetadataThenEmbedded) {
  EXPECT_EQ(ChooseCursorMode(1 | 2 | 4), CursorMode::kMetadata);
  EXPECT_EQ(ChooseCursorMode(1 | 2), CursorMode::kEmbedded);  // what xdg-desktop-portal-wlr offers
  EXPECT_EQ(ChooseCursorMode(4), CursorMode::kMetadata);
  // Bit 1 alone and no bits at all both fall back to hidden.
  EXPECT_EQ(ChooseCursorMode(1), CursorMode::kHidden);
  EXPECT_EQ(ChooseCursorMode(0), CursorMode::kHidden);
}

}  // namespace
}  // namespace moyuan::host
