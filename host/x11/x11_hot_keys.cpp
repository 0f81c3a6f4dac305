/*
 * Turns F1..F24 hot keys into passive grabs on the root window and reports their presses by
 * identifier. Register maps the key to a keycode and sends grabs for the four lock-modifier
 * variants. It keeps the variants that succeeded and records them in grabs_, and the destructor
 * ungrabs exactly those. HandleEvent matches each key press's keycode against grabs_, whatever its
 * modifiers.
 */
#include "host/x11/x11_hot_keys.h"

#include <array>
#include <cstdlib>

namespace moyuan::host {
namespace {

// The Windows virtual-key codes of F1..F24 and the X keysyms of the same keys.
constexpr std::uint32_t kVkF1 = 0x70;
constexpr std::uint32_t kVkF24 = 0x87;
constexpr xcb_keysym_t kXkF1 = 0xffbe;

// The plain grab comes first: it decides whether the key is ours.
constexpr std::array<std::uint16_t, 4> kModifierVariants = {
    0,
    XCB_MOD_MASK_2,                       // NumLock
    XCB_MOD_MASK_LOCK,                    // CapsLock
    XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK,   // both
};

// Waits for the server's verdict on a checked request, and frees any error it returns.
bool Succeeded(xcb_connection_t* conn, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(conn, cookie);
  if (error == nullptr) return true;
  std::free(error);
  return false;
}

}  // namespace

X11HotKeys::X11HotKeys(X11Connection& connection, PressHandler on_press)
    : connection_(connection), on_press_(std::move(on_press)) {}

X11HotKeys::~X11HotKeys() {
  if (connection_.Broken()) return;
  for (const Grab& grab : grabs_) {
    for (std::uint16_t mods : grab.modifiers) {
      xcb_ungrab_key(connection_.Get(), grab.keycode, connection_.Root(), mods);
    }
  }
  xcb_flush(connection_.Get());
}

xcb_keycode_t X11HotKeys::KeycodeOf(app::HotKey key) {
  const auto vk = static_cast<std::uint32_t>(key);
  if (vk < kVkF1 || vk > kVkF24) return 0;
  // F3 (0x72) becomes kXkF1 + 2, the keysym two after F1's; any other key gives 0.
  return connection_.KeycodeOf(kXkF1 + (vk - kVkF1));
}

std::int32_t X11HotKeys::Register(app::HotKey key) {
  if (connection_.Broken()) return 0;
  const xcb_keycode_t keycode = KeycodeOf(key);
  if (keycode == 0) return 0;
  for (const Grab& grab : grabs_) {
    // A keycode already grabbed is refused, so one key never gets two identifiers.
    if (grab.keycode == keycode) return 0;
  }

  xcb_connection_t* conn = connection_.Get();
  std::array<xcb_void_cookie_t, kModifierVariants.size()> cookies{};
  // All four grabs are sent before any is checked, so the checks share a single wait for the
  // server.
  for (std::size_t i = 0; i < kModifierVariants.size(); ++i) {
    cookies[i] = xcb_grab_key_checked(conn, 1, connection_.Root(), kModifierVariants[i], keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  Grab grab{keycode, {}, 0};
  bool plain = false;
  for (std::size_t i = 0; i < kModifierVariants.size(); ++i) {
    if (Succeeded(conn, cookies[i])) {
      grab.modifiers.push_back(kModifierVariants[i]);
      if (i == 0) plain = true;
    }
  }
  connection_.CheckForEventsLater();
  if (!plain) {
    // Someone else has the key: give back whatever variants we did get.
    for (std::uint16_t mods : grab.modifiers) xcb_ungrab_key(conn, keycode, connection_.Root(), mods);
    xcb_flush(conn);
    return 0;
  }
  // Identifiers count up from 1 and are not reused.
  grab.id = next_id_++;
  grabs_.push_back(grab);
  return grab.id;
}

void X11HotKeys::HandleEvent(const xcb_generic_event_t& event) {
  // The top bit marks an event that another client sent; it is masked off so that such presses
  // count too.
  if ((event.response_type & 0x7f) != XCB_KEY_PRESS) return;
  const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
  for (const Grab& grab : grabs_) {
    if (grab.keycode == press.detail) {
      const std::int32_t id = grab.id;  // the handler may register more keys
      on_press_(id);
      return;
    }
  }
}

}  // namespace moyuan::host
