/*
 * Reads the colour space an ICC profile declares and builds LittleCMS transforms that turn CMYK or
 * Lab pixels into sRGB doubles. ProfileSpaceOf looks only at the profile header. Create opens the
 * source profile, checks that it describes the requested space, and pairs it with a built-in sRGB
 * profile. Convert then runs whole rows through that transform, which the object owns until it is
 * destroyed.
 */
#include "engine/decode/colour_profile.h"

#include <lcms2.h>

#include <limits>

namespace pictorix {
namespace {

// An ICC header is 128 bytes, so a shorter profile cannot be read for its colour space.
constexpr size_t kProfileHeaderSize = 128;

// Deleter that lets unique_ptr close LittleCMS profile handles on every early return in Create.
struct ProfileCloser {
  void operator()(void* profile) const {
    if (profile != nullptr) cmsCloseProfile(profile);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

}  // namespace

ProfileSpace ProfileSpaceOf(std::span<const uint8_t> profile) {
  if (profile.empty()) return ProfileSpace::None;
  if (profile.size() < kProfileHeaderSize) return ProfileSpace::Other;
  // Bytes 16..19 of the header hold the data colour space signature, stored big-endian.
  const uint32_t space = uint32_t{profile[16]} << 24 | uint32_t{profile[17]} << 16 |
                         uint32_t{profile[18]} << 8 | profile[19];
  switch (space) {
    case cmsSigGrayData:
      return ProfileSpace::Grey;
    case cmsSigRgbData:
      return ProfileSpace::Rgb;
    case cmsSigCmykData:
      return ProfileSpace::Cmyk;
    case cmsSigLabData:
      return ProfileSpace::Lab;
    default:
      return ProfileSpace::Other;
  }
}

std::unique_ptr<SrgbConversion> SrgbConversion::Create(ProfileSpace input,
                                                       std::span<const uint8_t> profile) {
  // Only CMYK and Lab inputs have a conversion; any other space gives null.
  if (input != ProfileSpace::Cmyk && input != ProfileSpace::Lab) return nullptr;
  if (profile.size() > static_cast<size_t>(std::numeric_limits<cmsUInt32Number>::max())) {
    return nullptr;
  }
  // An empty Lab profile means the built-in D50 Lab profile; any other case parses the page's
  // bytes.
  Profile source(
      profile.empty() && input == ProfileSpace::Lab
          ? cmsCreateLab4Profile(nullptr)
          : cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!source) return nullptr;
  const cmsColorSpaceSignature expected =
      input == ProfileSpace::Cmyk ? cmsSigCmykData : cmsSigLabData;
  // A profile whose own space differs from `input` would misread the pixel layout chosen below, so
  // it is refused.
  if (cmsGetColorSpace(source.get()) != expected) return nullptr;
  Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  // Relative colorimetric with black-point compensation: what print files are proofed with on
  // screen, so the page looks as it does in a colour-managed viewer.
  cmsHTRANSFORM transform = cmsCreateTransform(
      source.get(), input == ProfileSpace::Cmyk ? TYPE_CMYK_DBL : TYPE_Lab_DBL, srgb.get(),
      TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<SrgbConversion>(new SrgbConversion(transform));
}

SrgbConversion::~SrgbConversion() { cmsDeleteTransform(transform_); }

void SrgbConversion::Convert(const double* in, double* out, size_t pixels) const {
  // LittleCMS takes the pixel count as 32 bits.
  constexpr size_t kChunk = size_t{1} << 24;
  // Channels per input pixel, read from the transform's format: 4 for CMYK and 3 for Lab.
  const size_t inChannels = T_CHANNELS(cmsGetTransformInputFormat(transform_)) +
                            T_EXTRA(cmsGetTransformInputFormat(transform_));
  // Works in chunks of 2^24 pixels, so each count passed to LittleCMS fits its 32-bit argument.
  for (size_t done = 0; done < pixels; done += kChunk) {
    const size_t count = std::min(kChunk, pixels - done);
    cmsDoTransform(transform_, in + done * inChannels, out + done * 3,
                   static_cast<cmsUInt32Number>(count));
  }
}

}  // namespace pictorix
