/*
 * Reads the recording through GifReader and GifComposer into composed frames, which may be shrunk,
 * along with each frame's start time and delay. It lets the user scrub with the slider, loop-play
 * the stretch from the first box to the last at a chosen speed, and choose a scale. Every settings
 * change drops the last written result and asks the ReviewWriter for a new one. The answer comes
 * back to OnWritten through the event queue, and the size is shown only if the settings still
 * match. Save and Copy pass the current settings, with the matching written path or an empty
 * string, to the session.
 */
#include "host/qt/review_window.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "app/texts.h"
#include "host/qt/text_dump.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_reader.h"

namespace moyuan::host {
namespace {

// The picture shown is at most this large; a larger recording is shown
// smaller (what is saved is not).
constexpr int kShownWidth = 800;
constexpr int kShownHeight = 500;
// The shortest a frame stays on the screen while playing, in milliseconds.
constexpr int kShortestShownMs = 10;
// The least room the picture has.
constexpr int kSmallestWidth = 320;
constexpr int kSmallestHeight = 200;

// The speed is given in thousandths: 1500 is shown as "×1.5" and 1000 as "×1".
QString SpeedText(std::uint32_t permille) {
  return QStringLiteral("×") + QString::number(static_cast<double>(permille) / 1000.0);
}

// What all the frames kept for the slider may take together, in bytes.
constexpr double kFramesBudget = 256.0 * 1024 * 1024;

// The size each of `frames` frames of `width` x `height` is kept at: the
// whole, or smaller to fit kShownWidth x kShownHeight and the budget.
QSize ShownSize(std::uint32_t width, std::uint32_t height, int frames) {
  // The floor of 1 keeps a zero width or height from dividing by zero below.
  const double w = std::max(1u, width);
  const double h = std::max(1u, height);
  // The scale is never above 1, so frames are only ever shrunk. For example, 1600x900 gives min(1,
  // 0.5, 0.556) = 0.5, which is 800x450.
  double scale = std::min({1.0, kShownWidth / w, kShownHeight / h});
  // Each pixel takes 4 bytes. For 1000 frames of 1600x900, sqrt(268435456 / (4 × 1000 × 1440000))
  // is about 0.216, which gives 345x194.
  scale = std::min(scale, std::sqrt(kFramesBudget / (4.0 * frames * w * h)));
  // Truncation may round a side down to 0, so each side is kept at least 1.
  return {std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale))};
}

// Rounds to the nearest pixel and never goes below 1: 333 at 50 % gives (16650 + 50) / 100 = 167.
std::uint32_t ScaledSide(std::uint32_t side, std::int32_t percent) {
  return std::max<std::uint32_t>(1, (side * static_cast<std::uint32_t>(percent) + 50) / 100);
}

}  // namespace

ReviewWindow::ReviewWindow(app::ReviewSession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      session_(session) {
  setObjectName(QStringLiteral("review_window"));
  setWindowTitle(tr("查看/编辑"));
  LoadFrames();
  // At least 1, so the slider and both boxes get a valid range even when loading found no frames.
  const int count = std::max(1, static_cast<int>(frames_.size()));

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("picture_label"));
  picture_->setAlignment(Qt::AlignCenter);
  // The picture fits the room it is given; the window opens with room for
  // the whole of it (up to kShownWidth x kShownHeight).
  picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  picture_->setMinimumSize(kSmallestWidth, kSmallestHeight);

  play_ = new QPushButton(tr("播放"), this);
  play_->setObjectName(QStringLiteral("play_button"));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("frame_slider"));
  slider_->setRange(1, count);
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("position_label"));

  first_box_ = new QSpinBox(this);
  first_box_->setObjectName(QStringLiteral("first_box"));
  first_box_->setRange(1, count);
  first_box_->setValue(1);
  last_box_ = new QSpinBox(this);
  last_box_->setObjectName(QStringLiteral("last_box"));
  last_box_->setRange(1, count);
  last_box_->setValue(count);
  auto* first_label = new QLabel(tr("起点(&B)："), this);
  first_label->setObjectName(QStringLiteral("first_label"));
  first_label->setBuddy(first_box_);
  auto* last_label = new QLabel(tr("终点(&E)："), this);
  last_label->setObjectName(QStringLiteral("last_label"));
  last_label->setBuddy(last_box_);
  auto* set_first = new QPushButton(tr("设为起点(&I)"), this);
  set_first->setObjectName(QStringLiteral("set_first_button"));
  set_first->setToolTip(tr("从当前帧开始保存"));
  auto* set_last = new QPushButton(tr("设为终点(&O)"), this);
  set_last->setObjectName(QStringLiteral("set_last_button"));
  set_last->setToolTip(tr("保存到当前帧为止"));

  speed_box_ = new QComboBox(this);
  speed_box_->setObjectName(QStringLiteral("speed_box"));
  for (const std::uint32_t speed : app::kReviewSpeeds) speed_box_->addItem(SpeedText(speed), speed);
  // Opens at the entry whose data is 1000 thousandths, the recorded speed. The scale box below
  // opens at its first entry.
  speed_box_->setCurrentIndex(speed_box_->findData(1000u));
  scale_box_ = new QComboBox(this);
  scale_box_->setObjectName(QStringLiteral("scale_box"));
  for (const std::int32_t scale : app::kReviewScales) scale_box_->addItem(QStringLiteral("%1 %").arg(scale), scale);
  auto* speed_label = new QLabel(tr("速度(&V)："), this);
  speed_label->setObjectName(QStringLiteral("speed_label"));
  speed_label->setBuddy(speed_box_);
  auto* scale_label = new QLabel(tr("缩放(&Z)："), this);
  scale_label->setObjectName(QStringLiteral("scale_label"));
  scale_label->setBuddy(scale_box_);
  size_label_ = new QLabel(this);
  size_label_->setObjectName(QStringLiteral("size_label"));
  size_label_->setToolTip(tr("按这些设置保存的文件的大小"));

  auto* save = new QPushButton(tr("保存…"), this);
  save->setObjectName(QStringLiteral("save_button"));
  auto* copy = new QPushButton(tr("复制"), this);
  copy->setObjectName(QStringLiteral("copy_button"));
  copy->setToolTip(tr("把按这些设置保存的文件放到剪贴板上"));
  auto* discard = new QPushButton(tr("放弃(&D)"), this);
  discard->setObjectName(QStringLiteral("discard_button"));

  // Keys go to the window's shortcuts, not to a button that has the focus.
  for (QPushButton* button : {play_, set_first, set_last, save, copy, discard}) {
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
  }

  auto* playing = new QHBoxLayout;
  playing->addWidget(play_);
  playing->addWidget(slider_, 1);
  playing->addWidget(position_);
  auto* choices = new QGridLayout;
  choices->addWidget(first_label, 0, 0);
  choices->addWidget(first_box_, 0, 1);
  choices->addWidget(set_first, 0, 2);
  choices->addWidget(last_label, 0, 3);
  choices->addWidget(last_box_, 0, 4);
  choices->addWidget(set_last, 0, 5);
  choices->addWidget(speed_label, 1, 0);
  choices->addWidget(speed_box_, 1, 1);
  choices->addWidget(scale_label, 1, 3);
  choices->addWidget(scale_box_, 1, 4);
  choices->addWidget(size_label_, 2, 0, 1, 6);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addWidget(copy);
  buttons->addStretch(1);
  buttons->addWidget(discard);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addLayout(playing);
  layout->addLayout(choices);
  layout->addLayout(buttons);

  // Single-shot: each frame schedules the next one with its own delay, in ScheduleNext.
  play_timer_.setSingleShot(true);
  connect(&play_timer_, &QTimer::timeout, this, [this] { PlayNext(); });
  connect(play_, &QPushButton::clicked, this, [this] { Play(!play_timer_.isActive()); });
  // Playback, keys and buttons all move the slider, so this is the one path by which a frame gets
  // shown.
  connect(slider_, &QSlider::valueChanged, this, [this](int number) { ShowFrame(number); });
  connect(set_first, &QPushButton::clicked, this, [this] { first_box_->setValue(slider_->value()); });
  connect(set_last, &QPushButton::clicked, this, [this] { last_box_->setValue(slider_->value()); });
  // The stretch never runs backwards: the other end follows.
  connect(first_box_, &QSpinBox::valueChanged, this, [this](int first) {
    // setValue fires the other box's handler, which calls SettingsChanged as well.
    if (last_box_->value() < first) last_box_->setValue(first);
    SettingsChanged();
  });
  connect(last_box_, &QSpinBox::valueChanged, this, [this](int last) {
    if (first_box_->value() > last) first_box_->setValue(last);
    SettingsChanged();
  });
  connect(speed_box_, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(); });
  connect(scale_box_, &QComboBox::currentIndexChanged, this, [this] {
    // The scale changes the pixel size given in the position text.
    ShowFrame(slider_->value());  // the size in pixels
    SettingsChanged();
  });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
  connect(discard, &QPushButton::clicked, this, [this] { Discard(); });

  const auto key = [this](const QKeySequence& sequence, auto handler) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, handler);
  };
  key(QKeySequence(Qt::Key_Space), [this] { Play(!play_timer_.isActive()); });
  key(QKeySequence(Qt::Key_Left), [this] { Step(-1); });
  key(QKeySequence(Qt::Key_Right), [this] { Step(1); });
  // Home and End step by the distance to the slider's ends, so they also stop playback through
  // Step.
  key(QKeySequence(Qt::Key_Home), [this] { Step(slider_->minimum() - slider_->value()); });
  key(QKeySequence(Qt::Key_End), [this] { Step(slider_->maximum() - slider_->value()); });
  key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Copy(); });

  // Answers are posted through the event queue, so OnWritten runs in this window's thread and
  // never from inside the writer's own call.
  writer_ = std::make_unique<app::ReviewWriter>(
      session_.Recording(), session_.Folder(), [this](const app::ReviewWriter::Written& written) {
        QMetaObject::invokeMethod(this, [this, written] { OnWritten(written); }, Qt::QueuedConnection);
      });
  if (!frames_.empty()) {
    const QSize shown = frames_.front().size();
    // sizeHint already counts the picture's minimum of 320x200, so only the shown frame's excess
    // is added. An 800x450 frame adds 480x250.
    QSize size = sizeHint() + QSize(std::max(0, shown.width() - kSmallestWidth),
                                    std::max(0, shown.height() - kSmallestHeight));
    // Within the screen, with some of it left around the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // The size is capped at 90 % of the available screen area but never falls below the dialog's
      // minimum size hint.
      size = size.boundedTo(screen->availableGeometry().size() * 0.9).expandedTo(minimumSizeHint());
    }
    resize(size);
  }
  // Room for the longest position, so the slider keeps its length.
  if (!frames_.empty()) {
    position_->setMinimumWidth(position_->fontMetrics().horizontalAdvance(PositionText(frames_.size() - 1, 100)));
  }
  // Shows frame 1 and sends the first size request.
  ShowFrame(1);
  SettingsChanged();
  slider_->setFocus();
  // It opens playing: what was recorded, at its speed.
  if (frames_.size() > 1) Play(true);
}

ReviewWindow::~ReviewWindow() = default;

void ReviewWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Scales the current frame again to the new room.
  ShowFrame(slider_->value());
}

void ReviewWindow::LoadFrames() {
  GifReader reader;
  // On failure frames_ stays empty; ShowFrame and Play check for that, and the window shows no
  // picture.
  if (!reader.Create() || !reader.LoadGif(session_.Recording())) return;
  GifComposer composer(reader);
  width_ = composer.Width();
  height_ = composer.Height();
  // Every frame is kept composed for the slider, within a budget: a long
  // recording is shown smaller.
  const QSize shown = ShownSize(width_, height_, std::max(1, composer.FrameCount()));
  std::int32_t start = 0;
  while (composer.Next()) {
    // This QImage wraps the composer's buffer without copying it, so each kept frame is taken as a
    // copy or as a scaled copy that owns its own pixels.
    const QImage frame(reinterpret_cast<const uchar*>(composer.Pixels()), static_cast<int>(composer.Width()),
                       static_cast<int>(composer.Height()), static_cast<qsizetype>(composer.Width()) * 4,
                       QImage::Format_RGBA8888);
    if (frame.size() != shown) {
      frames_.push_back(frame.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
      frames_.push_back(frame.copy());
    }
    // Starts and delays are in hundredths of a second. Delays of 10, 10, 10 give starts of 0, 10
    // and 20, which PositionText shows as 0.00, 0.10 and 0.20 seconds.
    starts_.push_back(start);
    delays_.push_back(composer.Delay());
    start += composer.Delay();
  }
}

app::ReviewSettings ReviewWindow::Settings() const {
  app::ReviewSettings settings;
  settings.first = first_box_->value();
  settings.last = last_box_->value();
  settings.speed_permille = speed_box_->currentData().toUInt();
  settings.scale_percent = scale_box_->currentData().toInt();
  return settings;
}

void ReviewWindow::ShowFrame(int number) {
  if (frames_.empty()) return;
  // Slider numbers start at 1 and indices at 0; the clamp keeps any number in range.
  const auto index = static_cast<std::size_t>(std::clamp(number, 1, static_cast<int>(frames_.size())) - 1);
  const QImage& frame = frames_[index];
  const QSize room = picture_->size();
  // A frame is only ever shrunk to fit, keeping its aspect ratio, and never enlarged.
  picture_->setPixmap(QPixmap::fromImage(frame.width() > room.width() || frame.height() > room.height()
                                             ? frame.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                             : frame));
  position_->setText(PositionText(index, scale_box_->currentData().toInt()));
  TextsChanged(*this);
}

QString ReviewWindow::PositionText(std::size_t index, std::int32_t scale) const {
  // Seconds are the start divided by 100, to two decimals. The sides are the full recording's
  // sides at the chosen percent: 640 at 50 % shows 320.
  return tr("第 %1/%2 帧　%3 秒　%4×%5 像素")
      .arg(index + 1)
      .arg(frames_.size())
      .arg(static_cast<double>(starts_[index]) / 100.0, 0, 'f', 2)
      .arg(ScaledSide(width_, scale))
      .arg(ScaledSide(height_, scale));
}

void ReviewWindow::Step(int frames) {
  Play(false);
  // QSlider clamps the value to its range, so a step past either end stops there.
  slider_->setValue(slider_->value() + frames);
}

void ReviewWindow::Play(bool on) {
  if (!on) {
    play_timer_.stop();
    play_->setText(tr("播放"));
    return;
  }
  if (frames_.empty()) return;
  // Played within the stretch kept, from its start when outside it.
  const int value = slider_->value();
  // With first 3 and last 10, playing from frame 10 or from frame 1 starts at 3.
  if (value < first_box_->value() || value >= last_box_->value()) slider_->setValue(first_box_->value());
  play_->setText(tr("暂停"));
  ScheduleNext();
}

void ReviewWindow::PlayNext() {
  const int next = slider_->value() + 1;
  // After the last frame of the stretch, play wraps back to the first, so it loops until stopped.
  slider_->setValue(next > last_box_->value() ? first_box_->value() : next);
  ScheduleNext();
}

void ReviewWindow::ScheduleNext() {
  // The frame on the screen stays for its delay, at the speed chosen.
  const auto delay = static_cast<double>(delays_[static_cast<std::size_t>(slider_->value() - 1)]) * 10.0;
  const double speed = static_cast<double>(speed_box_->currentData().toUInt()) / 1000.0;
  play_timer_.start(std::max(kShortestShownMs, static_cast<int>(delay / speed)));
}

void ReviewWindow::SettingsChanged() {
  // Dropping the old result keeps Save and Copy from using a file written for earlier settings.
  written_.reset();
  size_label_->setText(tr("文件大小：…"));
  TextsChanged(*this);
  writer_->Request(Settings());
}

void ReviewWindow::OnWritten(const app::ReviewWriter::Written& written) {
  if (!(written.settings == Settings())) return;  // an answer to settings changed since
  written_ = written;
  // An empty path means the writer failed, and its error is shown in place of a size.
  if (written.path.empty()) {
    const QString why = QString::fromStdString(app::LibraryError(written.error));
    size_label_->setText(tr("文件大小：无法计算（%1）").arg(why));
  } else {
    size_label_->setText(tr("文件大小：%1 字节").arg(written.size));
  }
  TextsChanged(*this);
}

std::string ReviewWindow::WrittenPath() const {
  // The path is given only when the stored result was written for exactly the current settings;
  // otherwise it is an empty string.
  return written_ && written_->settings == Settings() ? written_->path : std::string();
}

void ReviewWindow::Save() {
  Play(false);
  // The window closes only when the session reports that the save succeeded; otherwise it stays
  // open.
  if (session_.Save(Settings(), WrittenPath())) accept();
}

void ReviewWindow::Copy() {
  const std::string copied = session_.Copy(Settings(), WrittenPath());
  // An empty path means nothing was copied, and the clipboard is left as it was.
  if (copied.empty()) return;
  QFile file(QString::fromStdString(copied));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(copied)).toEncoded();
  // setMimeData takes ownership of the data. It carries the GIF bytes, a text/uri-list entry
  // ending in CRLF, and the "copy" form used by GNOME file managers.
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/gif"), file.readAll());
  data->setData(QStringLiteral("text/uri-list"), url + "\r\n");
  data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url);
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ReviewWindow::Discard() {
  Play(false);
  // The window closes only if the session agrees to discard.
  if (session_.Discard()) accept();
}

}  // namespace moyuan::host
