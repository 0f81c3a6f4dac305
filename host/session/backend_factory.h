// The one place where the backend chosen for this run (session/backend.h)
// becomes the objects the program's modes run on: the recorder's screen
// source and, where there is X, our own X connection. The window and
// --record both ask here; a new backend is a folder of its own under host/
// and one case in MakeBackend.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/screen_source.h"
#include "host/session/backend.h"

namespace moyuan::host {

class X11Connection;

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // The recorder's pictures and pointer; made once the Qt application is,
  // and to go before it (and before this object).
  virtual std::unique_ptr<app::ScreenSource> MakeScreenSource() = 0;
  // Our own X connection (hot keys, bringing the window forward); null
  // where there is none.
  virtual X11Connection* X11() = 0;
  // The window's "寻找位置" opens a see-through overlay to drag the
  // rectangle on, instead of following the pointer.
  virtual bool PicksOnOverlay() const = 0;
  // `redraw` draws the window again when the source waits for its first
  // picture on a still screen (a compositor that sends only changes).
  virtual void OnStillScreen(std::function<void()> redraw) { (void)redraw; }
  // For --record, once the screen source is open: how the pointer shows in
  // the frames; empty where there is nothing to say.
  virtual std::string PointerNote() { return {}; }
};

// What the backend is made for: its errors differ.
enum class RunMode { kWindow, kRecord };

// Made before the Qt application: for the window it may choose Qt's
// platform plugin. Null, with the message for the user in `error`, where the
// mode cannot run on that backend here (no display, no X server).
std::unique_ptr<CaptureBackend> MakeBackend(Backend backend, RunMode mode, std::string& error);

}  // namespace moyuan::host
