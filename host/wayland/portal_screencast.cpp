#include "host/wayland/portal_screencast.h"

#include "host/wayland/portal_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

namespace moyuan::host {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

constexpr int kCallTimeoutMs = 25000;
// Start may show the desktop's dialog and wait for the user.
constexpr int kStartTimeoutMs = 180000;
constexpr int kAnswerTimeoutMs = 25000;

// The portal's property, or an invalid value with the bus's error in
// `error` and its name in `error_name`.
QVariant Property(QDBusConnection& bus, const QString& name, QString& error, QString& error_name) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  call << kScreenCast << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    error = reply.errorName() + ": " + reply.errorMessage();
    error_name = reply.errorName();
    return {};
  }
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// The first stream of Start's results: a(ua{sv}).
std::optional<std::uint32_t> FirstStreamNode(const QVariant& streams) {
  if (!streams.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument arg = streams.value<QDBusArgument>();
  std::optional<std::uint32_t> node;
  arg.beginArray();
  while (!arg.atEnd()) {
    uint id = 0;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.endStructure();
    if (!node) node = id;
  }
  arg.endArray();
  return node;
}

const char* k_settings_key = "wayland/screencast_restore_token";

}  // namespace

CursorMode ChooseCursorMode(std::uint32_t available) {
  if ((available & static_cast<std::uint32_t>(CursorMode::kMetadata)) != 0) return CursorMode::kMetadata;
  if ((available & static_cast<std::uint32_t>(CursorMode::kEmbedded)) != 0) return CursorMode::kEmbedded;
  return CursorMode::kHidden;
}

// ---- the portal -------------------------------------------------------------

PortalScreenCast::PortalScreenCast(QDBusConnection bus) : bus_(std::move(bus)) {}

PortalScreenCast::~PortalScreenCast() { CloseSession(); }

// Unique for the life of the process: the portal keeps the objects of an
// earlier session's requests for a while, and a token used again is refused.
QString PortalScreenCast::NewToken() {
  static unsigned counter = 0;
  return QStringLiteral("moyuan%1_%2").arg(getpid()).arg(++counter);
}

void PortalScreenCast::OnResponse(uint response, const QVariantMap& results) {
  answered_ = true;
  response_ = response;
  results_ = results;
}

std::optional<QVariantMap> PortalScreenCast::Request(const QString& method, const QList<QVariant>& arguments,
                                                     QVariantMap options, int timeout_ms, std::string& reason) {
  // The answer comes as a Response signal on a request object whose path
  // follows from our bus name and the token: listen before asking.
  const QString token = NewToken();
  QString sender = bus_.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  answered_ = false;
  results_.clear();
  bus_.connect(kService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
               SLOT(OnResponse(uint, QVariantMap)));
  options.insert(QStringLiteral("handle_token"), token);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
  QList<QVariant> all = arguments;
  all << options;
  call.setArguments(all);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    bus_.disconnect(kService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    this, SLOT(OnResponse(uint, QVariantMap)));
    reason = PortalFailureText(PortalFailure::kCallRefused, {method, reply.errorName(), reply.errorMessage()});
    return std::nullopt;
  }
  if (!answered_) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    while (!answered_ && !cancelled_ && timer.isActive()) {
      loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  bus_.disconnect(kService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                  this, SLOT(OnResponse(uint, QVariantMap)));
  if (cancelled_) {
    reason.clear();
    return std::nullopt;
  }
  if (!answered_) {
    reason = PortalFailureText(PortalFailure::kNoAnswer, {method});
    return std::nullopt;
  }
  // 1: the user said no; 2 (or more): it ended another way, say the
  // desktop could not show its dialog.
  if (response_ != 0) {
    reason = PortalFailureText(FailureOfResponse(response_), {method, QString::number(response_)});
    return std::nullopt;
  }
  return results_;
}

bool PortalScreenCast::Start(const QString& restore_token, std::optional<CursorMode> cursor, Grant& grant,
                             std::string& reason) {
  if (!bus_.isConnected()) {
    reason = PortalFailureText(PortalFailure::kNoSessionBus, {bus_.lastError().message()});
    return false;
  }
  QString error;
  QString error_name;
  const QVariant modes = Property(bus_, QStringLiteral("AvailableCursorModes"), error, error_name);
  if (!modes.isValid()) {
    reason = PortalFailureText(FailureOfMissingInterface(error_name), {error});
    return false;
  }
  const uint version = Property(bus_, QStringLiteral("version"), error, error_name).toUInt();
  grant.available_cursors = modes.toUInt();
  grant.cursor = cursor ? *cursor : ChooseCursorMode(grant.available_cursors);

  QVariantMap options;
  options.insert(QStringLiteral("session_handle_token"), NewToken());
  const auto created = Request(QStringLiteral("CreateSession"), {}, options, kAnswerTimeoutMs, reason);
  if (!created) return false;
  session_ = created->value(QStringLiteral("session_handle")).toString();
  if (session_.isEmpty()) {
    reason = PortalFailureText(PortalFailure::kNoSession);
    return false;
  }
  const QVariant session = QVariant::fromValue(QDBusObjectPath(session_));

  QVariantMap select;
  select.insert(QStringLiteral("types"), uint(1));  // one monitor
  select.insert(QStringLiteral("multiple"), false);
  select.insert(QStringLiteral("cursor_mode"), static_cast<uint>(grant.cursor));
  if (version >= 4) {
    select.insert(QStringLiteral("persist_mode"), uint(2));  // until revoked
    if (!restore_token.isEmpty()) select.insert(QStringLiteral("restore_token"), restore_token);
  }
  if (!Request(QStringLiteral("SelectSources"), {session}, select, kAnswerTimeoutMs, reason)) {
    CloseSession();
    return false;
  }
  const auto started =
      Request(QStringLiteral("Start"), {session, QString()}, QVariantMap(), kStartTimeoutMs, reason);
  if (!started) {
    CloseSession();
    return false;
  }
  const std::optional<std::uint32_t> node = FirstStreamNode(started->value(QStringLiteral("streams")));
  if (!node) {
    reason = PortalFailureText(PortalFailure::kNoStream);
    CloseSession();
    return false;
  }
  grant.node = *node;
  grant.restore_token = started->value(QStringLiteral("restore_token")).toString();

  QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
  open << session << QVariantMap();
  const QDBusMessage reply = bus_.call(open, QDBus::Block, kCallTimeoutMs);
  const QDBusUnixFileDescriptor fd =
      reply.arguments().isEmpty() ? QDBusUnixFileDescriptor() : reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
  if (reply.type() != QDBusMessage::ReplyMessage || !fd.isValid()) {
    reason = PortalFailureText(PortalFailure::kNoPipeWireRemote, {reply.errorMessage()});
    CloseSession();
    return false;
  }
  grant.fd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (grant.fd < 0) {
    reason = PortalFailureText(PortalFailure::kUnusableRemote);
    CloseSession();
    return false;
  }
  return true;
}

void PortalScreenCast::CloseSession() {
  if (session_.isEmpty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close"));
  bus_.call(close, QDBus::Block, 5000);
  session_.clear();
}

// ---- the recorder's screen ----------------------------------------------------

PortalScreenSource::PortalScreenSource() = default;

PortalScreenSource::~PortalScreenSource() { Close(); }

bool PortalScreenSource::Open(std::string& reason) {
  reason.clear();
  if (stream_ != nullptr) return true;
  if (opening_) return false;  // a start while the first one waits: that one goes on
  portal_ = std::make_unique<PortalScreenCast>(QDBusConnection::sessionBus());
  QSettings settings(QStringLiteral("moyuan"), QStringLiteral("moyuan"));
  opening_ = true;
  close_while_opening_ = false;
  std::unique_ptr<PipeWireStream> stream = OpenStream(settings, reason);
  opening_ = false;
  if (close_while_opening_) {
    reason.clear();  // stopped meanwhile: nothing to say
    stream.reset();
  }
  if (stream == nullptr) {
    portal_.reset();
    return false;
  }
  stream_ = std::move(stream);
  last_size_ = stream_->FrameSize();
  return true;
}

std::unique_ptr<PipeWireStream> PortalScreenSource::OpenStream(QSettings& settings, std::string& reason) {
  std::uint32_t available = 0;
  const std::optional<CursorMode> asked =
      metadata_refused_ ? std::optional<CursorMode>(CursorMode::kEmbedded) : std::nullopt;
  std::unique_ptr<PipeWireStream> stream = OpenStreamWith(settings, asked, available, reason);
  if (stream == nullptr || cursor_ != CursorMode::kMetadata || stream->CursorMetadataAgreed()) return stream;
  // The portal said it sends the pointer beside the pictures, but the
  // stream agreed on no room for it (a producer offering a size we do not
  // take): without this there would be no pointer at all. Asked again for
  // the desktop's own pointer in the pictures: the restore token just kept
  // spares the user a second dialog.
  if ((available & static_cast<std::uint32_t>(CursorMode::kEmbedded)) == 0) return stream;
  metadata_refused_ = true;
  stream.reset();
  portal_->CloseSession();
  return OpenStreamWith(settings, CursorMode::kEmbedded, available, reason);
}

std::unique_ptr<PipeWireStream> PortalScreenSource::OpenStreamWith(QSettings& settings,
                                                                   std::optional<CursorMode> cursor,
                                                                   std::uint32_t& available, std::string& reason) {
  PortalScreenCast::Grant grant;
  if (!portal_->Start(settings.value(k_settings_key).toString(), cursor, grant, reason)) return nullptr;
  if (close_while_opening_) {
    close(grant.fd);
    return nullptr;
  }
  if (!grant.restore_token.isEmpty()) {
    settings.setValue(k_settings_key, grant.restore_token);
    settings.sync();
  }
  cursor_ = grant.cursor;
  available = grant.available_cursors;
  std::string error;
  std::unique_ptr<PipeWireStream> stream = PipeWireStream::Open(grant.fd, grant.node, error);
  if (stream == nullptr || !stream->WaitForFormat(std::chrono::seconds(10), error)) {
    reason = PortalFailureText(PortalFailure::kStreamDidNotStart, {QString::fromStdString(error)});
    return nullptr;
  }
  // A compositor sends frames when the screen changes; usually the first one
  // comes at once. A still screen may keep it back: have a window of ours
  // drawn again. A stream that shows no picture at all by then (a virtual
  // output that sends empty buffers, or none) would record black frames
  // that no picture filled: it is refused, and nothing is recorded.
  constexpr std::chrono::milliseconds kBeforeRedraw{300};
  if (!stream->WaitForFrame(kBeforeRedraw) && redraw_) redraw_();
  if (!stream->WaitForFrame(kFirstPictureTime - kBeforeRedraw)) {
    reason = PortalFailureText(
        PortalFailure::kNoPicture,
        {QString::number(std::chrono::duration<double>(kFirstPictureTime).count())});
    return nullptr;
  }
  return stream;
}

void PortalScreenSource::Close() {
  if (opening_) {
    // Open is waiting inside the portal object: it cleans up when it returns.
    close_while_opening_ = true;
    if (portal_ != nullptr) portal_->Cancel();
    return;
  }
  stream_.reset();
  portal_.reset();
}

app::Size PortalScreenSource::ScreenSize() {
  if (stream_ != nullptr) last_size_ = stream_->FrameSize();
  return last_size_;
}

Bytes PortalScreenSource::Capture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (stream_ == nullptr) return {};
  return stream_->Capture(x, y, width, height);
}

void PortalScreenSource::WaitForPictureAfter(std::chrono::steady_clock::time_point since) {
  // The compositor draws at the monitor's rate and the portal passes the
  // picture on within a frame or two; a busy machine may take longer. A
  // still screen after the change may send nothing more than the one
  // picture of the change, which is then taken when the wait ends.
  if (stream_ != nullptr) stream_->WaitForFrameAfter(since, std::chrono::seconds(1));
}

app::Point PortalScreenSource::PointerPosition() {
  if (stream_ != nullptr) {
    if (const auto at = stream_->CursorPosition()) last_pointer_ = *at;
  }
  return last_pointer_;
}

bool PortalScreenSource::FramesNeedPointerPicture() {
  // Embedded: the desktop's own pointer is in the pictures. Hidden: where
  // the pointer is cannot be known. Metadata: only while it is over the
  // monitor, and only when the metadata brought no picture of the
  // desktop's own pointer (the stream draws that one in).
  if (cursor_ != CursorMode::kMetadata || stream_ == nullptr) return false;
  return stream_->CursorPosition().has_value() && !stream_->CursorPictureKnown();
}

}  // namespace moyuan::host
