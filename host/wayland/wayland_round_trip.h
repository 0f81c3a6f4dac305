// Waiting for the Wayland compositor to have handled what Qt has asked of
// it so far (a window hidden a moment ago, say).
#pragma once

namespace moyuan::host {

// When Qt runs on Wayland: sends a sync request behind everything Qt's
// connection has queued and waits for the compositor's answer. The
// compositor handles a client's requests in order, so by then it has taken
// in Qt's earlier ones. False (at once) on any other platform, or when the
// connection fails.
bool RoundTripWithQtsCompositor();

}  // namespace moyuan::host
