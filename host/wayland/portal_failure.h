// Every way screen capture through the desktop portal can fail, each with
// its one message. The portal code and the stream report a failure by its
// kind and the values it carries; PortalFailureText words it (in Chinese,
// or translated by Qt when the host installed a translator).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include <QString>

namespace moyuan::host {

enum class PortalFailure {
  kNoSessionBus,        // %1: the bus's error
  kNoPortal,            // nothing owns the portal's name; %1: the bus's error
  kNoScreenCast,        // a portal without the ScreenCast interface; %1: the bus's error
  kCallRefused,         // %1 the method, %2 the error's name, %3 its message
  kNoAnswer,            // %1 the method
  kCancelled,           // the user said no; %1 the method
  kSharingFailed,       // ended another way (no dialog shown, ...); %1 the method, %2 the response
  kNoSession,           //
  kNoStream,            //
  kNoPipeWireRemote,    // %1 the bus's error
  kUnusableRemote,      //
  kStreamDidNotStart,   // %1 what PipeWire said
  kNoPicture,           // %1 the seconds waited
};

// What a Request's Response signal with a non-zero `response` means: 1 the
// user cancelled, anything else the interaction ended another way.
PortalFailure FailureOfResponse(std::uint32_t response);

// Why reading a property of the ScreenCast interface failed, from the bus's
// error name: no one owns the portal's name, or its owner lacks ScreenCast.
PortalFailure FailureOfMissingInterface(const QString& error_name);

// The message of `failure` with %1, %2, ... filled from `values`.
std::string PortalFailureText(PortalFailure failure, std::initializer_list<QString> values = {});

}  // namespace moyuan::host
