// Converting CMYK and Lab pixels to sRGB with LittleCMS, through a page's own ICC profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pictorix {

// The colour space an ICC profile describes, from its header.
enum class ProfileSpace { None, Grey, Rgb, Cmyk, Lab, Other };
ProfileSpace ProfileSpaceOf(std::span<const uint8_t> profile);

// A conversion of CMYK (each ink 0..100 %) or CIE Lab (L* 0..100, a* and b* about -128..127)
// pixels to sRGB (0..1 per channel).
class SrgbConversion {
 public:
  // Through `profile`, which must describe `input` (Cmyk or Lab); for Lab an empty profile means
  // plain D50 Lab. Null when LittleCMS cannot use the profile.
  static std::unique_ptr<SrgbConversion> Create(ProfileSpace input,
                                                std::span<const uint8_t> profile);
  ~SrgbConversion();
  SrgbConversion(const SrgbConversion&) = delete;
  SrgbConversion& operator=(const SrgbConversion&) = delete;

  // `in` holds 4 (CMYK) or 3 (Lab) values per pixel, `out` receives 3.
  void Convert(const double* in, double* out, size_t pixels) const;

 private:
  explicit SrgbConversion(void* transform) : transform_(transform) {}
  void* transform_;
};

}  // namespace pictorix
