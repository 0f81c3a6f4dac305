/*
 * Binds the recorder's actions as desktop-wide shortcuts through the portal's GlobalShortcuts
 * interface on the session bus, and runs an action's callback when the portal reports its shortcut
 * activated. Begin probes the interface, subscribes to the Response of the request it is about to
 * make and calls CreateSession. The session path arrives in OnSessionResponse, which binds the
 * shortcuts with a second request whose answer reaches OnBindResponse. pending_request_ holds the
 * request path now awaited, session_ filters Activated and is closed by the destructor. Failures
 * after Begin returned true are reported by Finished with problem_ set.
 */
#include "host/wayland/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QRandomGenerator>


namespace moyuan::host {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace
}  // namespace moyuan::host

// Written at global scope, as the macro requires, so QVariant and the D-Bus marshalling below can
// carry the type.
Q_DECLARE_METATYPE(moyuan::host::PortalShortcut)

namespace moyuan::host {
namespace {

// Marshals one entry as the struct (sa{sv}), id first, then the properties; with the list
// registered this yields BindShortcuts' a(sa{sv}).
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

// The reading counterpart, required for registration; it takes the fields in the same order as
// they are written.
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

// A handle token such as "moyuan" followed by a random 32-bit number in decimal; the portal uses
// it in request and session object paths.
QString Token() { return QStringLiteral("moyuan%1").arg(QRandomGenerator::global()->generate()); }

}  // namespace

PortalShortcuts::PortalShortcuts(std::vector<Action> actions) : actions_(std::move(actions)) {
  // Registered before any Begin, because OnSessionResponse wraps a QList of entries in a QVariant.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcuts::~PortalShortcuts() {
  // No session ever arrived, so there is nothing to close.
  if (session_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Sent without waiting for a reply, so destruction does not stall on the bus.
  bus.call(QDBusMessage::createMethodCall(kPortalService, session_, "org.freedesktop.portal.Session", "Close"),
           QDBus::NoBlock);
}

QString PortalShortcuts::RequestPath(const QString& token) const {
  // The portal's request objects are named after the caller's unique name
  // (":1.42" -> "1_42") and the token; subscribing before the call means no
  // answer can be missed.
  QString sender = QDBusConnection::sessionBus().baseService();
  sender.remove(0, 1).replace('.', '_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalShortcuts::Fail(const std::string& problem) {
  // Bound() stays false; the caller learns of the failure only through Finished, since Begin has
  // already returned true.
  problem_ = problem;
  emit Finished();
}

bool PortalShortcuts::Begin() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Problem() stays empty in this case, unlike the failures below.
  if (!bus.isConnected() || actions_.empty()) return false;
  // Does the portal offer global shortcuts at all? Its version property
  // answers only where the interface exists.
  QDBusMessage probe = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
  probe << QString(kShortcutsInterface) << QString("version");
  // Any answer other than a reply, whether an error or the 5-second timeout, counts as the
  // interface being absent.
  const QDBusMessage version = bus.call(probe, QDBus::Block, 5000);
  if (version.type() != QDBusMessage::ReplyMessage) {
    problem_ = "the desktop portal offers no global shortcuts";
    return false;
  }

  const QString token = Token();
  pending_request_ = RequestPath(token);
  bus.connect(kPortalService, pending_request_, kRequestInterface, "Response", this,
              SLOT(OnSessionResponse(uint, QVariantMap)));
  // Subscribed once for the whole lifetime; OnActivated drops activations of other sessions.
  bus.connect(kPortalService, kPortalPath, kShortcutsInterface, "Activated", this,
              SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  QDBusMessage create = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface,
                                                       "CreateSession");
  // handle_token names the request object subscribed above; the session gets its own token.
  create << QVariantMap{{"handle_token", token}, {"session_handle_token", Token()}};
  const QDBusMessage reply = bus.call(create, QDBus::Block, 5000);
  // A reply carries only the request handle; the session itself comes later, in OnSessionResponse.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    problem_ = "the portal refused a shortcuts session: " + reply.errorMessage().toStdString();
    return false;
  }
  return true;
}

void PortalShortcuts::OnSessionResponse(uint response, const QVariantMap& results) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Disconnected first so this handler runs once; pending_request_ is reused for the bind request.
  bus.disconnect(kPortalService, pending_request_, kRequestInterface, "Response", this,
                 SLOT(OnSessionResponse(uint, QVariantMap)));
  if (response != 0) return Fail("the portal refused a shortcuts session");
  // The session handle may come as a string or as an object path; the string is tried first.
  session_ = results.value("session_handle").toString();
  if (session_.isEmpty()) {
    session_ = qvariant_cast<QDBusObjectPath>(results.value("session_handle")).path();
  }
  if (session_.isEmpty()) return Fail("the portal gave no shortcuts session");

  // Each action becomes {id, {description, preferred_trigger}}, e.g. {"start", {…, "F1"}}.
  QList<PortalShortcut> shortcuts;
  for (const Action& action : actions_) {
    shortcuts.push_back({QString::fromStdString(action.id),
                         {{"description", QString::fromStdString(action.description)},
                          {"preferred_trigger", QString::fromStdString(action.trigger)}}});
  }
  const QString token = Token();
  pending_request_ = RequestPath(token);
  bus.connect(kPortalService, pending_request_, kRequestInterface, "Response", this,
              SLOT(OnBindResponse(uint, QVariantMap)));
  QDBusMessage bind = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface,
                                                     "BindShortcuts");
  // Arguments: session path, shortcut list, empty parent-window identifier, options naming the
  // request.
  bind << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString()
       << QVariantMap{{"handle_token", token}};
  const QDBusMessage reply = bus.call(bind, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    Fail("the portal refused the shortcuts: " + reply.errorMessage().toStdString());
  }
}

void PortalShortcuts::OnBindResponse(uint response, const QVariantMap&) {
  QDBusConnection::sessionBus().disconnect(kPortalService, pending_request_, kRequestInterface, "Response", this,
                                           SLOT(OnBindResponse(uint, QVariantMap)));
  // Only response 0 counts as bound; the results map is not read.
  if (response != 0) return Fail("the shortcuts were not bound");
  bound_ = true;
  emit Finished();
}

void PortalShortcuts::OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                  const QVariantMap&) {
  // The signal arrives for every session on the portal, so other sessions' activations are
  // dropped.
  if (session.path() != session_) return;
  for (const Action& action : actions_) {
    // The first action whose id matches and has a callback runs; an unknown id does nothing.
    if (id.toStdString() == action.id && action.run) {
      action.run();
      return;
    }
  }
}

}  // namespace moyuan::host
