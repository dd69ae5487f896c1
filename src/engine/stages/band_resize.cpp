#include "engine/stages/band_resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictorix {

double ResizeFilterReach(FREE_IMAGE_FILTER filter) {
  switch (filter) {
    case FILTER_BOX:
      return 0.5;
    case FILTER_BILINEAR:
      return 1.0;
    case FILTER_LANCZOS3:
      return 3.0;
    default:
      return 2.0;
  }
}

namespace {

// Mitchell and Netravali's family of cubics: B = 1/3, C = 1/3 is the bicubic filter, B = 0,
// C = 1/2 Catmull-Rom's spline.
double Cubic(double x, double b, double c) {
  x = std::fabs(x);
  if (x < 1.0) {
    return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
  }
  if (x < 2.0) {
    return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
            (8 * b + 24 * c)) /
           6;
  }
  return 0.0;
}

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

}  // namespace

double ResizeFilterWeight(FREE_IMAGE_FILTER filter, double x) {
  const double d = std::fabs(x);
  switch (filter) {
    case FILTER_BOX:
      return d <= 0.5 ? 1.0 : 0.0;
    case FILTER_BILINEAR:
      return d < 1.0 ? 1.0 - d : 0.0;
    case FILTER_BSPLINE:
      return Cubic(d, 1.0, 0.0);
    case FILTER_CATMULLROM:
      return Cubic(d, 0.0, 0.5);
    case FILTER_LANCZOS3:
      return d < 3.0 ? Sinc(d) * Sinc(d / 3.0) : 0.0;
    default:
      return Cubic(d, 1.0 / 3.0, 1.0 / 3.0);
  }
}

// For each output pixel along one direction, the first source pixel it takes and the weights.
struct ResizedBands::Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;  // into `weights`
  std::vector<float> weights;

  // `fromBottom`: counted as FreeImage counts rows, from the bottom up, so that what rounds to
  // one side of a pixel edge rounds as in its resize.
  Taps(int source, int target, FREE_IMAGE_FILTER filter, bool fromBottom) {
    const double scale = static_cast<double>(target) / source;
    // Shrinking widens the filter over the source pixels that fall into one output pixel.
    const double stretch = scale < 1.0 ? scale : 1.0;
    const double reach = ResizeFilterReach(filter) / stretch;
    for (int u = 0; u < target; ++u) {
      // Summed as FreeImage sums it, so that centres falling on a pixel's edge round alike.
      const double centre = u / scale + 0.5 / scale;
      // The pixels whose centres lie within reach, rounded as FreeImage rounds them: a box
      // reaching exactly to a pixel's edge takes it on one side only.
      const int left = std::max(0, static_cast<int>(centre - reach + 0.5));
      const int right = std::min(source, static_cast<int>(centre + reach + 0.5)) - 1;
      std::vector<double> w;
      double total = 0.0;
      for (int j = left; j <= right; ++j) {
        w.push_back(ResizeFilterWeight(filter, (j + 0.5 - centre) * stretch));
        total += w.back();
      }
      // Trim the ends that take nothing.
      int from = 0;
      int to = static_cast<int>(w.size());
      while (from < to && w[static_cast<size_t>(from)] == 0.0) ++from;
      while (to > from && w[static_cast<size_t>(to) - 1] == 0.0) --to;
      offset.push_back(static_cast<int>(weights.size()));
      if (from == to || total == 0.0) {
        // Nothing in reach (cannot happen with these filters): the nearest pixel.
        first.push_back(std::clamp(static_cast<int>(centre), 0, source - 1));
        count.push_back(1);
        weights.push_back(1.0f);
        continue;
      }
      first.push_back(left + from);
      count.push_back(to - from);
      for (int k = from; k < to; ++k) {
        weights.push_back(static_cast<float>(w[static_cast<size_t>(k)] / total));
      }
    }
    if (fromBottom) TurnOver(source);
  }

  // The same taps counted from the other end: output pixel u takes what target - 1 - u took,
  // from the mirrored source pixels, in the mirrored order.
  void TurnOver(int source) {
    const size_t target = first.size();
    Taps turned;
    for (size_t u = 0; u < target; ++u) {
      const size_t from = target - 1 - u;
      const int n = count[from];
      turned.first.push_back(source - first[from] - n);
      turned.count.push_back(n);
      turned.offset.push_back(static_cast<int>(turned.weights.size()));
      for (int k = n - 1; k >= 0; --k) {
        turned.weights.push_back(weights[static_cast<size_t>(offset[from] + k)]);
      }
    }
    *this = std::move(turned);
  }

 private:
  Taps() = default;
};

ResizedBands::ResizedBands(BandSource& source, PageSize target, FREE_IMAGE_FILTER filter)
    : source_(source), target_(target) {
  const int width = static_cast<int>(source.Width());
  const int height = static_cast<int>(source.Height());
  // Whole blocks are averaged while the reduction leaves at least twice the target to filter.
  blockX_ = std::max(1, width / std::max(1, 2 * target.width));
  blockY_ = std::max(1, height / std::max(1, 2 * target.height));
  reducedWidth_ = (width + blockX_ - 1) / blockX_;
  reducedHeight_ = (height + blockY_ - 1) / blockY_;
  across_ = std::make_unique<Taps>(reducedWidth_, target.width, filter, false);
  down_ = std::make_unique<Taps>(reducedHeight_, target.height, filter, true);
}

ResizedBands::~ResizedBands() = default;

bool ResizedBands::ReadReduced() {
  if (failed_ || reducedRead_ >= reducedHeight_) return false;
  // Whole blocks of rows at a time, some dozens of source rows.
  const int blocks = std::max(1, 64 / blockY_);
  const Bitmap band = source_.Next(static_cast<uint32_t>(blocks * blockY_));
  if (!band) {
    failed_ = true;
    return false;
  }
  const int width = WidthOf(band);
  const int rows = HeightOf(band);
  const int bpp = BppOf(band);
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(band.get());
  if (!templateBand_) {
    channels_ = bpp <= 8 ? 1 : 3;
    templateBand_ = Adopt(FreeImage_Allocate(1, 1, channels_ == 1 ? 8 : 24));
    if (!templateBand_) {
      failed_ = true;
      return false;
    }
    if (channels_ == 1) {
      // The source's grey ramp, at 8 bits: from black, or from white on min-is-white pages.
      const bool fromWhite = FreeImage_GetPalette(band.get())[0].rgbRed > 127;
      RGBQUAD* palette = FreeImage_GetPalette(templateBand_.get());
      for (int i = 0; i < 256; ++i) {
        const auto value = static_cast<BYTE>(fromWhite ? 255 - i : i);
        palette[i] = {value, value, value, 0};
      }
    }
    FreeImage_SetDotsPerMeterX(templateBand_.get(), FreeImage_GetDotsPerMeterX(band.get()));
    FreeImage_SetDotsPerMeterY(templateBand_.get(), FreeImage_GetDotsPerMeterY(band.get()));
  }

  // One source row as 8-bit samples: grey levels, or blue, green, red.
  const int c = channels_;
  std::vector<uint8_t> row(static_cast<size_t>(width) * c);
  const auto unpack = [&](int r) {
    const BYTE* in = FreeImage_GetScanLine(band.get(), rows - 1 - r);
    if (bpp == 1) {
      for (int x = 0; x < width; ++x)
        row[static_cast<size_t>(x)] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bpp == 8) {
      std::copy(in, in + width, row.begin());
    } else if (type == FIT_RGB16 || type == FIT_RGBA16) {
      const auto* wide = reinterpret_cast<const uint16_t*>(in);
      const int step = type == FIT_RGB16 ? 3 : 4;
      for (int x = 0; x < width; ++x) {
        row[3 * static_cast<size_t>(x) + FI_RGBA_RED] = static_cast<uint8_t>(wide[step * x] >> 8);
        row[3 * static_cast<size_t>(x) + FI_RGBA_GREEN] =
            static_cast<uint8_t>(wide[step * x + 1] >> 8);
        row[3 * static_cast<size_t>(x) + FI_RGBA_BLUE] =
            static_cast<uint8_t>(wide[step * x + 2] >> 8);
      }
    } else {
      const int step = bpp / 8;
      for (int x = 0; x < width; ++x)
        std::copy(in + step * x, in + step * x + 3, &row[3 * static_cast<size_t>(x)]);
    }
  };

  // Each block of rows becomes one reduced row, each block of pixels one pixel: the rounded
  // average of what the block holds (less at the right and bottom edges). 8-, 24- and 32-bit rows
  // are summed where they lie; the others are unpacked to 8-bit samples first.
  std::vector<uint32_t> sums(static_cast<size_t>(reducedWidth_) * c);
  const bool direct = bpp == 8 || (type == FIT_BITMAP && (bpp == 24 || bpp == 32));
  const int step = direct ? bpp / 8 : c;
  const auto add = [&](const uint8_t* in) {
    uint32_t* sum = sums.data();
    for (int x = 0; x < width; x += blockX_, sum += c) {
      const int n = std::min(blockX_, width - x);
      const uint8_t* p = in + static_cast<size_t>(x) * step;
      if (c == 1) {
        uint32_t grey = 0;
        for (int i = 0; i < n; ++i) grey += p[i];
        sum[0] += grey;
      } else {
        uint32_t b = 0, g = 0, r = 0;
        for (int i = 0; i < n; ++i, p += step) {
          b += p[0];
          g += p[1];
          r += p[2];
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
      }
    }
  };
  for (int top = 0; top < rows; top += blockY_) {
    const int blockRows = std::min(blockY_, rows - top);
    std::fill(sums.begin(), sums.end(), 0u);
    for (int r = top; r < top + blockRows; ++r) {
      if (direct) {
        add(FreeImage_GetScanLine(band.get(), rows - 1 - r));
      } else {
        unpack(r);
        add(row.data());
      }
    }
    std::vector<uint8_t> reduced(sums.size());
    for (int bx = 0; bx < reducedWidth_; ++bx) {
      const auto count = static_cast<uint32_t>(std::min(blockX_, width - bx * blockX_) * blockRows);
      for (int k = 0; k < c; ++k) {
        const size_t at = static_cast<size_t>(bx) * c + k;
        reduced[at] = static_cast<uint8_t>((sums[at] + count / 2) / count);
      }
    }
    reduced_.push_back(std::move(reduced));
    ++reducedRead_;
  }
  return true;
}

const float* ResizedBands::FilteredRow(int y) {
  while (windowFirst_ + static_cast<int>(window_.size()) <= y) {
    const int wanted = windowFirst_ + static_cast<int>(window_.size());
    while (reducedFirst_ + static_cast<int>(reduced_.size()) <= wanted) {
      if (!ReadReduced()) return nullptr;
    }
    const std::vector<uint8_t>& in = reduced_[static_cast<size_t>(wanted - reducedFirst_)];
    const int c = channels_;
    std::vector<float> out(static_cast<size_t>(target_.width) * c);
    for (int u = 0; u < target_.width; ++u) {
      const float* w =
          &across_->weights[static_cast<size_t>(across_->offset[static_cast<size_t>(u)])];
      const uint8_t* from = &in[static_cast<size_t>(across_->first[static_cast<size_t>(u)]) * c];
      const int n = across_->count[static_cast<size_t>(u)];
      if (c == 1) {
        float sum = 0.0f;
        for (int k = 0; k < n; ++k) sum += w[k] * from[k];
        out[static_cast<size_t>(u)] = sum;
      } else {
        float b = 0.0f, g = 0.0f, r = 0.0f;
        for (int k = 0; k < n; ++k) {
          b += w[k] * from[3 * k];
          g += w[k] * from[3 * k + 1];
          r += w[k] * from[3 * k + 2];
        }
        out[3 * static_cast<size_t>(u)] = b;
        out[3 * static_cast<size_t>(u) + 1] = g;
        out[3 * static_cast<size_t>(u) + 2] = r;
      }
    }
    window_.push_back(std::move(out));
    // The reduced rows before it are not needed again.
    while (!reduced_.empty() && reducedFirst_ <= wanted) {
      reduced_.erase(reduced_.begin());
      ++reducedFirst_;
    }
  }
  return window_[static_cast<size_t>(y - windowFirst_)].data();
}

Bitmap ResizedBands::Next(uint32_t rows) {
  rows = std::min<uint32_t>(rows, static_cast<uint32_t>(target_.height - nextRow_));
  if (rows == 0 || failed_) return nullptr;
  std::vector<float> sum;
  Bitmap band;
  for (uint32_t r = 0; r < rows; ++r, ++nextRow_) {
    const auto v = static_cast<size_t>(nextRow_);
    const int first = down_->first[v];
    const int n = down_->count[v];
    const float* w = &down_->weights[static_cast<size_t>(down_->offset[v])];
    // Rows above this window are not needed again: the windows only move down.
    while (windowFirst_ < first && !window_.empty()) {
      window_.erase(window_.begin());
      ++windowFirst_;
    }
    if (window_.empty() && windowFirst_ < first) windowFirst_ = first;
    for (int k = 0; k < n; ++k) {
      const float* in = FilteredRow(first + k);
      if (in == nullptr) return nullptr;
      if (k == 0) sum.assign(in, in + static_cast<size_t>(target_.width) * channels_);
      if (k == 0) {
        for (float& s : sum) s *= w[0];
        continue;
      }
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += w[k] * in[i];
    }
    if (!band) {
      band =
          Adopt(FreeImage_Allocate(target_.width, static_cast<int>(rows), channels_ == 1 ? 8 : 24));
      if (!band) return nullptr;
      if (channels_ == 1) {
        std::copy(FreeImage_GetPalette(templateBand_.get()),
                  FreeImage_GetPalette(templateBand_.get()) + 256,
                  FreeImage_GetPalette(band.get()));
      }
      FreeImage_SetDotsPerMeterX(band.get(), FreeImage_GetDotsPerMeterX(templateBand_.get()));
      FreeImage_SetDotsPerMeterY(band.get(), FreeImage_GetDotsPerMeterY(templateBand_.get()));
    }
    BYTE* out = FreeImage_GetScanLine(band.get(), static_cast<int>(rows - 1 - r));
    for (size_t i = 0; i < sum.size(); ++i) {
      const float value = sum[i];
      out[i] = value <= 0.0f ? 0 : value >= 255.0f ? 255 : static_cast<BYTE>(value + 0.5f);
    }
  }
  return band;
}

}  // namespace pictorix
