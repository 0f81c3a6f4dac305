#include "host/x11/x11_window_pick.h"

#include <cstdint>

namespace moyuan::host {
namespace {

// The crosshair of the X core cursor font (XC_crosshair) and its mask.
constexpr std::uint16_t kCrosshairGlyph = 34;
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

}  // namespace

X11WindowPick::~X11WindowPick() {
  if (active_) Release();
  if (cursor_ != XCB_NONE && !connection_.Broken()) {
    xcb_free_cursor(connection_.Get(), cursor_);
    xcb_flush(connection_.Get());
  }
}

bool X11WindowPick::Begin(Done done) {
  if (active_ || connection_.Broken()) return false;
  xcb_connection_t* conn = connection_.Get();
  if (cursor_ == XCB_NONE) {
    const xcb_font_t font = xcb_generate_id(conn);
    xcb_open_font(conn, font, 6, "cursor");
    cursor_ = xcb_generate_id(conn);
    xcb_create_glyph_cursor(conn, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xFFFF, 0xFFFF,
                            0xFFFF);
    xcb_close_font(conn, font);
  }
  if (escape_ == 0) escape_ = connection_.KeycodeOf(kEscapeKeysym);
  const xcb_grab_pointer_cookie_t pointer =
      xcb_grab_pointer(conn, 0, connection_.Root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_, XCB_CURRENT_TIME);
  const xcb_grab_keyboard_cookie_t keyboard =
      xcb_grab_keyboard(conn, 0, connection_.Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  const auto pointer_reply = OwnReply(xcb_grab_pointer_reply(conn, pointer, nullptr));
  const auto keyboard_reply = OwnReply(xcb_grab_keyboard_reply(conn, keyboard, nullptr));
  connection_.CheckForEventsLater();
  const bool pointer_ours = pointer_reply && pointer_reply->status == XCB_GRAB_STATUS_SUCCESS;
  const bool keyboard_ours = keyboard_reply && keyboard_reply->status == XCB_GRAB_STATUS_SUCCESS;
  if (!pointer_ours || !keyboard_ours) {
    if (pointer_ours) xcb_ungrab_pointer(conn, XCB_CURRENT_TIME);
    if (keyboard_ours) xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
    xcb_flush(conn);
    return false;
  }
  done_ = std::move(done);
  active_ = true;
  pressed_.reset();
  button_down_ = false;
  return true;
}

bool X11WindowPick::HandleEvent(const xcb_generic_event_t& event) {
  if (!active_) return false;
  switch (event.response_type & 0x7f) {
    case XCB_BUTTON_PRESS: {
      const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
      // The root's child under the pointer: the top-level window (none over
      // the bare desktop).
      if (!button_down_) pressed_ = press.child == XCB_WINDOW_NONE ? std::nullopt : std::optional(press.child);
      button_down_ = true;
      return true;
    }
    case XCB_BUTTON_RELEASE:
      if (button_down_) Finish(pressed_);
      return true;
    case XCB_KEY_PRESS: {
      const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (escape_ != 0 && press.detail == escape_) Finish(std::nullopt);
      return true;  // other keys wait for the pick
    }
    case XCB_KEY_RELEASE:
      return true;
    default:
      return false;
  }
}

void X11WindowPick::Release() {
  active_ = false;
  if (connection_.Broken()) return;
  xcb_ungrab_pointer(connection_.Get(), XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(connection_.Get(), XCB_CURRENT_TIME);
  xcb_flush(connection_.Get());
}

void X11WindowPick::Finish(std::optional<xcb_window_t> window) {
  Release();
  const Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(window);
}

}  // namespace moyuan::host
