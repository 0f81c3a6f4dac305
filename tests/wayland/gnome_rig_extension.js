// The test session's extension for GNOME Shell 43: turns on the shell's
// unsafe mode, so that org.gnome.Shell.Eval runs what the tests send, and
// gives them `moyuanRig`: a pointer and a keyboard of the rig's own.
/* exported init */
const { Clutter } = imports.gi;
const Main = imports.ui.main;

function init() {
  return {
    enable() {
      // No banners: the one that says unsafe mode is on would cover the
      // screen's top for seconds.
      Main.messageTray.bannerBlocked = true;
      global.context.unsafe_mode = true;
      const seat = Clutter.get_default_backend().get_default_seat();
      const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
      const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
      const now = () => global.get_current_time() * 1000;
      globalThis.moyuanRig = {
        move(x, y) {
          pointer.notify_absolute_motion(now(), x, y);
          return true;
        },
        click() {
          pointer.notify_button(now(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
          pointer.notify_button(now(), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
          return true;
        },
        key(keyval) {
          keyboard.notify_keyval(now(), keyval, Clutter.KeyState.PRESSED);
          keyboard.notify_keyval(now(), keyval, Clutter.KeyState.RELEASED);
          return true;
        },
        // Keys held together, pressed in order and let go in reverse
        // (Control_L and a: select all).
        chord(...keyvals) {
          for (const keyval of keyvals)
            keyboard.notify_keyval(now(), keyval, Clutter.KeyState.PRESSED);
          for (const keyval of keyvals.reverse())
            keyboard.notify_keyval(now(), keyval, Clutter.KeyState.RELEASED);
          return true;
        },
        // Printable ASCII, whose key values are their codes.
        type(text) {
          for (const c of text)
            this.key(c.charCodeAt(0));
          return true;
        },
        // Gives the keyboard to the window whose title starts so.
        activate(title) {
          const w = global.get_window_actors().map(actor => actor.meta_window)
            .find(window => (window.get_title() || '').startsWith(title));
          if (!w)
            return false;
          w.activate(global.get_current_time());
          return w.has_focus();
        },
        // The windows on the screen: title, app id, frame rectangle, and
        // whether it is shown yet (mutter places a window when it shows).
        windows() {
          return global.get_window_actors().map(actor => {
            const w = actor.meta_window;
            const r = w.get_frame_rect();
            return {title: w.get_title(), app: w.get_gtk_application_id() || w.get_wm_class(),
                    shown: actor.mapped, x: r.x, y: r.y, width: r.width, height: r.height};
          });
        },
      };
    },
    disable() {
      global.context.unsafe_mode = false;
      Main.messageTray.bannerBlocked = false;
      delete globalThis.moyuanRig;
    },
  };
}
