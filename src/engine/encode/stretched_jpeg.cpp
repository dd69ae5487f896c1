#include "engine/encode/stretched_jpeg.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pictorix {
namespace {

// libjpeg numbers restart markers RST0..RST7 and starts again; a stretch of a multiple of 8
// intervals ends where the next one's numbering, from RST0, carries on.
constexpr uint32_t kMarkerCycle = 8;
constexpr uint8_t kRst7 = 0xD7;

struct Geometry {
  uint32_t mcuRows = 8;      // pixel rows of a row of blocks
  uint32_t mcusPerRow = 1;   // the restart interval
  uint32_t stretchRows = 8;  // pixel rows of a stretch
};

// One stretch on its way through: its rows in, its JPEG out.
struct Stretch {
  uint32_t index = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> pixels;
  unsigned char* jpeg = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long size = 0;
  bool failed = false;
  std::string message;

  void Release() {
    std::free(jpeg);
    jpeg = nullptr;
    size = 0;
  }
};

// No object with a destructor lives in this frame: libjpeg leaves it by a long jump.
bool Compress(jpeg_compress_struct* info, JpegErrors* errors, const StretchedPage* page,
              const Geometry* geometry, Stretch* stretch) {
  UseJpegErrors(info, errors);
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_compress(info);
  jpeg_mem_dest(info, &stretch->jpeg, &stretch->size);
  info->image_height = stretch->rows;
  page->configure(info);
  info->restart_in_rows = 0;
  info->restart_interval = geometry->mcusPerRow;
  jpeg_start_compress(info, TRUE);
  if (stretch->index == 0 && page->markers) page->markers(info);
  const size_t rowBytes = size_t{page->width} * static_cast<size_t>(page->components);
  while (info->next_scanline < info->image_height) {
    JSAMPROW row = stretch->pixels.data() + info->next_scanline * rowBytes;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

void EncodeStretch(const StretchedPage& page, const Geometry& geometry, Stretch& stretch) {
  JpegErrors errors;
  jpeg_compress_struct info{};
  stretch.failed = !Compress(&info, &errors, &page, &geometry, &stretch);
  jpeg_destroy_compress(&info);
  if (stretch.failed) {
    stretch.message = errors.message;
    stretch.Release();
  }
}

// The page's rows of blocks, as libjpeg lays them out for the compressor `configure` sets up.
std::optional<Geometry> GeometryOf(const StretchedPage& page) {
  JpegErrors errors;
  jpeg_compress_struct info{};
  unsigned char* unused = nullptr;
  unsigned long unusedSize = 0;
  int maxH = 1;
  int maxV = 1;
  const auto probe = [&](jpeg_compress_struct* c, JpegErrors* e) {
    UseJpegErrors(c, e);
    if (setjmp(e->jump) != 0) return false;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, &unused, &unusedSize);
    c->image_height = page.height;
    page.configure(c);
    // One component is coded block by block, whatever its sampling.
    if (c->num_components > 1) {
      for (int i = 0; i < c->num_components; ++i) {
        maxH = std::max(maxH, c->comp_info[i].h_samp_factor);
        maxV = std::max(maxV, c->comp_info[i].v_samp_factor);
      }
    }
    return true;
  };
  const bool probed = probe(&info, &errors);
  jpeg_destroy_compress(&info);
  std::free(unused);
  if (!probed) return std::nullopt;
  Geometry g;
  g.mcuRows = 8 * static_cast<uint32_t>(maxV);
  const uint32_t mcuWidth = 8 * static_cast<uint32_t>(maxH);
  g.mcusPerRow = (page.width + mcuWidth - 1) / mcuWidth;
  const uint64_t rowBytes = uint64_t{page.width} * static_cast<uint64_t>(page.components);
  const uint64_t cycleBytes = rowBytes * g.mcuRows * kMarkerCycle;
  const uint64_t cycles = std::max<uint64_t>(1, (page.stretchBytes + cycleBytes / 2) / cycleBytes);
  g.stretchRows = static_cast<uint32_t>(
      std::min<uint64_t>(cycles * g.mcuRows * kMarkerCycle, uint64_t{page.height}));
  return g;
}

// Where the entropy-coded data of a complete JPEG begin: behind its start-of-scan header.
// Patches the frame's height to `height` on the way, when given.
std::optional<size_t> ScanStart(unsigned char* jpeg, size_t size, std::optional<uint32_t> height) {
  size_t at = 2;  // behind SOI
  while (at + 4 <= size && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    // The frame header: baseline, or extended sequential.
    if ((marker == 0xC0 || marker == 0xC1) && height && at + 7 <= size) {
      jpeg[at + 5] = static_cast<uint8_t>(*height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(*height);
    }
    if (marker == 0xDA)
      return at + 2 + length <= size ? std::optional(at + 2 + length) : std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

// Appends a finished stretch to the file: the first with its markers, each later one behind
// the restart marker that closes the stretch before it. False when the sink failed.
bool Join(const StretchedPage& page, Stretch& stretch, const ByteSink& sink, bool& malformed) {
  const std::optional<size_t> start = ScanStart(
      stretch.jpeg, stretch.size, stretch.index == 0 ? std::optional(page.height) : std::nullopt);
  // Behind the data: EOI.
  if (!start || stretch.size < *start + 2) {
    malformed = true;
    return true;
  }
  const size_t end = stretch.size - 2;
  if (stretch.index == 0) return sink(stretch.jpeg, end);
  const uint8_t restart[2] = {0xFF, kRst7};
  return sink(restart, 2) && sink(stretch.jpeg + *start, end - *start);
}

// The stretches in flight, in order, and the threads that encode them.
class StretchQueue {
 public:
  StretchQueue(const StretchedPage& page, const Geometry& geometry, int threads)
      : page_(page), geometry_(geometry) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }

  ~StretchQueue() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    waiting_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Encode(Stretch* stretch) {
    {
      std::lock_guard lock(mutex_);
      todo_.push_back(stretch);
    }
    waiting_.notify_all();
  }

  void WaitFor(const Stretch* stretch) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_ > stretch->index; });
  }

 private:
  void Work() {
    for (;;) {
      Stretch* stretch = nullptr;
      {
        std::unique_lock lock(mutex_);
        waiting_.wait(lock, [&] { return closing_ || !todo_.empty(); });
        if (todo_.empty()) return;
        stretch = todo_.front();
        todo_.pop_front();
      }
      EncodeStretch(page_, geometry_, *stretch);
      {
        std::lock_guard lock(mutex_);
        finishedSet_.push_back(stretch->index);
        // Done counts the stretches finished without a gap, which is what the writer needs.
        std::sort(finishedSet_.begin(), finishedSet_.end());
        while (!finishedSet_.empty() && finishedSet_.front() == done_) {
          finishedSet_.erase(finishedSet_.begin());
          ++done_;
        }
      }
      finished_.notify_all();
    }
  }

  const StretchedPage& page_;
  const Geometry& geometry_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::condition_variable finished_;
  std::deque<Stretch*> todo_;
  std::vector<uint32_t> finishedSet_;
  uint32_t done_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

EncodeEnd EncodeInStretches(const StretchedPage& page, RowFeed& rows, int threads,
                            const ByteSink& sink, std::string& message) {
  const std::optional<Geometry> geometry = GeometryOf(page);
  if (!geometry) {
    message = "cannot set up the encoder";
    return EncodeEnd::EncoderFailed;
  }
  const uint32_t count = (page.height + geometry->stretchRows - 1) / geometry->stretchRows;
  const size_t rowBytes = size_t{page.width} * static_cast<size_t>(page.components);
  threads = std::clamp<int>(threads, 1, static_cast<int>(count));
  // Two stretches per thread keep every thread busy while the feeding thread fills the next.
  std::vector<Stretch> slots(threads == 1 ? 1 : 2 * static_cast<size_t>(threads));
  std::optional<StretchQueue> queue;
  if (threads > 1) queue.emplace(page, *geometry, threads);

  EncodeEnd end = EncodeEnd::Done;
  bool malformed = false;
  // Writes out stretch `stretch` once it is encoded; false when the page cannot go on.
  const auto finish = [&](Stretch& stretch) {
    if (queue) queue->WaitFor(&stretch);
    const bool failed = stretch.failed;
    const bool written = !failed && Join(page, stretch, sink, malformed);
    if (failed) message = stretch.message;
    stretch.Release();
    stretch.rows = 0;
    if (failed || malformed) {
      if (malformed) message = "a stretch came out malformed";
      end = EncodeEnd::EncoderFailed;
      return false;
    }
    if (!written) end = EncodeEnd::EncoderFailed;
    return written;
  };

  uint32_t y = 0;
  for (uint32_t index = 0; index < count; ++index) {
    Stretch& stretch = slots[index % slots.size()];
    if (stretch.rows != 0 && !finish(stretch)) break;
    stretch.index = index;
    stretch.rows = std::min(geometry->stretchRows, page.height - y);
    stretch.pixels.resize(rowBytes * stretch.rows);
    bool unreadable = false;
    for (uint32_t r = 0; r < stretch.rows; ++r) {
      const uint8_t* row = rows.Row(y + r);
      if (row == nullptr) {
        unreadable = true;
        break;
      }
      std::memcpy(stretch.pixels.data() + r * rowBytes, row, rowBytes);
    }
    if (unreadable) {
      // Stretches already handed out are still waited for before their memory goes.
      stretch.rows = 0;
      end = EncodeEnd::RowUnreadable;
      break;
    }
    y += stretch.rows;
    if (queue) {
      queue->Encode(&stretch);
    } else {
      EncodeStretch(page, *geometry, stretch);
    }
  }
  // The rest, in order: written while the page is going well, else only waited for.
  for (uint32_t k = 0; k < slots.size(); ++k) {
    std::vector<Stretch*> pending;
    for (Stretch& s : slots) {
      if (s.rows != 0) pending.push_back(&s);
    }
    if (pending.empty()) break;
    Stretch* first =
        *std::min_element(pending.begin(), pending.end(),
                          [](const Stretch* a, const Stretch* b) { return a->index < b->index; });
    if (end == EncodeEnd::Done) {
      finish(*first);
    } else {
      if (queue) queue->WaitFor(first);
      first->Release();
      first->rows = 0;
    }
  }
  if (end != EncodeEnd::Done) return end;
  const uint8_t eoi[2] = {0xFF, 0xD9};
  return sink(eoi, 2) ? EncodeEnd::Done : EncodeEnd::EncoderFailed;
}

}  // namespace pictorix
