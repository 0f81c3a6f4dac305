#include "cli/commands.h"

namespace moyuan::cli {

namespace {

constexpr const char* kToolHelp =
    R"(Usage: moyuan-gif COMMAND [ARGUMENTS]
Composes GIF89a animations from pictures, inspects and edits GIF files.

Commands:
  make      compose an animation from BMP, JPEG, PNG and GIF pictures
  info      show the settings of a GIF file and of each frame
  extract   write one frame as a BMP file, or the whole (edited) GIF
  edit      change sizes, loop count, frame timing and palette colours in place
  optimize  rewrite a GIF smaller, showing the same picture at every moment

  moyuan-gif COMMAND --help   help on one command
  moyuan-gif --version        version of the tool

Exit status: 0 success, 1 failure (message on standard error; no output file
is created or changed), 2 mistake in the command line.
)";

constexpr const char* kMakeHelp =
    R"(Usage: moyuan-gif make [animation options] [frame options] PICTURE
                       [[frame options] PICTURE ...] -o OUT.gif

Composes a GIF89a animation, one frame per PICTURE (BMP, JPEG, PNG, GIF; for
an animated GIF its first image). PICTURE "-" reads the picture from standard
input (at most once). OUT is written only after every picture was taken in.
A single picture gives a still image without timing, looping or frame comment.

Animation options (anywhere on the line):
  --width N, --height N   logical screen size, 0 to 65535 (0 = size of the
                          first picture; default 0)
  --no-loop               play once: no looping extension
  --loop-count N          loops, 0 to 65535 (0 = forever; default 0)
  --comment TEXT          animation comment, at most 255 bytes
  --interlace             store every frame interlaced
  --optimize              store only what changes from frame to frame (as
                          'optimize' does; not with --interlace)

Frame options apply to every PICTURE after them until changed:
  --delay N               time on screen in 1/100 s, 0 to 65535 (default 60)
  --left N, --top N       position on the logical screen, 0 to 65535
  --disposal N            0 not defined, 1 leave, 2 restore background,
                          3 restore foreground (4 to 7 reserved)
  --transparent, --opaque palette index 0 is transparent, or not (default)
  --frame-comment TEXT    comment of the frame, at most 255 bytes ("" = none)
  --colors MODE           how a picture is reduced to 256 colours:
                          popularity  its own most frequent colours at 4 bits
                                      per component (default)
                          cube        fixed 216-colour cube, ordered dithering
                          fine        exact where 256 colours suffice, else a
                                      full-precision palette with ordered
                                      dithering; kept from frame to frame
                                      while it serves
  --dither, --no-dither   the same as --colors cube, --colors popularity

  -o, --output OUT.gif    the file to write (required)
  --                      every later argument is a PICTURE

Values may also be given as --option=VALUE.
Exit status: 0 success; 1 a picture was refused or OUT could not be written
(the message names the picture; OUT is left as it was); 2 usage error.
)";

constexpr const char* kInfoHelp =
    R"(Usage: moyuan-gif info [--json] FILE.gif

Shows the logical screen size, global colour table size, background colour
index, loop count, comment and frame count of FILE ("-" = standard input),
then one line per frame: size, position, delay, disposal, transparency and
transparent index, local colour table size and comment.

--json prints one JSON object:
  {"animation": {Width, Depth, LOOP, LoopCount, BgColorIndex, exposition,
                 FrameCount, ColorNum, Interlace},
   "frames": [{DelayTime, Left, Top, DisposalMethod, Transparency,
               TransparencyIndex, Width, Depth, exposition, ColorNum, Dither,
               error}, ...],
   "error": null or "message"}
16-bit fields are the unsigned values stored in the file. "animation" is
null when the file could not be loaded at all. Comments are JSON strings:
valid UTF-8 is kept as it is, and every byte 0xNN that is not valid UTF-8 is
written as the escape \udcNN (a lone surrogate, U+DC80 to U+DCFF), which no
UTF-8 text can contain, so the bytes can be recovered exactly (in Python:
text.encode("utf-8", "surrogateescape")). In the plain summary such bytes
appear as \xNN.

Exit status: 0 success; 1 the file could not be read or is damaged, or a
frame is damaged (what could be read is still shown); 2 usage error.
)";

constexpr const char* kExtractHelp =
    R"(Usage: moyuan-gif extract FILE.gif N -o OUT
       moyuan-gif extract FILE.gif N --composed -o OUT.bmp
       moyuan-gif extract FILE.gif all -o DIR

N from 1 to the frame count writes that frame as a BMP file (1, 4 or 8 bits
per pixel, the frame's own size and colour table); N = 0 writes the GIF's
bytes. "all" writes every frame as DIR/frame-0001.bmp, frame-0002.bmp, ...,
creating DIR when it is missing; the frames appear only when every one of
them could be extracted. FILE "-" reads standard input.

--composed writes frame N (from 1) as a viewer shows it: the logical screen
after frames 1 to N with their positions, transparency and disposal, as a
24-bit BMP, or a 32-bit BMP with alpha when part of the screen is still
transparent (the screen starts transparent; disposal 2 clears to
transparent). Frames reaching past the screen are cut at its edges. Image
data that ends early draws what it holds.

Exit status: 0 success; 1 failure (nothing written); 2 usage error.
)";

constexpr const char* kEditHelp =
    R"(Usage: moyuan-gif edit FILE.gif -o OUT.gif [--width N] [--height N]
           [--background I] [--loop-count N]
           [--frame N [--delay D] [--disposal M] [--transparent | --opaque]
                      [--left X] [--top Y]]...
           [--color F:I=RRGGBB]...

Changes fields of FILE in place and writes the result to OUT; every other
byte stays as it is, and no block is added or removed.
  --width N, --height N   logical screen size, 0 to 65535
  --background I          background colour index, 0 to 255
  --loop-count N          0 to 65535 (0 = forever); needs a looping extension
  --frame N               the following options change frame N (from 1):
    --delay D             1/100 s, 0 to 65535      (these three need the
    --disposal M          0 to 7                    frame's graphic control
    --transparent, --opaque                         extension)
    --left X, --top Y     position, 0 to 65535
  --color F:I=RRGGBB      colour I (0 to 255) of the global colour table
                          (F = 0) or of frame F's local table, as hexadecimal
                          red, green, blue (a leading # is allowed)

A change the file cannot hold is refused before anything is written: a loop
count without a looping extension, timing or transparency of a frame without
a graphic control extension, a colour of a table that does not exist or
beyond its size. FILE "-" reads standard input.

Exit status: 0 success; 1 failure or refused change (OUT untouched); 2 usage
error.
)";

constexpr const char* kOptimizeHelp =
    R"(Usage: moyuan-gif optimize FILE.gif -o OUT.gif

Rewrites any GIF so that it shows exactly the same picture at every moment
while storing less: each frame keeps only the rectangle that changed since
the picture before it, unchanged pixels inside it become transparent where
that compresses better, identical consecutive frames become one frame with
their delays added, and one global colour table serves every frame it can.
No colour is changed or reduced. The loop count and the comments are kept;
other application and plain-text extensions are left out. FILE "-" reads
standard input.

A frame that cannot be decoded completely (a damaged or cut-off file) stops
the command: nothing is written.

  -o, --output OUT.gif    the file to write (required)

Exit status: 0 success; 1 failure (OUT is left as it was); 2 usage error.
)";

}  // namespace

bool IsHelp(const std::string& arg) { return arg == "-h" || arg == "--help"; }

const char* HelpText(std::string_view command) {
  if (command.empty()) return kToolHelp;
  if (command == "make") return kMakeHelp;
  if (command == "info") return kInfoHelp;
  if (command == "extract") return kExtractHelp;
  if (command == "edit") return kEditHelp;
  if (command == "optimize") return kOptimizeHelp;
  return nullptr;
}

}  // namespace moyuan::cli
