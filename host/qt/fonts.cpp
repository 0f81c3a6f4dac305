#include "host/qt/fonts.h"

#include <QStringList>

namespace moyuan::host {
namespace {

const char* const kSong = "宋体";

}  // namespace

void InstallFontSubstitutes() {
  // Song (serif) faces first; a Hei face as a last resort, so the Chinese
  // text is drawn with some CJK face rather than boxes.
  const QStringList stand_ins = {"SimSun", "NSimSun", "Noto Serif CJK SC", "Source Han Serif SC",
                                "AR PL UMing CN", "WenQuanYi Zen Hei"};
  QFont::insertSubstitutions(QString::fromUtf8(kSong), stand_ins);
  QFont::insertSubstitutions("SimSun", stand_ins.mid(1));
}

QFont SongFont(int pixels, bool italic) {
  QFont font(QString::fromUtf8(kSong));
  font.setPixelSize(pixels);
  font.setItalic(italic);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace moyuan::host
