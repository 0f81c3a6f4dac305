<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>app</name>
    <message>
        <source>保存录象图片</source>
        <translation>Save Recording</translation>
    </message>
    <message>
        <source>墨鸢动画录制</source>
        <translation>Moyuan GIF Recorder</translation>
    </message>
    <message>
        <source>录制已停止：无法写入录制缓存文件（%1）。此前录下的帧仍可保存到别处。</source>
        <translation>Recording stopped: the recording file cannot be written (%1). The frames recorded so far can still be saved elsewhere.</translation>
    </message>
    <message>
        <source>左边%1、顶边%2、右边%3、底边%4</source>
        <translation>left %1, top %2, right %3, bottom %4</translation>
    </message>
    <message>
        <source>GIF图片(*.gif)|*.gif</source>
        <translation>GIF images (*.gif)|*.gif</translation>
    </message>
    <message>
        <source>无法录制：每帧延时要填0到65535之间的整数，空着即为60（现在是“%1”）。</source>
        <translation>Cannot record: the delay per frame must be a whole number from 0 to 65535, or empty for 60 (it is “%1”).</translation>
    </message>
    <message>
        <source>无法录制屏幕：%1</source>
        <translation>Cannot record the screen: %1</translation>
    </message>
    <message>
        <source>刚才的录制还没有保存。开始新的录制前要保存它吗？</source>
        <translation>The last recording has not been saved. Save it before starting a new one?</translation>
    </message>
    <message>
        <source>上一段录制还在等待保存：请先在对话框里保存它或取消。</source>
        <translation>The previous recording is still waiting to be saved: save it or cancel in the dialog first.</translation>
    </message>
    <message>
        <source>无法录制：录制区域（%1）是空的，右边要大于左边，底边要大于顶边（屏幕为%2）。</source>
        <translation>Cannot record: the area (%1) is empty; right must be greater than left and bottom greater than top (the screen is %2).</translation>
    </message>
    <message>
        <source>无法录制：录制区域（%1）完全在屏幕（%2）之外。</source>
        <translation>Cannot record: the area (%1) lies entirely outside the screen (%2).</translation>
    </message>
    <message>
        <source>录制区域（%1）超出了屏幕（%2），只录制屏幕内的部分（%3）。</source>
        <translation>The area (%1) reaches beyond the screen (%2); only the part on the screen is recorded (%3).</translation>
    </message>
    <message>
        <source>无法使用录制缓存文件夹 %1（%2）：录制的帧压缩后保存在内存中，程序意外退出时将无法恢复。</source>
        <translation>Cannot use the recording folder %1 (%2): the frames are kept compressed in memory and cannot be recovered if the program ends unexpectedly.</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Saving failed: %1</translation>
    </message>
    <message>
        <source>刚才的录制还没有保存。关闭前要保存它吗？</source>
        <translation>The last recording has not been saved. Save it before closing?</translation>
    </message>
    <message>
        <source>未保存的录制 - %1</source>
        <translation>Unsaved Recording - %1</translation>
    </message>
    <message>
        <source>恢复录象图片</source>
        <translation>Recover Recording</translation>
    </message>
    <message>
        <source>发现一段未保存的录制（%1）。要保存它吗？
选“否”将删除它。</source>
        <translation>An unsaved recording was found (%1). Do you want to save it?
Choose No to delete it.</translation>
    </message>
    <message>
        <source>无法删除这段录制：%1</source>
        <translation>Cannot delete this recording: %1</translation>
    </message>
    <message>
        <source>它是符号链接，不是真正的文件夹</source>
        <translation>it is a symbolic link, not a real folder</translation>
    </message>
    <message>
        <source>它不是文件夹</source>
        <translation>it is not a folder</translation>
    </message>
    <message>
        <source>它属于另一个用户</source>
        <translation>it belongs to another user</translation>
    </message>
    <message>
        <source>其他用户可以写入它，且无法改为仅自己可用（%1）</source>
        <translation>other users can write to it, and it cannot be made private (%1)</translation>
    </message>
    <message>
        <source>%1, %2 帧, %3</source>
        <translation>%1, %2 frames, %3</translation>
    </message>
    <message>
        <source>, 末尾已损坏</source>
        <translation>, damaged at the end</translation>
    </message>
    <message>
        <source>墨鸢-%1</source>
        <translation>Moyuan-%1</translation>
    </message>
    <message>
        <source>    使用方法:首先按住寻找位置，移<byte value="xd"/>
<byte value="xd"/>
    动到你指定的开始位置松开，再<byte value="xd"/>
 <byte value="xd"/>
    移动鼠标到你指定的结束位置按<byte value="xd"/>
 <byte value="xd"/>
    快捷键F3，就获取了你要录制动<byte value="xd"/>
<byte value="xd"/>
    画的宽度和高度，相信你行的<byte value="xd"/>
。<byte value="xd"/>
    接着按开始或者F1就可以录制<byte value="xd"/>
<byte value="xd"/>
    动画了，按F2停止<byte value="xd"/>
</source>
        <translation>  How to use: press and hold Find<byte value="xd"/>
<byte value="xd"/>
  position, move to where the area<byte value="xd"/>
 <byte value="xd"/>
  starts and let go; then move the<byte value="xd"/>
 <byte value="xd"/>
  mouse to where it ends and press<byte value="xd"/>
<byte value="xd"/>
  F3: that gives the width and<byte value="xd"/>
<byte value="xd"/>
  height. Then Start or F1 records<byte value="xd"/>
<byte value="xd"/>
  and F2 stops.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>无法按延时实时录制：每帧延时至少要%1（现在是“%2”）。</source>
        <translation>Cannot record in real time: the delay of each frame must be at least %1 (now “%2”).</translation>
    </message>
    <message>
        <source>无法录制这个窗口：它已经不在了。</source>
        <translation>Cannot record this window: it is gone.</translation>
    </message>
    <message>
        <source>无法录制窗口：选中的窗口已经不在了，请用“寻找位置”重新点选。</source>
        <translation>Cannot record the window: the window picked is gone; pick one again with “Find position”.</translation>
    </message>
    <message>
        <source>无法录制窗口：请先按“寻找位置”，再点选要录制的窗口。</source>
        <translation>Cannot record a window: press “Find position” first, then click the window to record.</translation>
    </message>
    <message>
        <source>录制已停止：录制的窗口已经关闭。此前录下的帧可以保存。</source>
        <translation>The recording has stopped: the window recorded was closed. The frames recorded before can be saved.</translation>
    </message>
    <message>
        <source>复制录象图片</source>
        <translation>Copy Recording</translation>
    </message>
    <message>
        <source>复制失败：%1</source>
        <translation>Copying failed: %1</translation>
    </message>
    <message>
        <source>放弃录制</source>
        <translation>Discard Recording</translation>
    </message>
    <message>
        <source>要放弃这段录制吗？放弃后无法恢复。</source>
        <translation>Discard this recording? It cannot be recovered afterwards.</translation>
    </message>
</context>
<context>
    <name>moyuan::host::HelpWindow</name>
    <message>
        <source>墨鸢项目 · Moyuan</source>
        <translation>Moyuan Project</translation>
    </message>
    <message>
        <source>我明白了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>moyuan::host::MainWindow</name>
    <message>
        <source>左边</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>顶边</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>底边</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>每帧延时时间，默认为60</source>
        <translation>Delay per frame (1/100 s), default 60</translation>
    </message>
    <message>
        <source>墨鸢动画录制</source>
        <translation>Moyuan GIF Recorder</translation>
    </message>
    <message>
        <source>寻找位置</source>
        <translation>Find position</translation>
    </message>
    <message>
        <source>按住鼠标左键移动到指定的位置</source>
        <translation>Hold down the left mouse button and move to the position you want</translation>
    </message>
    <message>
        <source>开始F1</source>
        <translation>Start F1</translation>
    </message>
    <message>
        <source>停止F2</source>
        <translation>Stop F2</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>指定区域录制使用方法</source>
        <translation>How to record a chosen area</translation>
    </message>
    <message>
        <source>精细色彩</source>
        <translation>Fine colors</translation>
    </message>
    <message>
        <source>优化文件大小</source>
        <translation>Optimize file size</translation>
    </message>
    <message>
        <source>按延时实时录制</source>
        <translation>Record in real time</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>3 秒</source>
        <translation>3 seconds</translation>
    </message>
    <message>
        <source>5 秒</source>
        <translation>5 seconds</translation>
    </message>
    <message>
        <source>倒计时</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>每过一帧的延时就截取一帧（而不是固定每0.1秒一帧），回放速度与录制时相同</source>
        <translation>Capture a frame every delay (instead of every 0.1 s), so the file plays at the speed it was recorded</translation>
    </message>
    <message>
        <source>录制窗口</source>
        <translation>Record a window</translation>
    </message>
    <message>
        <source>用“寻找位置”点选一个窗口，录制时录制区域跟着这个窗口移动</source>
        <translation>Pick a window with “Find position”; while recording, the rectangle follows that window</translation>
    </message>
    <message>
        <source>显示鼠标点击</source>
        <translation>Show mouse clicks</translation>
    </message>
    <message>
        <source>显示按键</source>
        <translation>Show keys</translation>
    </message>
    <message>
        <source>在画面左下角显示录制时按下的键。警告：输入的密码也会被录进去</source>
        <translation>Shows the keys typed while recording at the frames' bottom-left corner. Warning: typed passwords are recorded too</translation>
    </message>
    <message>
        <source>按住鼠标键时在指针处画一个圆圈：左键红色，右键蓝色</source>
        <translation>Draw a ring at the pointer while a mouse button is held: red for the left, blue for the right</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>保存前查看</source>
        <translation>Review Before Saving</translation>
    </message>
    <message>
        <source>停止录制后先打开查看/编辑窗口：播放、截取、调整速度和大小，再保存</source>
        <translation>After a recording stops, open the Review/Edit window first: play it, trim it, change its speed and size, then save</translation>
    </message>
</context>
<context>
    <name>moyuan::host::PortalScreenCast</name>
    <message>
        <source>屏幕录制门户拒绝了 %1（%2: %3）</source>
        <translation>The screen-cast portal refused %1 (%2: %3)</translation>
    </message>
    <message>
        <source>屏幕录制门户没有回答 %1</source>
        <translation>The screen-cast portal did not answer %1</translation>
    </message>
    <message>
        <source>屏幕录制被取消了（%1）</source>
        <translation>Screen recording was cancelled (%1)</translation>
    </message>
    <message>
        <source>连接不上会话总线（D-Bus）：%1</source>
        <translation>Cannot connect to the session bus (D-Bus): %1</translation>
    </message>
    <message>
        <source>屏幕录制门户没有给出会话</source>
        <translation>The screen-cast portal gave no session</translation>
    </message>
    <message>
        <source>屏幕录制门户没有给出屏幕流</source>
        <translation>The screen-cast portal gave no screen stream</translation>
    </message>
    <message>
        <source>屏幕录制门户没有给出 PipeWire 连接（%1）</source>
        <translation>The screen-cast portal gave no PipeWire connection (%1)</translation>
    </message>
    <message>
        <source>PipeWire 连接无法使用</source>
        <translation>The PipeWire connection cannot be used</translation>
    </message>
    <message>
        <source>PipeWire 屏幕流没有开始（%1）</source>
        <translation>The PipeWire screen stream did not start (%1)</translation>
    </message>
    <message>
        <source>会话总线上没有桌面门户，无法使用屏幕录制门户 org.freedesktop.portal.ScreenCast。请确认 xdg-desktop-portal 和桌面的门户后端已安装并在运行（%1）</source>
        <translation>There is no desktop portal on the session bus, so the screen-cast portal org.freedesktop.portal.ScreenCast cannot be used. Check that xdg-desktop-portal and the desktop&apos;s portal backend are installed and running (%1)</translation>
    </message>
    <message>
        <source>桌面门户没有提供屏幕录制接口 org.freedesktop.portal.ScreenCast。请安装支持屏幕录制的桌面门户后端，并重新启动 xdg-desktop-portal（%1）</source>
        <translation>The desktop portal offers no screen-cast interface org.freedesktop.portal.ScreenCast. Install a portal backend of the desktop that supports screen casting, then restart xdg-desktop-portal (%1)</translation>
    </message>
    <message>
        <source>桌面的屏幕共享失败了（%1 的回答是 %2）。请检查 xdg-desktop-portal 和桌面的门户后端是否已安装并在运行</source>
        <translation>The desktop&apos;s screen sharing failed (%1 answered %2). Check that xdg-desktop-portal and the desktop&apos;s portal backend are installed and running</translation>
    </message>
    <message>
        <source>屏幕流在 %1 秒内没有送来画面（桌面只给了空的缓冲区，或者一个也没有给），什么也没有录制</source>
        <translation>The screen stream brought no picture within %1 seconds (the desktop sent only empty buffers, or none at all); nothing was recorded</translation>
    </message>
</context>
<context>
    <name>moyuan::host::PortalShortcuts</name>
    <message>
        <source>开始录制 (F1)</source>
        <translation>Start recording (F1)</translation>
    </message>
    <message>
        <source>停止录制并保存 (F2)</source>
        <translation>Stop recording and save (F2)</translation>
    </message>
    <message>
        <source>固定第二个角 (F3)</source>
        <translation>Fix the second corner (F3)</translation>
    </message>
    <message>
        <source>暂停/继续录制 (F9)</source>
        <translation>Pause or resume recording (F9)</translation>
    </message>
</context>
<context>
    <name>moyuan::host::QtPlatform</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存(&amp;N)</source>
        <translation>Do&amp;n&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在保存录象图片……</source>
        <translation>Saving the recording…</translation>
    </message>
    <message>
        <source>保存录象图片</source>
        <translation>Save Recording</translation>
    </message>
    <message>
        <source>Wayland 下无法得知窗口的位置</source>
        <translation>Wayland does not tell where windows are</translation>
    </message>
    <message>
        <source>Wayland 下无法得知鼠标按键</source>
        <translation>Wayland does not tell the mouse buttons</translation>
    </message>
    <message>
        <source>Wayland 下无法得知按下的键</source>
        <translation>Wayland does not tell the keys pressed</translation>
    </message>
    <message>
        <source>无法点选窗口：鼠标或键盘正被别的程序占用。</source>
        <translation>Cannot pick a window: another program holds the mouse or the keyboard.</translation>
    </message>
</context>
<context>
    <name>moyuan::host::RecordingTray</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>墨鸢动画录制：正在录制，单击停止</source>
        <translation>Moyuan GIF Recorder: recording, click to stop</translation>
    </message>
    <message>
        <source>暂停/继续</source>
        <translation>Pause/Resume</translation>
    </message>
    <message>
        <source>墨鸢动画录制：已暂停，单击停止</source>
        <translation>Moyuan GIF Recorder: paused, click to stop</translation>
    </message>
    <message>
        <source>墨鸢动画录制：%1 秒后开始录制，单击取消</source>
        <translation>Moyuan GIF Recorder: recording starts in %1 s, click to cancel</translation>
    </message>
</context>
<context>
    <name>moyuan::host::ReviewWindow</name>
    <message>
        <source>查看/编辑</source>
        <translation>Review/Edit</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>起点(&amp;B)：</source>
        <translation>&amp;Begin:</translation>
    </message>
    <message>
        <source>终点(&amp;E)：</source>
        <translation>&amp;End:</translation>
    </message>
    <message>
        <source>设为起点(&amp;I)</source>
        <translation>Set &amp;In Here</translation>
    </message>
    <message>
        <source>从当前帧开始保存</source>
        <translation>Save from the frame shown on</translation>
    </message>
    <message>
        <source>设为终点(&amp;O)</source>
        <translation>Set &amp;Out Here</translation>
    </message>
    <message>
        <source>保存到当前帧为止</source>
        <translation>Save up to the frame shown</translation>
    </message>
    <message>
        <source>速度(&amp;V)：</source>
        <translation>Speed (&amp;V):</translation>
    </message>
    <message>
        <source>缩放(&amp;Z)：</source>
        <translation>Si&amp;ze:</translation>
    </message>
    <message>
        <source>按这些设置保存的文件的大小</source>
        <translation>The size of the file these settings save</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>把按这些设置保存的文件放到剪贴板上</source>
        <translation>Put the file these settings save on the clipboard</translation>
    </message>
    <message>
        <source>第 %1/%2 帧&#x3000;%3 秒&#x3000;%4×%5 像素</source>
        <translation>Frame %1/%2   %3 s   %4×%5 pixels</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>文件大小：…</source>
        <translation>File size: …</translation>
    </message>
    <message>
        <source>文件大小：无法计算（%1）</source>
        <translation>File size: cannot be worked out (%1)</translation>
    </message>
    <message>
        <source>文件大小：%1 字节</source>
        <translation>File size: %1 bytes</translation>
    </message>
    <message>
        <source>放弃(&amp;D)</source>
        <translation>&amp;Discard</translation>
    </message>
</context>
<context>
    <name>moyuan::host::SaveDialog</name>
    <message>
        <source>路径不存在。
%1
请检查路径是否正确。</source>
        <translation>The folder does not exist.
%1
Please check the path.</translation>
    </message>
</context>
<context>
    <name>moyuan::host::StopFallback</name>
    <message>
        <source>快捷键F2已被其他程序占用，录制时不能用F2停止；那个程序放开F2后，墨鸢会自动取用它。</source>
        <translation>Another program holds the F2 key, so F2 cannot stop a recording; Moyuan takes F2 as soon as that program lets it go.</translation>
    </message>
    <message>
        <source>这个桌面没有为墨鸢登记全局快捷键的服务，录制时不能用F2停止。</source>
        <translation>This desktop has no service that registers global shortcuts for Moyuan, so F2 cannot stop a recording.</translation>
    </message>
    <message>
        <source>录制时托盘里有墨鸢的红点图标：单击它，或在它的菜单里选“停止”。</source>
        <translation>While recording, Moyuan shows a red dot in the tray: click it, or choose “Stop” in its menu.</translation>
    </message>
    <message>
        <source>也可以运行 moyuan --stop 停止录制（可在桌面设置里把它绑定到一个快捷键）。</source>
        <translation>You can also run moyuan --stop to stop a recording (bind it to a key in the desktop&apos;s settings).</translation>
    </message>
    <message>
        <source>这里既没有托盘，也没有会话总线：录制开始后无法停止。请先让其他程序放开F2，再启动墨鸢。</source>
        <translation>There is neither a tray nor a session bus here: a recording could not be stopped once started. Make the other program let go of F2, then start Moyuan again.</translation>
    </message>
    <message>
        <source>F2不可用 - 墨鸢动画录制</source>
        <translation>F2 Unavailable - Moyuan GIF Recorder</translation>
    </message>
</context>
</TS>
