#include "host/qt/main_window.h"

#include "app/platform.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QStyle>

#include "host/qt/fonts.h"
#include "host/qt/press_release_button.h"

namespace moyuan::host {
namespace {

constexpr int kControlFontPixels = 12;

struct LabelPlace {
  const char* name;
  QRect place;
  const char* text;
};

constexpr LabelPlace kLabels[] = {
    {"left_edge_label", {22, 16, 24, 24}, QT_TRANSLATE_NOOP("moyuan::host::MainWindow", "左边")},
    {"right_edge_label", {145, 16, 24, 24}, QT_TRANSLATE_NOOP("moyuan::host::MainWindow", "右边")},
    {"top_edge_label", {22, 56, 24, 24}, QT_TRANSLATE_NOOP("moyuan::host::MainWindow", "顶边")},
    {"bottom_edge_label", {145, 56, 24, 24}, QT_TRANSLATE_NOOP("moyuan::host::MainWindow", "底边")},
    {"delay_label", {26, 96, 144, 24}, QT_TRANSLATE_NOOP("moyuan::host::MainWindow", "每帧延时时间，默认为60")},
};

struct BoxPlace {
  app::EditBox box;
  const char* name;
  QRect place;
};

constexpr BoxPlace kBoxes[] = {
    {app::EditBox::kRightEdge, "right_edge_box", {182, 16, 35, 24}},
    {app::EditBox::kLeftEdge, "left_edge_box", {59, 16, 35, 24}},
    {app::EditBox::kTopEdge, "top_edge_box", {59, 56, 35, 24}},
    {app::EditBox::kBottomEdge, "bottom_edge_box", {182, 56, 35, 24}},
    {app::EditBox::kDelay, "delay_box", {181, 96, 35, 24}},  // widened for five digits in MainWindow()
};

// The ground of a box whose text a start refused.
constexpr QRgb kMarkColor = qRgb(0xFF, 0xC8, 0xC8);

int IndexOf(app::EditBox box) {
  switch (box) {
    case app::EditBox::kRightEdge:
      return 0;
    case app::EditBox::kLeftEdge:
      return 1;
    case app::EditBox::kTopEdge:
      return 2;
    case app::EditBox::kBottomEdge:
      return 3;
    case app::EditBox::kDelay:
      return 4;
  }
  return 0;
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The room a caption needs beyond its text: none for a label, a little
// for a button (its frame; the Chinese captions were laid out so).
constexpr int kButtonRoom = 6;

// Widens each control of a row whose caption needs more room than the
// layout gives it (`need`: the caption's width and its room), moving the
// controls after it along so the gaps stay; returns where the row ends.
// The Chinese captions fit their places, so the row stays as laid out.
int FitRow(std::initializer_list<std::pair<QWidget*, int>> row) {
  int shift = 0;
  int end = 0;
  for (const auto& [control, need] : row) {
    QRect place = control->geometry().translated(shift, 0);
    if (need > place.width()) {
      shift += need - place.width();
      place.setWidth(need);
    }
    control->setGeometry(place);
    end = place.right() + 1;
  }
  return end;
}

int CaptionWidth(const QWidget& control, const QString& text, int room) {
  return control.fontMetrics().horizontalAdvance(text) + room;
}

}  // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setObjectName("MainWindow");
  setWindowTitle(tr("墨鸢动画录制"));
  setFont(SongFont(kControlFontPixels));

  QLabel* labels[std::size(kLabels)] = {};
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    const LabelPlace& control = kLabels[i];
    auto* label = new QLabel(QCoreApplication::translate("moyuan::host::MainWindow", control.text), this);
    labels[i] = label;
    label->setObjectName(Utf8(control.name));
    label->setGeometry(control.place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  for (const BoxPlace& control : kBoxes) {
    auto* box = new QLineEdit(this);
    box->setObjectName(Utf8(control.name));
    box->setGeometry(control.place);
    boxes_[IndexOf(control.box)] = box;
    connect(box, &QLineEdit::textEdited, this, [this, which = control.box] { MarkBox(which, false); });
  }
  // The delay box shows every delay it takes, up to 65535, whole: its text,
  // the margins QLineEdit keeps on each side, its frame and the cursor.
  QLineEdit& delay = *boxes_[IndexOf(app::EditBox::kDelay)];
  const int frame = delay.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &delay);
  const int five_digits = delay.fontMetrics().horizontalAdvance(QStringLiteral("65535")) + 2 * (2 + frame) + 2;
  delay.resize(std::max(delay.width(), std::min(five_digits, kClientWidth - 6 - delay.x())), delay.height());

  // Tab runs left, top, right, bottom, delay (not in the order the boxes are
  // numbered), and the window opens with the left edge ready for typing.
  QWidget::setTabOrder(boxes_[IndexOf(app::EditBox::kLeftEdge)], boxes_[IndexOf(app::EditBox::kTopEdge)]);
  QWidget::setTabOrder(boxes_[IndexOf(app::EditBox::kTopEdge)], boxes_[IndexOf(app::EditBox::kRightEdge)]);
  QWidget::setTabOrder(boxes_[IndexOf(app::EditBox::kRightEdge)], boxes_[IndexOf(app::EditBox::kBottomEdge)]);
  QWidget::setTabOrder(boxes_[IndexOf(app::EditBox::kBottomEdge)], boxes_[IndexOf(app::EditBox::kDelay)]);
  boxes_[IndexOf(app::EditBox::kLeftEdge)]->setFocus();

  auto* pick = new PressReleaseButton(tr("寻找位置"), this);
  pick->setObjectName(Utf8("pick_button"));
  // Wider than the 48 pixels of the original layout, which cut off both ends
  // of the four-character caption; it still ends before 开始F1.
  pick->setGeometry(12, 134, 60, 24);
  pick->setToolTip(tr("按住鼠标左键移动到指定的位置"));
  connect(pick, &PressReleaseButton::LeftPressed, this, &MainWindow::PickPressed);
  connect(pick, &PressReleaseButton::LeftReleased, this, &MainWindow::PickReleased);

  auto* start = new QPushButton(tr("开始F1"), this);
  start->setObjectName(Utf8("start_button"));
  start->setGeometry(79, 130, 45, 30);
  connect(start, &QPushButton::clicked, this, &MainWindow::StartClicked);

  auto* stop = new QPushButton(tr("停止F2"), this);
  stop->setObjectName(Utf8("stop_button"));
  stop->setGeometry(138, 130, 45, 30);
  connect(stop, &QPushButton::clicked, this, &MainWindow::StopClicked);

  auto* help = new QPushButton(tr("帮助"), this);
  help->setObjectName(Utf8("help_button"));
  help->setGeometry(194, 133, 40, 24);
  help->setToolTip(tr("指定区域录制使用方法"));
  connect(help, &QPushButton::clicked, this, &MainWindow::HelpClicked);

  // Choices kept out of the window's face: a right click on the window.
  fine_colors_ = new QAction(tr("精细色彩"), this);
  fine_colors_->setObjectName("fine_colors_action");
  fine_colors_->setCheckable(true);
  optimized_saving_ = new QAction(tr("优化文件大小"), this);
  optimized_saving_->setObjectName("optimized_saving_action");
  optimized_saving_->setCheckable(true);
  real_time_ = new QAction(tr("按延时实时录制"), this);
  real_time_->setObjectName("real_time_action");
  real_time_->setCheckable(true);
  real_time_->setToolTip(tr("每过一帧的延时就截取一帧（而不是固定每0.1秒一帧），回放速度与录制时相同"));
  record_window_ = new QAction(tr("录制窗口"), this);
  record_window_->setObjectName("record_window_action");
  record_window_->setCheckable(true);
  record_window_->setToolTip(tr("用“寻找位置”点选一个窗口，录制时录制区域跟着这个窗口移动"));
  show_clicks_ = new QAction(tr("显示鼠标点击"), this);
  show_clicks_->setObjectName("show_clicks_action");
  show_clicks_->setCheckable(true);
  show_clicks_->setToolTip(tr("按住鼠标键时在指针处画一个圆圈：左键红色，右键蓝色"));
  show_keys_ = new QAction(tr("显示按键"), this);
  show_keys_->setObjectName("show_keys_action");
  show_keys_->setCheckable(true);
  show_keys_->setToolTip(tr("在画面左下角显示录制时按下的键。警告：输入的密码也会被录进去"));
  review_ = new QAction(tr("保存前查看"), this);
  review_->setObjectName("review_action");
  review_->setCheckable(true);
  review_->setToolTip(tr("停止录制后先打开查看/编辑窗口：播放、截取、调整速度和大小，再保存"));
  auto* countdown = new QActionGroup(this);
  countdown->setExclusive(true);
  countdown_ = {std::pair{0, new QAction(tr("无"), countdown)}, std::pair{3, new QAction(tr("3 秒"), countdown)},
                std::pair{5, new QAction(tr("5 秒"), countdown)}};
  for (const auto& [seconds, action] : countdown_) {
    action->setObjectName(QStringLiteral("countdown_%1_action").arg(seconds));
    action->setCheckable(true);
    countdown->addAction(action);
  }

  // Captions longer than their places (the English ones) widen them, and
  // the window with them; the Chinese window keeps its size.
  // The edges' labels of a column take the width of its longer one, so the
  // boxes stay in columns.
  const auto label_need = [&labels](QLabel* label) {
    const auto width = [](QLabel* of) { return CaptionWidth(*of, of->text(), 0); };
    if (label == labels[0] || label == labels[2]) return std::max(width(labels[0]), width(labels[2]));
    if (label == labels[1] || label == labels[3]) return std::max(width(labels[1]), width(labels[3]));
    return width(label);
  };
  const auto box_need = [this](app::EditBox box) { return Box(box).width(); };
  const auto button_need = [](QAbstractButton* button) {
    return CaptionWidth(*button, button->text(), kButtonRoom);
  };
  using app::EditBox;
  const int width = std::max(
      {kClientWidth,
       FitRow({{labels[0], label_need(labels[0])}, {&Box(EditBox::kLeftEdge), box_need(EditBox::kLeftEdge)},
               {labels[1], label_need(labels[1])}, {&Box(EditBox::kRightEdge), box_need(EditBox::kRightEdge)}}) +
           33,
       FitRow({{labels[2], label_need(labels[2])}, {&Box(EditBox::kTopEdge), box_need(EditBox::kTopEdge)},
               {labels[3], label_need(labels[3])}, {&Box(EditBox::kBottomEdge), box_need(EditBox::kBottomEdge)}}) +
           33,
       FitRow({{labels[4], label_need(labels[4])}, {&Box(EditBox::kDelay), box_need(EditBox::kDelay)}}) + 6,
       FitRow({{pick, button_need(pick)}, {start, button_need(start)}, {stop, button_need(stop)},
               {help, button_need(help)}}) +
           16});
  setFixedSize(width, kClientHeight);

  // Centred on the primary screen; the frame is not known before the window
  // manager has put one around the window, so centre the client area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width) / 2,
         area.top() + (area.height() - kClientHeight) / 2);
  }
}

QLineEdit& MainWindow::Box(app::EditBox box) const { return *boxes_[IndexOf(box)]; }

void MainWindow::SetUnavailable(QAction& action, const QString& why) {
  action.setEnabled(false);
  action.setChecked(false);
  action.setText(tr("%1（%2）").arg(action.text(), why));
  action.setToolTip(why);
}

app::WindowRect MainWindow::OuterRect() const {
  const QRect outer = frameGeometry();
  return {outer.left(), outer.top(), outer.width(), outer.height()};
}

void MainWindow::MarkBox(app::EditBox box, bool marked) {
  QLineEdit& edit = Box(box);
  if (edit.property("marked").toBool() == marked) return;
  edit.setProperty("marked", marked);
  if (!marked) {
    edit.setPalette(QPalette());  // the window's again
    return;
  }
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Base, QColor(kMarkColor));
  edit.setPalette(palette);
  edit.setFocus();
  edit.selectAll();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (may_close_ && !may_close_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  emit Moved();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  emit ContextMenuOpening();
  QMenu menu(this);
  menu.addAction(fine_colors_);
  menu.addAction(optimized_saving_);
  menu.addAction(real_time_);
  QMenu* countdown = menu.addMenu(tr("倒计时"));
  countdown->setObjectName(QStringLiteral("countdown_menu"));
  for (const auto& [seconds, action] : countdown_) countdown->addAction(action);
  menu.addAction(record_window_);
  menu.addAction(show_clicks_);
  menu.setToolTipsVisible(true);
  menu.addAction(review_);
  menu.addAction(show_keys_);
  menu.exec(event->globalPos());
}

}  // namespace moyuan::host
