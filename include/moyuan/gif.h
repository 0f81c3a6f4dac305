// Moyuan GIF library: everything in one include.
//
//   GifMaker    composes a GIF89a animation from BMP, JPEG, PNG and GIF
//               pictures (<moyuan/gif_maker.h>);
//   GifReader   loads a GIF, reports and edits its settings and palettes in
//               place, extracts frames and saves (<moyuan/gif_reader.h>);
//   GifComposer gives the frames of a loaded file as a viewer shows them
//               (<moyuan/gif_composer.h>);
//   OptimizeGif rewrites a loaded file losslessly smaller
//               (<moyuan/gif_optimize.h>);
//   EditGif     cuts, retimes and ResizeGif resizes a loaded file into a new
//               one (<moyuan/gif_edit.h>);
//   AnimationInfo, FrameInfo and DisposalMethod describe animations and
//               frames for both sides (<moyuan/gif_types.h>).
//
// Texts are byte strings (UTF-8 on Linux) and pass through unchanged. Every
// command reports failure in its result and keeps the reason: ErrorCode()
// gives its kind (Error, <moyuan/gif_error.h>), GetError() its text;
// nothing here throws past a command.
#pragma once

#include <moyuan/gif_composer.h>
#include <moyuan/gif_edit.h>
#include <moyuan/gif_error.h>
#include <moyuan/gif_maker.h>
#include <moyuan/gif_optimize.h>
#include <moyuan/gif_reader.h>
#include <moyuan/gif_types.h>
#include <moyuan/version.h>
