// Where recordings wait on disk while they run, and finding the ones a
// process that died left behind. Each recording has its own spool file,
// "recording-<random>.spool" in the spool folder, locked while its recorder
// lives, so a running recording is never taken for a leftover.
//
// The folder holds pictures of the screen: it is the user's own and
// private (0700), never a link to somewhere else. Looking for leftovers
// changes nothing; only RemoveLeftover removes a file, and only the user's
// own regular file by its own name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::app {

inline constexpr const char* kRecordingPrefix = "recording-";

// $XDG_CACHE_HOME/moyuan when XDG_CACHE_HOME is an absolute path, else
// $HOME/.cache/moyuan; empty when neither is known.
std::string DefaultSpoolFolder();

// Makes `path` and any missing parents (new folders readable by their owner
// only) and makes sure recordings can wait there: the folder must be a real
// folder (not a symbolic link) that this user owns, and is made private to
// its owner (0700) when it was not. False with the reason in `error` (a
// link, not a folder, another user's folder, one that others may write in
// and that cannot be made private); a folder that is not the user's own is
// left as it was.
bool MakeFolder(const std::string& path, std::string& error);

struct Leftover {
  std::string path;
  SpoolInfo info;
};

// What a look into the spool folder found; nothing there is changed.
struct LeftoverSearch {
  // Spools no live recorder holds with at least one complete frame, newest
  // first.
  std::vector<Leftover> recordings;
  // Spools no live recorder holds without a single complete frame: nothing
  // to give back (moyuan --recover --clean removes them).
  std::vector<Leftover> empty;
  // One line for each file named like a spool that was passed over: its
  // path and why (a link, a FIFO, another user's file, not a spool).
  std::vector<std::string> notes;
};

// Looks at the files named like spools in `folder`. Each is opened only
// when it is the user's own regular file, never through a link and never
// waiting on a FIFO or a device.
LeftoverSearch FindLeftovers(const std::string& folder);

// Removes the leftover spool at `path`: only the user's own regular file,
// by its own name (a link is neither followed nor removed), and not while
// a live recorder holds it. False with the reason in `error`.
bool RemoveLeftover(const std::string& path, std::string& error);

// "2026-12-12 18:30:05, 42 帧, 3.1 MB" (local time; KB below a megabyte).
std::string DescribeLeftover(const Leftover& leftover);

}  // namespace moyuan::app
