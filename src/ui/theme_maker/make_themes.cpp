// Build-time maker of the factory themes: renders the project's SVG drawings (data/icons) in
// each palette (data/themes/*.theme) at every icon size and packs them, with their theme.cfg,
// into gfx/<theme>.zip. It also writes the archive the program carries as its built-in
// pictures: the default theme plus the banner and the logo.
//
// Last, it renders the application icon at the sizes desktops look for.
//
//   make_themes ICON_DIR THEME_DIR OUT_GFX_DIR BUILTIN_ZIP DEFAULT_THEME APP_ICON OUT_ICON_DIR
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ui/main/icon_keys.h"
#include "ui/main/theme_archive.h"

namespace {

using Palette = std::map<QString, QString>;

// Reads "key = value" lines, skipping blank lines and lines starting with #. A line with no "=",
// or with "=" first, is ignored, and a later key replaces an earlier one.
Palette ReadPalette(const QString& path) {
  Palette palette;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return palette;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) palette[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
  }
  // Line widths derived from the base width, so a palette sets the weight of the whole set.
  const double sw = palette.count("sw") ? palette["sw"].toDouble() : 1.5;
  // With the default 1.5 these become swt 1.05, sw2 1.95, sw3 2.55, bsw 2.4 and bsw2 3.6; they
  // overwrite any of these keys the file sets.
  palette["swt"] = QString::number(sw * 0.7);
  palette["sw2"] = QString::number(sw * 1.3);
  palette["sw3"] = QString::number(sw * 1.7);
  palette["bsw"] = QString::number(sw * 1.6);
  palette["bsw2"] = QString::number(sw * 2.4);
  return palette;
}

QByteArray Colour(const QString& svgPath, const Palette& palette) {
  QFile file(svgPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  // Each palette key is a placeholder written in braces, so key fg replaces every "{fg}". An
  // unreadable file gives empty bytes, which RenderPng then rejects.
  for (const auto& [key, value] : palette) text.replace('{' + key + '}', value);
  return text.toUtf8();
}

std::string RenderPng(const QByteArray& svg, int width, int height) {
  QSvgRenderer renderer(svg);
  // An invalid or empty drawing yields an empty string, which MakeTheme and the application icon
  // loop treat as failure.
  if (!renderer.isValid()) return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, width, height));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The image is converted out of premultiplied alpha before being saved as PNG.
  image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
  return png.toStdString();
}

// Picture keys become lower-case file stems; for example, a key Save gives button_save.png.
QString FileKey(const char* key) { return QString::fromLatin1(key).toLower(); }

bool Fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "make_themes: %s %s\n", what, qPrintable(detail));
  return false;
}

constexpr int kButtonPixels = 72;
constexpr int kAppIconPixels[] = {16, 24, 32, 48, 64, 128, 256};

bool MakeTheme(const QString& iconDir, const QString& themePath, pictorix::ThemeEntries& entries) {
  const Palette palette = ReadPalette(themePath);
  // A palette without a name fails the whole theme.
  if (!palette.count("name")) return Fail("no name in", themePath);

  // theme.cfg is written with CRLF line ends. Buttons maps each key to its PNG entry, and Icons
  // maps each key to the file stem its size variants share.
  QString cfg = "[Theme]\r\nName=" + palette.at("name") + "\r\n\r\n[Buttons]\r\n";
  for (const char* key : pictorix::kButtonPictureKeys) {
    const QString entry = "button_" + FileKey(key) + ".png";
    const QByteArray svg = Colour(iconDir + "/button_" + FileKey(key) + ".svg", palette);
    entries[entry.toStdString()] = RenderPng(svg, kButtonPixels, kButtonPixels);
    if (entries[entry.toStdString()].empty()) return Fail("cannot render", entry);
    cfg += QString::fromLatin1(key) + "=" + entry + "\r\n";
  }
  cfg += "\r\n[Icons]\r\n";
  for (const char* key : pictorix::kIconPictureKeys) {
    const QByteArray svg = Colour(iconDir + "/" + FileKey(key) + ".svg", palette);
    for (int pixels : pictorix::kIconPixelSizes) {
      // Each icon is rendered once per size and named stem_size.png, for example save_32.png.
      const std::string entry = FileKey(key).toStdString() + "_" + std::to_string(pixels) + ".png";
      entries[entry] = RenderPng(svg, pixels, pixels);
      if (entries[entry].empty()) return Fail("cannot render", QString::fromStdString(entry));
    }
    cfg += QString::fromLatin1(key) + "=" + FileKey(key) + "\r\n";
  }
  entries["theme.cfg"] = cfg.toStdString();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: make_themes ICON_DIR THEME_DIR OUT_GFX_DIR BUILTIN_ZIP DEFAULT "
                 "APP_ICON OUT_ICON_DIR\n");
    return 2;
  }
  // The last argument 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the banner's text needs fonts, not a display
  QGuiApplication application(argc, argv);
  const QString iconDir = argv[1], themeDir = argv[2], outDir = argv[3];
  const QString builtinZip = argv[4], defaultTheme = argv[5];
  QDir().mkpath(outDir);

  bool ok = true;
  // Themes are processed in name order; a failing theme is reported and skipped, and the run goes
  // on.
  const QStringList themes = QDir(themeDir).entryList({"*.theme"}, QDir::Files, QDir::Name);
  for (const QString& themeFile : themes) {
    pictorix::ThemeEntries entries;
    const QString name = QFileInfo(themeFile).completeBaseName();
    if (!MakeTheme(iconDir, themeDir + "/" + themeFile, entries)) {
      ok = false;
      continue;
    }
    const QString zip = outDir + "/" + name + ".zip";
    // A write failure is reported, but the default-theme step below still runs.
    if (!pictorix::WriteThemeArchive(zip.toStdString(), entries)) ok = Fail("cannot write", zip);

    // The built-in archive is the default theme's entries plus the banner and logo, rendered
    // without palette substitution.
    if (name == defaultTheme) {
      const Palette none;
      entries["banner.png"] = RenderPng(Colour(iconDir + "/banner.svg", none), 360, 40);
      entries["logo.png"] = RenderPng(Colour(iconDir + "/logo.svg", none), 270, 75);
      if (!pictorix::WriteThemeArchive(builtinZip.toStdString(), entries)) {
        ok = Fail("cannot write", builtinZip);
      }
    }
  }
  const QByteArray appIcon = Colour(argv[6], {});
  for (int pixels : kAppIconPixels) {
    // There is one folder per size, for example OUT_ICON_DIR/48x48/apps/pictorix.png.
    const QString folder = QString("%1/%2x%2/apps").arg(argv[7]).arg(pixels);
    QDir().mkpath(folder);
    QFile out(folder + "/pictorix.png");
    const std::string png = RenderPng(appIcon, pixels, pixels);
    // A render, open or short-write failure is reported, and the other sizes are still written.
    if (png.empty() || !out.open(QIODevice::WriteOnly) ||
        out.write(png.data(), static_cast<qint64>(png.size())) != static_cast<qint64>(png.size())) {
      ok = Fail("cannot write", out.fileName());
    }
  }
  // The program exits with 1 if anything failed, 2 for wrong arguments and 0 otherwise.
  return ok ? 0 : 1;
}
