/*
 * Keeps an animation's frames in a spool file on disk. The file has a header with the screen size,
 * loop settings, creation time and comment, followed by entries that each carry a tag, a body
 * length, the body and a CRC-32 over all three. Create makes a new file exclusively, locks it and
 * writes the header. Open locks an existing file, checks its header and scans its entries,
 * stopping at the first that is short, malformed or fails its CRC, and marks the spool read-only.
 * Plain entries hold a frame's record, colour table and image data, while optimised image entries
 * hold an image with the global colours it adds, and Open accepts only one kind per file.
 */
#include "gif/maker/frame_spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "gif/picture/crc32.h"
#include "moyuan/gif_composer.h"
#include "gif/util/error_text.h"
#include "gif/util/file_io.h"
#include "gif/format/le_bytes.h"

namespace moyuan::detail {
namespace {

using picture::detail::Crc32;

constexpr char kMagic[8] = {'M', 'Y', 'S', 'P', 'O', 'O', 'L', '\n'};
constexpr char kEntryTag[4] = {'M', 'Y', 'F', 'R'};
constexpr std::uint16_t kVersion = 1;
// Magic, version, length, width, height, LOOP, Interlace, LoopCount,
// creation time, comment length; then the comment and the CRC.
constexpr std::size_t kHeaderFixed = 8 + 2 + 2 + 2 + 2 + 1 + 1 + 2 + 8 + 1;
// Kind, flags, delay, left, top, disposal, transparency, transparent index,
// width, height, table size, comment length.
constexpr std::size_t kBodyFixed = 17;
constexpr std::uint8_t kEntryKind = 1;
constexpr std::uint8_t kFlagLocalTable = 0x01;
constexpr std::uint8_t kFlagInterlaced = 0x02;
// An optimised image: kind, flags, width, height, frames shown, global
// entries used, global entries added.
constexpr std::uint8_t kImageKind = 2;
// Offsets: kind 0, flags 1, width 2, height 4, frames shown 6 (32 bits), global entries used 10,
// global entries added 12.
constexpr std::size_t kImageBodyFixed = 14;


std::string ErrnoText() { return fileio::DescribeError(errno); }

// Loops over partial writes and retries on EINTR; a write of zero bytes is reported as ENOSPC so
// the loop cannot spin.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t at, std::string& error) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText();
      return false;
    }
    if (n == 0) {
      error = fileio::DescribeError(ENOSPC);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes at `at`; false at the end of the file too
// (`error` then stays empty).
bool ReadAllAt(int fd, std::uint8_t* data, std::size_t size, std::uint64_t at, std::string& error) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText();
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

Bytes EncodeHeader(const SpoolHeader& header) {
  const std::size_t comment = std::min<std::size_t>(header.exposition.size(), 255);
  Bytes out(kMagic, kMagic + 8);
  AppendLe16(out, kVersion);
  // The length field covers the fixed part, the comment and the CRC: a 10-byte comment gives 29 +
  // 10 + 4 = 43.
  AppendLe16(out, static_cast<std::uint16_t>(kHeaderFixed + comment + 4));
  AppendLe16(out, header.width);
  AppendLe16(out, header.depth);
  out.push_back(header.loop ? 1 : 0);
  out.push_back(header.interlace ? 1 : 0);
  AppendLe16(out, header.loop_count);
  AppendLe64(out, static_cast<std::uint64_t>(header.created));
  out.push_back(static_cast<std::uint8_t>(comment));
  out.insert(out.end(), header.exposition.begin(), header.exposition.begin() + static_cast<std::ptrdiff_t>(comment));
  // The CRC covers every header byte before it and is stored little-endian.
  AppendLe32(out, Crc32(out.data(), out.size()));
  return out;
}

// Reads and checks the header; its length in `length`.
bool DecodeHeader(int fd, SpoolHeader& header, std::uint64_t& length, std::string& error) {
  std::uint8_t fixed[kHeaderFixed];
  // The fixed part is read first to learn the comment length, and then the whole header is read
  // again so its CRC can be checked.
  if (!ReadAllAt(fd, fixed, sizeof fixed, 0, error)) return false;
  // A wrong magic or version returns false with `error` empty, which Open reports as kNotASpool.
  if (std::memcmp(fixed, kMagic, 8) != 0 || ReadLe16(fixed + 8) != kVersion) return false;
  const std::size_t total = ReadLe16(fixed + 10);
  const std::size_t comment = fixed[kHeaderFixed - 1];
  // The length must agree with the comment byte, which also keeps `total` within the 288-byte
  // buffer below.
  if (total != kHeaderFixed + comment + 4) return false;
  std::uint8_t all[kHeaderFixed + 255 + 4];
  if (!ReadAllAt(fd, all, total, 0, error)) return false;
  if (Crc32(all, total - 4) != ReadLe32(all + total - 4)) return false;
  header.width = ReadLe16(all + 12);
  header.depth = ReadLe16(all + 14);
  header.loop = all[16] != 0;
  header.interlace = all[17] != 0;
  header.loop_count = ReadLe16(all + 18);
  header.created = static_cast<std::int64_t>(ReadLe64(all + 20));
  header.exposition.assign(reinterpret_cast<const char*>(all + kHeaderFixed), comment);
  length = total;
  return true;
}

// Table size field of GIF: 2^(n+1) entries.
std::uint8_t TableSizeField(std::uint8_t bits) { return static_cast<std::uint8_t>(bits - 1); }

}  // namespace

FrameSpool::~FrameSpool() {
  if (fd_ < 0) return;
  // The name goes first, while the lock still keeps others away.
  if (owned_ && !removed_) ::unlink(path_.c_str());
  ::close(fd_);
}

std::unique_ptr<FrameSpool> FrameSpool::Create(const std::string& path, const SpoolHeader& header,
                                               std::string& error, bool* exists) {
  std::unique_ptr<FrameSpool> spool(new FrameSpool());
  spool->path_ = path;
  // O_EXCL means an existing file is never taken over; `exists` tells the caller when that was the
  // reason.
  spool->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (spool->fd_ < 0) {
    if (exists != nullptr) *exists = errno == EEXIST;
    error = ErrnoText();
    return nullptr;
  }
  spool->owned_ = true;  // from here on the destructor removes it
  // fchmod sets exactly 0600 whatever the umask removed, and the lock is taken without waiting; on
  // failure the destructor removes the new file.
  if (::fchmod(spool->fd_, 0600) != 0 || ::flock(spool->fd_, LOCK_EX | LOCK_NB) != 0) {
    error = ErrnoText();
    return nullptr;
  }
  const Bytes bytes = EncodeHeader(header);
  if (!WriteAllAt(spool->fd_, bytes.data(), bytes.size(), 0, error)) return nullptr;
  // Entries are written from the end of the header on.
  spool->end_ = bytes.size();
  return spool;
}

std::unique_ptr<FrameSpool> FrameSpool::Open(const std::string& path, SpoolScan& scan,
                                             std::vector<FrameRecord>& records, std::vector<StoredFrame>& frames,
                                             bool& in_use, std::string& error) {
  in_use = false;
  scan = SpoolScan{};
  std::unique_ptr<FrameSpool> spool(new FrameSpool());
  spool->path_ = path;
  // Only the user's own regular file: never through a link, never waiting
  // on a FIFO someone planted under a spool's name.
  struct stat st {};
  spool->fd_ = fileio::OpenOwnRegularFile(path, error, &st);
  if (spool->fd_ < 0) return nullptr;
  spool->read_only_ = true;
  // EWOULDBLOCK means another holder has the lock, reported as kSpoolInUse.
  if (::flock(spool->fd_, LOCK_EX | LOCK_NB) != 0) {
    in_use = errno == EWOULDBLOCK;
    error = in_use ? std::string(kSpoolInUse) : ErrnoText();
    return nullptr;
  }
  scan.file_bytes = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  error.clear();
  if (!DecodeHeader(spool->fd_, scan.header, at, error)) {
    if (error.empty()) SetError(error, kNotASpool);
    return nullptr;
  }

  Bytes entry;
  const bool interlace = scan.header.interlace;
  for (;;) {
    const std::uint64_t left = scan.file_bytes - at;
    if (left == 0) break;
    scan.damaged = true;  // until this entry proves whole
    std::uint8_t head[8];
    // The smallest entry is 8 bytes of tag and length, the 17-byte fixed body and the 4-byte CRC,
    // so fewer bytes left is a cut-off tail.
    if (left < sizeof head + kBodyFixed + 4) break;
    if (!ReadAllAt(spool->fd_, head, sizeof head, at, error)) break;
    const std::uint64_t body = ReadLe32(head + 4);
    // body + 12 counts the tag, the length, the body and the CRC, and all of them must fit in what
    // is left of the file.
    if (std::memcmp(head, kEntryTag, 4) != 0 || body < kBodyFixed || body + 12 > left) break;
    try {
      // Running out of memory ends the scan as if the entry were damaged.
      entry.resize(static_cast<std::size_t>(body) + 12);
    } catch (const std::bad_alloc&) {
      break;
    }
    if (!ReadAllAt(spool->fd_, entry.data(), entry.size(), at, error)) break;
    if (Crc32(entry.data(), entry.size() - 4) != ReadLe32(entry.data() + entry.size() - 4)) break;
    const std::uint8_t* b = entry.data() + 8;
    // Once an image entry is seen every later entry must be one, and an image entry is taken only
    // when no plain frames came before it.
    if (b[0] == kImageKind || scan.optimized) {
      // Optimised images, and only they, from the first entry on.
      if (b[0] != kImageKind || (!scan.optimized && !frames.empty())) break;
      const std::size_t added = ReadLe16(b + 12);
      const std::size_t used = ReadLe16(b + 10);
      const std::size_t claimed = ReadLe32(b + 6);
      const std::size_t global = scan.global.size() + added;
      // An image's transparent index may be the entry just past the colours.
      if (body < kImageBodyFixed + 3 * added + 1 || global > 256 || used > std::min<std::size_t>(global + 1, 256) ||
          claimed < scan.frames || ReadLe16(b + 2) == 0 || ReadLe16(b + 4) == 0) {
        break;
      }
      const std::size_t shown = std::min(claimed, scan.frames + kMostFramesPerImage);
      const std::uint8_t* blocks = b + kImageBodyFixed + 3 * added;
      // The image data must start with a GIF extension introducer (0x21) or an image separator
      // (0x2C).
      if (blocks[0] != 0x21 && blocks[0] != 0x2C) break;
      const std::size_t before = scan.global.size();
      const std::size_t had = frames.size();
      StoredFrame frame;
      frame.spool_offset = at + 8 + kImageBodyFixed + 3 * added;
      frame.spool_size = static_cast<std::uint32_t>(body - kImageBodyFixed - 3 * added);
      try {
        records.emplace_back();
        frames.push_back(frame);
        for (std::size_t i = 0; i < added; ++i) {
          const std::uint8_t* c = b + kImageBodyFixed + 3 * i;
          // Each colour is stored as three bytes, lowest first, and is packed with kOpaque;
          // AppendImage writes them in the same order.
          scan.global.push_back(kOpaque | c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16);
        }
      } catch (const std::bad_alloc&) {
        // Undoing the partial pushes keeps records, frames and the global table in step with the
        // entries fully read.
        records.resize(had);
        frames.resize(had);
        scan.global.resize(before);
        break;
      }
      scan.optimized = true;
      scan.frames = shown;
      scan.global_used = used;
      scan.screen_width = ReadLe16(b + 2);
      scan.screen_height = ReadLe16(b + 4);
      at += body + 12;
      scan.damaged = false;
      continue;
    }
    const std::uint8_t flags = b[1];
    // The table size field n gives 2^(n+1) entries: field 7 gives 8 bits and 3 * 256 = 768 table
    // bytes.
    const std::uint32_t bits = (b[15] & 0x07) + 1u;
    const std::size_t comment = b[16];
    const std::size_t table = 3 * (std::size_t{1} << bits);
    StoredFrame frame;
    frame.width = ReadLe16(b + 11);
    frame.height = ReadLe16(b + 13);
    frame.bits = static_cast<std::uint8_t>(bits);
    // A plain entry must have a local table, interlacing that matches the header, nonzero sides,
    // and a body holding the comment, the table and at least one byte of image data.
    if (b[0] != kEntryKind || (flags & kFlagLocalTable) == 0 || ((flags & kFlagInterlaced) != 0) != interlace ||
        frame.width == 0 || frame.height == 0 || kBodyFixed + comment + table + 1 > body) {
      break;
    }
    FrameRecord record;
    record.delay_time = ReadLe16(b + 2);
    record.left = ReadLe16(b + 4);
    record.top = ReadLe16(b + 6);
    record.disposal_method = b[8];
    record.transparency = b[9] != 0 ? 1 : 0;
    std::memcpy(record.comment, b + kBodyFixed, comment);
    record.comment[comment] = '\0';
    // spool_offset points at the colour table, and spool_size covers the table and the image data,
    // as Append records them.
    frame.spool_offset = at + 8 + kBodyFixed + comment;
    frame.spool_size = static_cast<std::uint32_t>(body - kBodyFixed - comment);
    try {
      records.push_back(record);
      frames.push_back(frame);
    } catch (const std::bad_alloc&) {
      // If only the record got in, it is dropped so that records and frames stay the same length.
      if (records.size() > frames.size()) records.pop_back();
      break;
    }
    at += body + 12;
    scan.damaged = false;
  }
  // Read errors that ended the scan are not reported; scan.damaged tells whether a tail was left
  // unread.
  error.clear();
  scan.images = frames.size();
  if (!scan.optimized) scan.frames = frames.size();
  // good_bytes is where the last whole entry ends.
  scan.good_bytes = at;
  spool->end_ = at;
  return spool;
}

bool FrameSpool::StillThere(std::string& error) const {
  if (removed_) return true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error = ErrnoText();
    return false;
  }
  // A link count of zero means the file was unlinked by someone else while it was open.
  if (st.st_nlink == 0) {
    SetError(error, kSpoolRemoved);
    return false;
  }
  return true;
}

bool FrameSpool::WriteEntry(const moyuan::Bytes& head, const moyuan::Bytes& payload, std::string& error) {
  // The CRC runs on from the head into the payload, so it covers the entry as written, and the
  // tail holds it little-endian.
  std::uint32_t crc = Crc32(head.data(), head.size());
  crc = Crc32(payload.data(), payload.size(), crc);
  std::uint8_t tail[4];
  for (int i = 0; i < 4; ++i) tail[i] = static_cast<std::uint8_t>(crc >> (8 * i));

  const std::uint64_t start = end_;
  bool ok = WriteAllAt(fd_, head.data(), head.size(), start, error) &&
            WriteAllAt(fd_, payload.data(), payload.size(), start + head.size(), error) &&
            WriteAllAt(fd_, tail, sizeof tail, start + head.size() + payload.size(), error);
  if (!ok) {
    // Whatever part got out goes again, so the file ends with whole frames.
    while (::ftruncate(fd_, static_cast<off_t>(start)) != 0 && errno == EINTR) {
    }
    return false;
  }
  end_ = start + head.size() + payload.size() + sizeof tail;
  return true;
}

bool FrameSpool::Append(const FrameRecord& record, StoredFrame& frame, bool interlace, std::string& error) {
  if (read_only_) {
    SetError(error, kSpoolOpenedToSave);
    return false;
  }
  if (!StillThere(error)) return false;
  const std::size_t entries = std::size_t{1} << frame.bits;
  const std::size_t comment = record.Comment().size();
  const std::size_t body = kBodyFixed + comment + 3 * entries + frame.image.size();
  // The limit keeps the body, and the body plus its 12 bytes of tag, length and CRC, within the
  // 32-bit length field.
  if (body > 0xFFFFFFF0u) {
    error = fileio::DescribeError(EFBIG);
    return false;
  }
  Bytes head;
  head.reserve(8 + kBodyFixed + comment + 3 * entries);
  head.insert(head.end(), kEntryTag, kEntryTag + 4);
  AppendLe32(head, static_cast<std::uint32_t>(body));
  head.push_back(kEntryKind);
  head.push_back(static_cast<std::uint8_t>(kFlagLocalTable | (interlace ? kFlagInterlaced : 0)));
  AppendLe16(head, record.delay_time);
  AppendLe16(head, record.left);
  AppendLe16(head, record.top);
  head.push_back(record.disposal_method);
  head.push_back(record.transparency != 0 ? 1 : 0);
  head.push_back(0);  // transparent colour index: always 0 here
  AppendLe16(head, frame.width);
  AppendLe16(head, frame.height);
  head.push_back(TableSizeField(frame.bits));
  head.push_back(static_cast<std::uint8_t>(comment));
  head.insert(head.end(), record.comment, record.comment + comment);
  // Writes bytes 2, 1 and 0 of each four-byte table entry, in that order.
  for (std::size_t e = 0; e < entries; ++e) {
    head.push_back(frame.color_table[4 * e + 2]);
    head.push_back(frame.color_table[4 * e + 1]);
    head.push_back(frame.color_table[4 * e + 0]);
  }
  const std::uint64_t start = end_;
  if (!WriteEntry(head, frame.image, error)) return false;
  // The offset and size match what Open records for a plain entry; the table and image bytes are
  // freed because the file now holds them.
  frame.spool_offset = start + 8 + kBodyFixed + comment;
  frame.spool_size = static_cast<std::uint32_t>(3 * entries + frame.image.size());
  frame.color_table = moyuan::Bytes();
  frame.image = moyuan::Bytes();
  return true;
}

bool FrameSpool::AppendImage(const OptimizedEntry& entry, StoredFrame& frame, std::string& error) {
  if (read_only_) {
    SetError(error, kSpoolOpenedToSave);
    return false;
  }
  if (!StillThere(error)) return false;
  const std::size_t added = entry.new_global.size();
  const std::size_t body = kImageBodyFixed + 3 * added + frame.image.size();
  // The shown count, the used entries and the added entries must fit the 32- and 16-bit fields
  // that Open reads back.
  if (body > 0xFFFFFFF0u || entry.shown > 0xFFFFFFFFu || entry.global_used > 256 || added > 256) {
    error = fileio::DescribeError(EFBIG);
    return false;
  }
  Bytes head;
  head.reserve(8 + kImageBodyFixed + 3 * added);
  head.insert(head.end(), kEntryTag, kEntryTag + 4);
  AppendLe32(head, static_cast<std::uint32_t>(body));
  head.push_back(kImageKind);
  head.push_back(0);
  AppendLe16(head, entry.width);
  AppendLe16(head, entry.height);
  AppendLe32(head, static_cast<std::uint32_t>(entry.shown));
  AppendLe16(head, static_cast<std::uint16_t>(entry.global_used));
  AppendLe16(head, static_cast<std::uint16_t>(added));
  for (const std::uint32_t c : entry.new_global) {
    head.push_back(static_cast<std::uint8_t>(c));
    head.push_back(static_cast<std::uint8_t>(c >> 8));
    head.push_back(static_cast<std::uint8_t>(c >> 16));
  }
  const std::uint64_t start = end_;
  if (!WriteEntry(head, frame.image, error)) return false;
  // An image entry's offset points past the added colours, straight at the image data.
  frame.spool_offset = start + head.size();
  frame.spool_size = static_cast<std::uint32_t>(frame.image.size());
  frame.image = moyuan::Bytes();
  return true;
}

bool FrameSpool::Read(const StoredFrame& frame, std::size_t size, moyuan::Bytes& out, std::string& error) const {
  // At most spool_size bytes are read from the stored offset, even when `size` asks for more.
  out.resize(std::min<std::size_t>(size, frame.spool_size));
  error.clear();
  if (!ReadAllAt(fd_, out.data(), out.size(), frame.spool_offset, error)) {
    if (error.empty()) SetError(error, kNotASpool);  // cut short under us
    return false;
  }
  return true;
}

bool FrameSpool::Sync(std::string& error) {
  if (::fdatasync(fd_) != 0) {
    error = ErrnoText();
    return false;
  }
  return true;
}

bool FrameSpool::RemoveFile(std::string& error) {
  if (removed_) return true;
  // A name already gone counts as removed; removed_ then stops the destructor from unlinking and
  // makes StillThere pass.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    error = ErrnoText();
    return false;
  }
  removed_ = true;
  return true;
}

}  // namespace moyuan::detail
