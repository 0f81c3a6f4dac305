#include "host/x11/x11_key_listener.h"

#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace moyuan::host {
namespace {

// The modifier flag a keysym sets while its key is held; 0 for other keys.
std::uint32_t ModifierOf(xcb_keysym_t keysym) {
  switch (keysym) {
    case 0xffe3:  // Control_L
    case 0xffe4:  // Control_R
      return app::kCtrlKey;
    case 0xffe1:  // Shift_L
    case 0xffe2:  // Shift_R
      return app::kShiftKey;
    case 0xffe9:  // Alt_L
    case 0xffea:  // Alt_R
    case 0xffe7:  // Meta_L
    case 0xffe8:  // Meta_R
      return app::kAltKey;
    case 0xffeb:  // Super_L
    case 0xffec:  // Super_R
      return app::kSuperKey;
    default:
      return 0;
  }
}

}  // namespace

std::string KeysymName(xcb_keysym_t keysym) {
  if (keysym == 0x20) return "Space";
  if (keysym > 0x20 && keysym < 0x7f) return std::string(1, static_cast<char>(keysym));
  if (keysym >= 0xffbe && keysym <= 0xffe0) return "F" + std::to_string(keysym - 0xffbe + 1);
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return std::string(1, static_cast<char>('0' + (keysym - 0xffb0)));
  struct Named {
    xcb_keysym_t keysym;
    const char* name;
  };
  static constexpr Named kNamed[] = {
      {0xff08, "BackSpace"}, {0xff09, "Tab"},      {0xff0d, "Return"},    {0xff1b, "Escape"},
      {0xffff, "Delete"},    {0xff50, "Home"},     {0xff51, "Left"},      {0xff52, "Up"},
      {0xff53, "Right"},     {0xff54, "Down"},     {0xff55, "Page_Up"},   {0xff56, "Page_Down"},
      {0xff57, "End"},       {0xff63, "Insert"},   {0xff61, "Print"},     {0xff13, "Pause"},
      {0xff8d, "KP_Enter"},  {0xffe5, "Caps_Lock"}, {0xff7f, "Num_Lock"}, {0xff14, "Scroll_Lock"},
      {0xff67, "Menu"},      {0xffaa, "*"},        {0xffab, "+"},         {0xffad, "-"},
      {0xffae, "."},         {0xffaf, "/"},
  };
  for (const Named& named : kNamed) {
    if (named.keysym == keysym) return named.name;
  }
  if (ModifierOf(keysym) != 0 || (keysym >= 0xffe1 && keysym <= 0xffee) || keysym == 0xfe03) return "";
  return "?";
}

X11KeyListener::~X11KeyListener() { Stop(); }

bool X11KeyListener::Listen() {
  if (conn_ != nullptr) return true;
  if (failed_) return false;
  failed_ = true;  // unless all goes well below
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn) != 0) {
    xcb_disconnect(conn);
    return false;
  }
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_input_id);
  const auto version = std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)>(
      extension != nullptr && extension->present != 0
          ? xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr)
          : nullptr,
      &std::free);
  // Raw events reach every client that asks from XInput 2.1 on, grabs or not.
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
    xcb_disconnect(conn);
    return false;
  }
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  xcb_input_xi_select_events(conn, root, 1, &mask.head);
  xcb_flush(conn);
  conn_ = conn;
  symbols_ = xcb_key_symbols_alloc(conn);
  xinput_opcode_ = extension->major_opcode;
  failed_ = false;
  modifiers_ = 0;
  return true;
}

std::vector<app::KeyPress> X11KeyListener::TakeKeys() {
  std::vector<app::KeyPress> keys;
  if (!Listen()) return keys;
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
    const auto owned = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>(event, &std::free);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
      xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
      continue;
    }
    if (type != XCB_GE_GENERIC) continue;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinput_opcode_) continue;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) continue;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    OnRawKey(static_cast<xcb_keycode_t>(raw->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS, keys);
  }
  return keys;
}

void X11KeyListener::OnRawKey(xcb_keycode_t keycode, bool pressed, std::vector<app::KeyPress>& keys) {
  const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, keycode, 0);
  if (const std::uint32_t modifier = ModifierOf(keysym); modifier != 0) {
    modifiers_ = pressed ? (modifiers_ | modifier) : (modifiers_ & ~modifier);
    return;
  }
  if (!pressed) return;
  std::string name = KeysymName(keysym);
  if (!name.empty()) keys.push_back({modifiers_, std::move(name)});
}

void X11KeyListener::Stop() {
  if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
  symbols_ = nullptr;
  if (conn_ != nullptr) xcb_disconnect(conn_);
  conn_ = nullptr;
  failed_ = false;
  modifiers_ = 0;
}

}  // namespace moyuan::host
