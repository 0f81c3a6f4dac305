/*
 * Builds the capture backend for the chosen desktop and run mode. Each backend owns its optional X
 * connection and hands out screen sources. The X11 one makes a source that reads through that
 * connection; the Wayland one makes a portal source and remembers it, so that still-screen redraws
 * and the pointer note can consult it. MakeBackend reports failure as null, with a message in
 * `error`.
 */
#include "host/session/backend_factory.h"

#include <optional>

#include <QtGlobal>

#include "host/wayland/portal_screencast.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_screen_source.h"

namespace moyuan::host {
namespace {

// X11: our own X connection captures, reads the pointer and grabs the keys.
class X11Backend final : public CaptureBackend {
 public:
  explicit X11Backend(std::unique_ptr<X11Connection> x11) : x11_(std::move(x11)) {}

  std::unique_ptr<app::ScreenSource> MakeScreenSource() override { return std::make_unique<X11ScreenSource>(*x11_); }
  X11Connection* X11() override { return x11_.get(); }
  bool PicksOnOverlay() const override { return false; }

 private:
  std::unique_ptr<X11Connection> x11_;
};

// Wayland: the screen-cast portal and PipeWire capture; X (XWayland), where
// there is one, serves only the window's hot keys.
class WaylandBackend final : public CaptureBackend {
 public:
  explicit WaylandBackend(std::unique_ptr<X11Connection> x11) : x11_(std::move(x11)) {}

  std::unique_ptr<app::ScreenSource> MakeScreenSource() override {
    auto portal = std::make_unique<PortalScreenSource>();
    portal_ = portal.get();
    return portal;
  }
  X11Connection* X11() override { return x11_.get(); }
  bool PicksOnOverlay() const override { return true; }
  // Before any source has been made, the redraw callback is dropped.
  void OnStillScreen(std::function<void()> redraw) override {
    if (portal_ != nullptr) portal_->OnStillScreen(std::move(redraw));
  }
  std::string PointerNote() override {
    if (portal_ == nullptr) return {};
    const CursorMode cursor = portal_->Cursor();
    if (cursor == CursorMode::kMetadata && portal_->DesktopPointerPicture()) {
      return "the desktop's own, drawn from the portal's cursor metadata";
    }
    return cursor == CursorMode::kMetadata   ? "our pointer picture, at the portal's position"
           : cursor == CursorMode::kEmbedded ? "the desktop's own, embedded by the portal"
                                             : "none (the portal hides it)";
  }

 private:
  std::unique_ptr<X11Connection> x11_;
  PortalScreenSource* portal_ = nullptr;  // the source made last; its owner keeps it
};

std::unique_ptr<CaptureBackend> MakeX11Backend(RunMode mode, std::string& error) {
  std::unique_ptr<X11Connection> x11 = X11Connection::Open(error);
  if (!x11) {
    // Checking first also spares the user Qt's abort when there is no
    // display at all.
    if (mode == RunMode::kRecord) error += "; --record needs an X display to capture";
    return nullptr;
  }
  // In window mode Qt is told to use X too, unless the environment already names a platform.
  if (mode == RunMode::kWindow && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  return std::make_unique<X11Backend>(std::move(x11));
}

std::unique_ptr<CaptureBackend> MakeWaylandBackend(RunMode mode, std::string& error) {
  // A scripted recording shows no window, so it needs no X connection at all.
  if (mode == RunMode::kRecord) return std::make_unique<WaylandBackend>(nullptr);
  std::unique_ptr<X11Connection> x11;
  // X is opened only when DISPLAY is set. The window can still run on Wayland alone and fails only
  // when neither display is available.
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) x11 = X11Connection::Open(error);
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !x11) {
    error = "no display to show the window on (WAYLAND_DISPLAY and DISPLAY are unset)";
    return nullptr;
  }
  // A failed X open may have left a message in `error`; it is cleared because the backend is still
  // usable.
  error.clear();
  return std::make_unique<WaylandBackend>(std::move(x11));
}

}  // namespace

std::unique_ptr<CaptureBackend> MakeBackend(Backend backend, RunMode mode, std::string& error) {
  switch (backend) {
    case Backend::kX11:
      return MakeX11Backend(mode, error);
    case Backend::kWayland:
      return MakeWaylandBackend(mode, error);
  }
  // Reached only for a value outside the enum's two members.
  error = "unknown backend";
  return nullptr;
}

}  // namespace moyuan::host
