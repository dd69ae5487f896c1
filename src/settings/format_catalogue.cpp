/*
 * Holds the fixed tables of image formats the engine can write and read, answers exact-extension
 * lookups in them, and names the one output and one input format the product offers. The tables
 * are function-local statics built on first call and never changed, so the references and entry
 * pointers handed out stay valid for the rest of the run. The input table is written as rows that
 * share a group and description across several extensions, and is flattened into one entry per
 * extension. Depth lists in the output table stay as text until ParseDepthList turns them into
 * numbers.
 */
#include "settings/format_catalogue.h"

#include <algorithm>
#include <charconv>

namespace pictorix {

const std::vector<OutputFormatEntry>& OutputFormatCatalogue() {
  // Format ids are FreeImage's FREE_IMAGE_FORMAT numbers; kept as plain numbers so this table
  // needs no image library to compile against.
  static const std::vector<OutputFormatEntry> table = {
      {0, "bmp", "Windows or OS/2 Bitmap", "1,4,8,16,24,32"},
      {29, "exr", "ILM OpenEXR", "96"},
      {25, "gif", "Graphics Interchange Format", "8"},
      {26, "hdr", "High Dynamic Range Image", "96"},
      {1, "ico", "Windows Icon", "1,4,8,16,24,32"},
      {30, "j2k", "JPEG-2000 Codestream", "8,24,32,48"},
      {3, "jng", "JPEG Network Graphics", "24,32"},
      {31, "jp2", "JPEG-2000 File Format", "8,24,32,48"},
      {2, "jpg", "JPEG File Format", "8,24"},
      {36, "jxr", "JPEG XR Image Format", "1,8,16,24,32,48,96"},
      {7, "pbm", "Portable Bitmap", "1"},
      {32, "pfm", "Portable Floatmap", "96"},
      {11, "pgm", "Portable Greymap", "8"},
      {13, "png", "Portable Network Graphics", "1,4,8,24,32,48"},
      {14, "ppm", "Portable Pixelmap", "24,48"},
      {17, "tga", "Truevision Targa", "8,16,24,32"},
      {18, "tiff", "Tagged Image File Format", "1,4,8,24,32,48,96"},
      {19, "wbmp", "Wireless Bitmap", "1"},
      {35, "webp", "Google WebP Image Format", "24,32"},
      {23, "xpm", "X11 Pixmap Format", "24"},
  };
  return table;
}

// Built once, on first call, by the lambda below; later calls return the same vector.
const std::vector<InputFormatEntry>& InputFormatCatalogue() {
  static const std::vector<InputFormatEntry> table = [] {
    struct Row {
      std::vector<std::string_view> extensions;
      std::string_view group;
      std::string_view description;
    };
    // Several rows may share a group: "apm" has its own row but sits in group "wmf", and every
    // camera maker's row sits in group "raw", each with its own description.
    const Row rows[] = {
        {{"bmp", "rle", "dib"}, "bmp", "Windows or OS/2 Bitmap"},
        {{"dds"}, "dds", "DirectDraw Surface File"},
        {{"emf", "emz"}, "emf", "Enhanced Metafile Format"},
        {{"gif"}, "gif", "GIF File"},
        {{"hdr", "hdri"}, "hdr", "High Dynamic Range File"},
        {{"ico"}, "ico", "Windows Icon"},
        {{"jpg", "jpeg", "jpe", "jif"}, "jpg", "JPEG File"},
        {{"pcd", "pcd1", "pcds", "ppcd"}, "pcd", "Kodak PhotoCD File"},
        {{"pcx"}, "pcx", "ZSoft Paintbrush File"},
        {{"pic", "pict", "pct"}, "pic", "Macintosh PICT"},
        {{"png"}, "png", "Portable Network Graphics"},
        {{"psd"}, "psd", "Adobe Photoshop File"},
        {{"tga", "targa"}, "tga", "Truevision Targa"},
        {{"tiff", "tif"}, "tiff", "Tagged Image File Format"},
        {{"wmf", "wmz"}, "wmf", "Windows Metafile Format"},
        {{"apm"}, "wmf", "Aldus Placeable Metafile"},
        {{"raw", "raw1", "raw2"}, "raw", "Camera RAW Image"},
        {{"3fr"}, "raw", "Hasselblad Camera RAW Image"},
        {{"arw", "sr2", "srf"}, "raw", "Sony Camera RAW Image"},
        {{"bay"}, "raw", "Casio Camera RAW Image"},
        {{"bmq"}, "raw", "NuCore RAW Image"},
        {{"cap", "iiq", "eip"}, "raw", "Phase One Camera RAW Image"},
        {{"cine"}, "raw", "Phantom RAW Image"},
        {{"cr2", "crw"}, "raw", "Canon Camera RAW Image"},
        {{"cs1"}, "raw", "Capture Shop RAW Image"},
        {{"dc2", "dcr", "drf", "dsc", "k25", "kc2", "kdc", "dcs"}, "raw", "Kodak Camera RAW Image"},
        {{"dng"}, "raw", "Adobe Digital Negative Image"},
        {{"erf"}, "raw", "Epson Camera RAW Image"},
        {{"fff"}, "raw", "Imacon Camera RAW Image"},
        {{"ia", "sti"}, "raw", "Sinar RAW Image"},
        {{"mdc", "mrw"}, "raw", "Minolta Camera RAW Image"},
        {{"mef", "mos"}, "raw", "Mamiya Camera RAW Image"},
        {{"nef", "nrw"}, "raw", "Nikon Camera RAW Image"},
        {{"orf"}, "raw", "Olympus Camera RAW Image"},
        {{"pef", "ptx"}, "raw", "Pentax Camera RAW Image"},
        {{"pxn"}, "raw", "Logitech Camera RAW Image"},
        {{"qtk"}, "raw", "Apple Quicktake Camera RAW Image"},
        {{"raf"}, "raw", "Fuji Camera RAW Image"},
        {{"rdc"}, "raw", "Digital Foto Maker RAW Image"},
        {{"rw2"}, "raw", "Panasonic Camera RAW Image"},
        {{"rwz"}, "raw", "Rawzor Camera RAW Image"},
        {{"x3f"}, "raw", "Sigma Camera RAW Image"},
        {{"ari"}, "raw", "ARRI RAW Image"},
        {{"r3d"}, "raw", "RED RAW Image"},
        {{"rwl"}, "raw", "Leica Camera RAW Image"},
    };
    // Flattening: each extension becomes its own entry carrying its row's group and description,
    // so "jpeg" and "jif" both look up to group "jpg". The views point at the string literals, not
    // into `rows`, so they outlive the lambda.
    std::vector<InputFormatEntry> entries;
    for (const Row& row : rows) {
      for (std::string_view ext : row.extensions)
        entries.push_back({ext, row.group, row.description});
    }
    return entries;
  }();
  return table;
}

// Linear scan in table order; the returned pointer addresses the static table and stays valid for
// the whole run.
const OutputFormatEntry* FindOutputFormat(std::string_view extension) {
  const auto& table = OutputFormatCatalogue();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const OutputFormatEntry& e) { return e.extension == extension; });
  return it == table.end() ? nullptr : &*it;
}

const InputFormatEntry* FindInputFormat(std::string_view extension) {
  const auto& table = InputFormatCatalogue();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const InputFormatEntry& e) { return e.extension == extension; });
  return it == table.end() ? nullptr : &*it;
}

// The product's choices: extensions from the output table here, group names from the input table
// below. SetDefaults takes the front of each, so neither list may be empty.
const std::vector<std::string>& OfferedOutputFormats() {
  static const std::vector<std::string> list = {"jpg"};
  return list;
}

const std::vector<std::string>& OfferedInputFormats() {
  static const std::vector<std::string> list = {"tiff"};
  return list;
}

// Only extensions in OfferedOutputFormats count, so "png" is false here even though
// FindOutputFormat knows it.
bool IsOfferedOutputFormat(std::string_view extension) {
  const auto& list = OfferedOutputFormats();
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// Splits at commas and reads each piece with from_chars, which stops at the first non-digit:
// "8,24" gives {8, 24}. A piece with no leading digits gives 0 ("8,,24" gives {8, 0, 24}). A
// trailing comma adds nothing because the loop ends once pos reaches the end, and empty text gives
// an empty list.
std::vector<int> ParseDepthList(std::string_view depths) {
  std::vector<int> result;
  size_t pos = 0;
  while (pos < depths.size()) {
    size_t comma = depths.find(',', pos);
    if (comma == std::string_view::npos) comma = depths.size();
    int value = 0;
    // The result is not checked: a failed parse leaves value at 0, and from_chars accepts no
    // leading blank or '+', so " 8" also gives 0.
    std::from_chars(depths.data() + pos, depths.data() + comma, value);
    result.push_back(value);
    pos = comma + 1;
  }
  return result;
}

}  // namespace pictorix
