/*
 * Checks how the display backend is picked and how --backend is parsed. A choice from the command
 * line wins; otherwise the session type and Wayland display decide.
 */
#include "host/session/backend.h"

#include <gtest/gtest.h>

#include "host/session/command_line.h"

namespace moyuan::host {
namespace {

TEST(BackendTest, TheSessionChoosesUnlessTheCommandLineDoes) {
  struct Case {
    std::optional<Backend> chosen;
    const char* session_type;
    const char* wayland_display;
    Backend want;
  };
  // A non-empty Wayland display or the session type "wayland" gives Wayland, even when the session
  // type says x11. An empty display counts as unset, and everything else falls back to X11.
  const Case cases[] = {
      {std::nullopt, nullptr, nullptr, Backend::kX11},
      {std::nullopt, "x11", nullptr, Backend::kX11},
      {std::nullopt, "tty", "", Backend::kX11},  // set but empty
      {std::nullopt, "wayland", nullptr, Backend::kWayland},
      {std::nullopt, nullptr, "wayland-0", Backend::kWayland},
      {std::nullopt, "x11", "wayland-1", Backend::kWayland},
      {Backend::kX11, "wayland", "wayland-0", Backend::kX11},
      {Backend::kWayland, "x11", nullptr, Backend::kWayland},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseBackend(c.chosen, c.session_type, c.wayland_display), c.want)
        << (c.session_type ? c.session_type : "(unset)") << " / " << (c.wayland_display ? c.wayland_display : "(unset)");
  }
}

TEST(BackendTest, CommandLineTakesBackendInBothSpellingsForBothModes) {
  const CommandLine window = ParseCommandLine({"--backend", "wayland"});
  ASSERT_EQ(window.mode, CommandLine::Mode::kWindow) << window.error;
  EXPECT_EQ(window.backend, Backend::kWayland);

  const CommandLine record = ParseCommandLine({"--record", "--backend=x11", "--seconds", "1", "-o", "a.gif"});
  ASSERT_EQ(record.mode, CommandLine::Mode::kRecord) << record.error;
  EXPECT_EQ(record.backend, Backend::kX11);

  // Without --backend the field stays empty, leaving the choice to the session.
  EXPECT_FALSE(ParseCommandLine({}).backend.has_value());
  // Only the lowercase names are taken; a missing value, an empty value after = and "X11" are
  // mistakes whose reason names --backend.
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--backend"}, {"--backend", "X11"}, {"--backend="}}) {
    const CommandLine cl = ParseCommandLine(bad);
    EXPECT_EQ(cl.mode, CommandLine::Mode::kError) << bad.back();
    EXPECT_NE(cl.error.find("--backend"), std::string::npos) << cl.error;
  }
}

}  // namespace
}  // namespace moyuan::host
