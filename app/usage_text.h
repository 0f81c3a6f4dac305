// The usage text of the help window (透明标签1), exactly as the program
// carries it: every line ends in a carriage return and a line feed. The
// help window shows it translated (app/texts.h; context "app").
#pragma once

#include "app/texts.h"

namespace moyuan::app {

inline constexpr const char kUsageText[] = MOYUAN_TEXT_NOOP(
    "app",
    "    使用方法:首先按住寻找位置，移\r\n\r\n"
    "    动到你指定的开始位置松开，再\r\n \r\n"
    "    移动鼠标到你指定的结束位置按\r\n \r\n"
    "    快捷键F3，就获取了你要录制动\r\n\r\n"
    "    画的宽度和高度，相信你行的\r\n。\r\n"
    "    接着按开始或者F1就可以录制\r\n\r\n"
    "    动画了，按F2停止\r\n");

}  // namespace moyuan::app
