/*
 * Runs the window's service on the session bus and the client call that reaches it.
 * RecorderBusService registers itself as an object exporting its scriptable slots, then claims the
 * well-known name without queuing; the destructor undoes both only after a successful claim. An
 * incoming call defers its window action through a zero-delay timer so that the reply goes out
 * first, and an action left empty is skipped. CallRunningWindow makes a blocking call and turns
 * each kind of bus error into a message for the user.
 */
#include "host/session/dbus_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

namespace moyuan::host {
namespace {

// A blocking call waits at most five seconds for the window's reply.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

RecorderBusService::RecorderBusService() = default;

RecorderBusService::~RecorderBusService() {
  // Set only when Publish returned kOwned; a failed Publish has already unregistered its object.
  if (!published_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(kBusName);
  bus.unregisterObject(kBusPath);
}

RecorderBusService::Claim RecorderBusService::Publish(std::string& problem) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    problem = bus.lastError().message().toStdString();
    if (problem.empty()) problem = "no session bus";
    return Claim::kNoBus;
  }
  // The object first, so that a call arriving the moment the name is ours
  // finds it.
  if (!bus.registerObject(kBusPath, this, QDBusConnection::ExportScriptableSlots)) {
    problem = "cannot publish " + std::string(kBusPath) + " on the session bus";
    return Claim::kNoBus;
  }
  QDBusConnectionInterface* daemon = bus.interface();
  // DontQueueService makes a name that is already held fail at once instead of waiting in line;
  // DontAllowReplacement keeps a later process from taking the name over.
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      daemon->registerService(kBusName, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    published_ = true;
    return Claim::kOwned;
  }
  // On failure the object is withdrawn again; an owner of the name means another window runs
  // (kRunning), anything else is a bus problem.
  bus.unregisterObject(kBusPath);
  if (daemon->isServiceRegistered(kBusName)) return Claim::kRunning;
  problem = reply.error().message().toStdString();
  if (problem.empty()) problem = "the session bus refused the name " + std::string(kBusName);
  return Claim::kNoBus;
}

void RecorderBusService::Later(const std::function<void()>& action) {
  if (!action) return;
  // The zero-delay shot runs after the current slot returns, so the reply leaves first; because it
  // is tied to this, it is dropped if the service is destroyed before it fires.
  QTimer::singleShot(0, this, action);
}

void RecorderBusService::Start() {
  // The refusal is asked only for calls arriving over the bus; the error reply replaces the normal
  // one, and the start action still runs below.
  if (actions_.start_refusal && calledFromDBus()) {
    if (const std::string why = actions_.start_refusal(); !why.empty()) {
      sendErrorReply(QString::fromUtf8(kBusRefusedError), QString::fromStdString(why));
    }
  }
  Later(actions_.start);
}

void RecorderBusService::Stop() { Later(actions_.stop); }

void RecorderBusService::Freeze() { Later(actions_.freeze); }

void RecorderBusService::Pause() { Later(actions_.pause); }

// Answered at once rather than deferred, because its result is the reply; false when no action is
// set.
bool RecorderBusService::Activate() { return actions_.activate ? actions_.activate() : false; }

bool CallRunningWindow(const std::string& method, std::string& error, bool* shown) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    error = "cannot reach the recorder's window: no session bus";
    const QString reason = bus.lastError().message();
    if (!reason.isEmpty()) error += " (" + reason.toStdString() + ")";
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusInterface,
                                                     QString::fromStdString(method));
  // The bus must not launch anything for the name, so an absent window shows up as an error that
  // is reported as not running.
  call.setAutoStartService(false);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) {
    // Only Activate's reply carries an argument; an empty reply leaves shown false.
    if (shown != nullptr) *shown = !reply.arguments().isEmpty() && reply.arguments().front().toBool();
    return true;
  }
  const QString name = reply.errorName();
  // Both errors mean nobody owns the name, that is, no window runs.
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
    error = "no recorder window is running (start it with: moyuan)";
  } else if (name == QString::fromUtf8(kBusRefusedError)) {
    error = reply.errorMessage().toStdString();
  } else {
    error = "the recorder's window did not answer: " + reply.errorMessage().toStdString();
  }
  return false;
}

}  // namespace moyuan::host
