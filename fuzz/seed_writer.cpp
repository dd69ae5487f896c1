// Writes the seeds the fuzz targets start from that are best made by the program itself: small
// TIFF files of every layout the decoders tell apart, written with the engine tests' writers, and
// a config.ini, a profile and a command line that name every setting the table has now.
//
//   seed_writer FOLDER   writes FOLDER/tiff/, FOLDER/ini_file/ and FOLDER/options/
#include <FreeImage.h>
#include <lcms2.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine_test_support.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "settings/settings_table.h"

namespace pictorix {
namespace {

using testing::LibtiffPage;
using testing::SampledTiffPage;

// Says which seed could not be written.
bool Written(bool ok, const std::string& path) {
  // Prints which seed failed and hands back `ok` unchanged, so callers can write `Written(...) &&
  // ok` and keep a running result.
  if (!ok) std::fprintf(stderr, "seed_writer: cannot write %s\n", path.c_str());
  return ok;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream's state after the write is false when the file could not be opened or the text
  // could not be written.
  return Written(static_cast<bool>(out), path);
}

// lcms is called twice: first with a null buffer, which only reports the profile's size, then with
// a buffer of that size, which it fills.
std::vector<uint8_t> SrgbProfile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, because both iterators are already at the
  // end; the caller treats empty as "not on this system".
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pages made with libtiff: sample sizes and counts, colour models, compressions, strips and
// tiles, extra channels, profiles.
bool WriteLibtiffSeeds(const std::string& folder) {
  struct Seed {
    const char* name;
    std::vector<SampledTiffPage> pages;
  };
  // Every page is 19 by 11, and `high` is the largest sample value for its depth: 1 bit gives 1, 4
  // bits give 15 and 12 bits give 4095. Depths of 16 and 32 take 60000 instead, which also keeps
  // `1u << bps` from being evaluated with a shift of 32.
  const auto page = [](uint16_t spp, uint16_t bps, uint16_t photometric, uint16_t compression) {
    SampledTiffPage p;
    p.width = 19;
    p.height = 11;
    p.samplesPerPixel = spp;
    p.bitsPerSample = bps;
    p.photometric = photometric;
    p.compression = compression;
    // With 11 rows, a strip height of 4 gives strips of 4, 4 and 3 rows, and a height of 8 gives
    // strips of 8 and 3.
    p.rowsPerStrip = compression == COMPRESSION_JPEG ? 8 : 4;  // JPEG strips hold whole blocks
    p.high = bps >= 16 ? 60000 : (1u << bps) - 1;
    return p;
  };
  auto tiled = page(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW);
  tiled.tileSide = 16;
  auto alpha = page(4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE);
  alpha.extraSample = EXTRASAMPLE_UNASSALPHA;
  auto premultiplied = page(2, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
  premultiplied.extraSample = EXTRASAMPLE_ASSOCALPHA;
  auto extra = page(4, 8, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS);
  extra.extraSample = EXTRASAMPLE_UNSPECIFIED;
  auto described = page(1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE);
  described.description = "scan";
  described.resolutionUnit = RESUNIT_INCH;
  auto flat = page(1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE);
  flat.low = flat.high = 300;
  const std::vector<Seed> seeds = {
      {"bilevel.tif", {page(1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)}},
      {"bilevel-white-g3.tif", {page(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3)}},
      {"bilevel-g4.tif", {page(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)}},
      {"grey2.tif", {page(1, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)}},
      {"grey4-packbits.tif", {page(1, 4, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS)}},
      {"grey8-lzw.tif", {page(1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW)}},
      {"grey8-jpeg.tif", {page(1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG)}},
      {"grey12.tif", {page(1, 12, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)}},
      {"grey16-deflate.tif", {page(1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE)}},
      {"grey16-flat.tif", {flat}},
      {"grey32.tif", {page(1, 32, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)}},
      {"grey-alpha16.tif", {premultiplied}},
      {"rgb8.tif", {page(3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE)}},
      {"rgb8-jpeg.tif", {page(3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG)}},
      {"rgb16-lzw.tif", {page(3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW)}},
      {"rgb4.tif", {page(3, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE)}},
      {"rgb-tiled.tif", {tiled}},
      {"rgba8.tif", {alpha}},
      {"rgb-extra.tif", {extra}},
      {"cmyk8.tif", {page(4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE)}},
      {"cmyk16.tif", {page(4, 16, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW)}},
      {"lab8.tif", {page(3, 8, PHOTOMETRIC_CIELAB, COMPRESSION_NONE)}},
      {"described.tif", {described}},
      {"three-pages.tif",
       {page(1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
        page(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW),
        page(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)}},
  };
  bool ok = true;
  for (const Seed& seed : seeds) {
    // `Written` is evaluated before `&& ok`, so every seed is still attempted after one has
    // failed.
    ok = Written(testing::WriteSampledTiff(folder + seed.name, seed.pages), seed.name) && ok;
  }

  // Profiles: a real sRGB one on an RGB page, a press CMYK one where the system has it, and
  // pages turned by their Orientation tag.
  LibtiffPage rgb;
  rgb.width = 7;
  rgb.height = 5;
  // 7 × 5 pixels × 3 samples make 105 bytes, all 0x80.
  rgb.pixels = std::string(7 * 5 * 3, '\x80');
  rgb.iccProfile = SrgbProfile();
  // TIFF Orientation 6 stores the page turned a quarter turn; the CMYK page below uses 3, a half
  // turn.
  rgb.orientation = 6;
  ok = Written(testing::WriteLibtiff(folder + "rgb-srgb-turned.tif", {rgb}),
               "rgb-srgb-turned.tif") &&
       ok;
  const std::vector<uint8_t> press = FileBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
  // Without that system profile the CMYK seed is skipped, and the skip does not count as a
  // failure.
  if (!press.empty()) {
    // A copy of the RGB page keeps its size and sRGB-free fields; it then takes 4 samples, so 7 ×
    // 5 × 4 = 140 bytes of 0x40.
    LibtiffPage cmyk = rgb;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.samplesPerPixel = 4;
    cmyk.pixels = std::string(7 * 5 * 4, '\x40');
    cmyk.iccProfile = press;
    cmyk.orientation = 3;
    ok = Written(testing::WriteLibtiff(folder + "cmyk-press.tif", {cmyk}), "cmyk-press.tif") && ok;
  }
  return ok;
}

// Pages FreeImage writes: palettes and the floating-point and 16-bit types.
bool WriteFreeImageSeeds(const std::string& folder) {
  struct Seed {
    const char* name;
    FREE_IMAGE_TYPE type;
    int bpp;
  };
  // `bpp` is the whole pixel's size: three 32-bit floats make 96 for FIT_RGBF, and four 16-bit
  // samples make 64 for FIT_RGBA16.
  const Seed seeds[] = {{"palette1.tif", FIT_BITMAP, 1}, {"palette4.tif", FIT_BITMAP, 4},
                        {"palette8.tif", FIT_BITMAP, 8}, {"float.tif", FIT_FLOAT, 32},
                        {"double.tif", FIT_DOUBLE, 64},  {"rgbf.tif", FIT_RGBF, 96},
                        {"rgbaf.tif", FIT_RGBAF, 128},   {"rgb16.tif", FIT_RGB16, 48},
                        {"rgba16.tif", FIT_RGBA16, 64},  {"uint16.tif", FIT_UINT16, 16},
                        {"int32.tif", FIT_INT32, 32},    {"rgba8-fi.tif", FIT_BITMAP, 32}};
  bool ok = true;
  for (const Seed& seed : seeds) {
    Bitmap image = Adopt(FreeImage_AllocateT(seed.type, 13, 9, seed.bpp));
    // A failed allocation ends this function at once, so the remaining FreeImage seeds are not
    // attempted.
    if (!image) return Written(false, folder + seed.name);
    const unsigned pitch = FreeImage_GetPitch(image.get());
    for (unsigned y = 0; y < 9; ++y) {
      BYTE* row = FreeImage_GetScanLine(image.get(), static_cast<int>(y));
      // Every byte of the row, padding included, gets a pattern value below 251; for example y = 1
      // and i = 2 give (74 + 11) % 251 = 85.
      for (unsigned i = 0; i < pitch; ++i) row[i] = static_cast<BYTE>((i * 37 + y * 11) % 251);
    }
    // The float types overwrite those bytes with real floats, pitch / 4 of them a row; for example
    // i = 3 and y = 4 give 1.0.
    if (seed.type == FIT_FLOAT || seed.type == FIT_RGBF || seed.type == FIT_RGBAF) {
      for (unsigned y = 0; y < 9; ++y) {
        auto* values = reinterpret_cast<float*>(FreeImage_GetScanLine(image.get(), int(y)));
        for (unsigned i = 0; i < pitch / 4; ++i) values[i] = static_cast<float>(i + y) / 7.0f;
      }
    }
    if (seed.type == FIT_DOUBLE) {
      for (unsigned y = 0; y < 9; ++y) {
        auto* values = reinterpret_cast<double*>(FreeImage_GetScanLine(image.get(), int(y)));
        // Double samples run negative where i < y: i = 0 and y = 2 give -2000.
        for (unsigned i = 0; i < pitch / 8; ++i) values[i] = (double(i) - y) * 1e3;
      }
    }
    testing::WriteTiff(folder + seed.name, image);
    struct stat info {};
    // Success is judged by whether the file now exists, not by anything `WriteTiff` reports.
    ok = Written(stat((folder + seed.name).c_str(), &info) == 0, folder + seed.name) && ok;
  }
  return ok;
}

// Every setting in a config.ini, in a profile and on a command line, as the table has them now.
bool WriteSettingsSeeds(const std::string& iniFolder, const std::string& optionsFolder) {
  Settings settings;
  // `forCommandLine` is false here, so these are the defaults a config.ini starts from.
  SetDefaults(settings, /*forCommandLine=*/false);
  bool ok = WriteText(iniFolder + "defaults.ini", SettingsFileText(settings));

  std::string profile = "[CLI]\n";
  // Parameters go one a line, as the options fuzzer splits them up to its first NUL.
  std::string parameters = "-i\nscans/\n-o\nout/\n-c\njpg\n--jobs=2\n";
  for (const SettingDef& def : SettingsTable()) {
    // Settings that have no option name appear neither in the profile nor on the command line.
    if (def.optionName.empty()) continue;
    const std::string value = SettingToText(settings, def);
    profile += std::string(def.ProfileKey()) + " = " + value + "\n";
    // A switch is written as its name alone; any other option gets "=" and its text, so a value
    // whose text is 85 becomes NAME=85.
    parameters += std::string(def.optionName) +
                  (def.optionKind == OptionValueKind::Switch ? "" : "=" + value) + "\n";
  }
  // No NUL follows, so this seed's profile is empty; the options fuzzer replaces any "--profile"
  // parameter with its own file anyway, so "p" is never opened.
  ok = WriteText(optionsFolder + "every-option", parameters + "--profile=p\n") && ok;
  ok =
      WriteText(optionsFolder + "every-profile-key", std::string("--profile=p") + '\0' + profile) &&
      ok;
  return ok;
}

}  // namespace
}  // namespace pictorix

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    // A wrong parameter count exits with status 2, which is kept apart from 1, a failed write.
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/";
  // `mkdir` results are ignored: a folder that already exists is fine, and any other failure shows
  // up later as seeds that cannot be written.
  for (const char* sub : {"tiff", "ini_file", "options"}) mkdir((root + sub).c_str(), 0755);
  // `&&` stops at the first stage that fails, so a libtiff failure also skips the FreeImage and
  // settings seeds.
  const bool ok = pictorix::WriteLibtiffSeeds(root + "tiff/") &&
                  pictorix::WriteFreeImageSeeds(root + "tiff/") &&
                  pictorix::WriteSettingsSeeds(root + "ini_file/", root + "options/");
  return ok ? 0 : 1;
}
