// 查看/编辑: the recording played at its own speed, with a slider to move
// through it, before it is saved. The stretch kept (起点, 终点), the speed
// and the scale are chosen here; the size of the file they make is worked
// out by writing that very file on a thread of its own (app::ReviewWriter),
// the write under way cancelled and begun again whenever a choice changes,
// "…" meanwhile. 保存… saves that
// file, 复制 puts it on the clipboard, 放弃 throws the recording away.
// Closing the window keeps the recording as it is.
//
// It opens playing. Keys: space plays or pauses, ← and → move a frame, Home
// and End go to the first and the last frame (each of those four pauses),
// Ctrl+S saves, Ctrl+C copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QString>
#include <QTimer>

#include "app/review.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace moyuan::host {

class ReviewWindow : public QDialog {
  Q_OBJECT

 public:
  ReviewWindow(app::ReviewSession& session, QWidget* parent);
  ~ReviewWindow() override;

  // What the controls choose now.
  app::ReviewSettings Settings() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LoadFrames();
  void ShowFrame(int number);  // 1..frames
  // "第 3/16 帧　0.40 秒　320×240 像素": frame `index` (from 0) at `scale` percent.
  QString PositionText(std::size_t index, std::int32_t scale) const;
  void Step(int frames);  // pauses, then moves
  void Play(bool on);
  void PlayNext();      // a tick while playing: the next frame of the stretch
  void ScheduleNext();  // the tick after the frame shown
  void SettingsChanged();
  void OnWritten(const app::ReviewWriter::Written& written);
  std::string WrittenPath() const;  // the file of the settings shown, when done
  void Save();
  void Copy();
  void Discard();

  app::ReviewSession& session_;
  std::vector<QImage> frames_;
  std::vector<std::int32_t> starts_;  // each frame's start, hundredths of a second
  std::vector<std::int32_t> delays_;  // each frame's delay, hundredths of a second
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  QLabel* picture_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* position_ = nullptr;
  QPushButton* play_ = nullptr;
  QSpinBox* first_box_ = nullptr;
  QSpinBox* last_box_ = nullptr;
  QComboBox* speed_box_ = nullptr;
  QComboBox* scale_box_ = nullptr;
  QLabel* size_label_ = nullptr;
  QTimer play_timer_;
  std::optional<app::ReviewWriter::Written> written_;
  std::unique_ptr<app::ReviewWriter> writer_;  // last: its thread stops first
};

}  // namespace moyuan::host
