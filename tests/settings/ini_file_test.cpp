/*
 * Checks the INI helpers: how IniDocument splits groups, keys and values and chooses between UTF-8
 * and Latin-1, how leading numbers are parsed, how floats are written, and that
 * WriteFileAtomically replaces a file whole or leaves it as it was.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pictorix {
namespace {

TEST(IniDocument, SyntaxRules) {
  // Lines before any group are dropped. Leading blanks and tabs are skipped, so the indented group
  // and comment still count. Lines starting with ";" and lines without "=" are no keys. Names
  // match in any case, and the first of two equal keys wins.
  const IniDocument doc = IniDocument::Parse(
      "orphan = never read\r\n"
      "  [Main]\r"
      "\t; comment = not a key\n"
      "  Name   =   padded value \t\r\n"
      "NAME = second wins never\n"
      "no equals sign here\n"
      "Empty =\n"
      "eq = a=b\n"
      "[main]\n"
      "Later = in the second group of the same name\n"
      "[Open bracket\n"
      "k = v\n");
  EXPECT_EQ(doc.Raw("", "orphan"), std::nullopt);
  // Raw trims blanks before the value but keeps those after it; ReadText trims both sides.
  EXPECT_EQ(doc.Raw("MAIN", "name"), "padded value \t");
  EXPECT_EQ(doc.ReadText("main", "Name", "x"), "padded value");
  EXPECT_EQ(doc.Raw("Main", "comment"), std::nullopt);
  EXPECT_EQ(doc.Raw("Main", "; comment"), std::nullopt);
  // An empty value is read as empty, not as the fallback.
  EXPECT_EQ(doc.ReadText("Main", "Empty", "fallback"), "");
  // Only the first "=" splits key from value.
  EXPECT_EQ(doc.Raw("Main", "eq"), "a=b");
  // A second group with the same name is not read.
  EXPECT_EQ(doc.Raw("Main", "Later"), std::nullopt);
  // A group line without "]" still opens a group under that name.
  EXPECT_EQ(doc.ReadText("Open bracket", "k", ""), "v");
  EXPECT_EQ(doc.ReadInt("Main", "missing", 42), 42);
}

// A file with the mark, or one that is wholly well-formed UTF-8, is read as UTF-8. Otherwise every
// byte is taken as Latin-1, so each byte at 0x80 or above becomes two UTF-8 bytes.
TEST(IniDocument, EncodingIsUtf8WhenMarkedOrWellFormedAndLatin1Otherwise) {
  const struct {
    const char* bytes;
    const char* read;  // UTF-8
  } cases[] = {
      {"\xEF\xBB\xBF[G]\nk = caf\xC3\xA9\n", "caf\xC3\xA9"},
      // A hand-edited file without the mark: the copyright sign stays one character.
      {"[G]\nk = \xC2\xA9 Studio\n", "\xC2\xA9 Studio"},
      {"[G]\nk = caf\xE9\n", "caf\xC3\xA9"},
      // One byte that is no UTF-8 makes the whole file Latin-1, the valid-looking pair too.
      {"[G]\nk = \xC2\xA9 caf\xE9\n", "\xC3\x82\xC2\xA9 caf\xC3\xA9"},
      // Overlong and surrogate forms are not UTF-8 either.
      {"[G]\nk = \xC0\xAF\n", "\xC3\x80\xC2\xAF"},
      {"[G]\nk = \xED\xA0\x80\n", "\xC3\xAD\xC2\xA0\xC2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IniDocument::Parse(c.bytes).ReadText("G", "k", ""), c.read) << c.bytes;
  }
}

TEST(IniValues, LeadingIntegerAndFloatRules) {
  // Digits are read up to the first non-digit. A sign must touch the digits, and empty text gives
  // 0. 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits.
  EXPECT_EQ(ParseLeadingInt("42px"), 42);
  EXPECT_EQ(ParseLeadingInt("-0012"), -12);
  EXPECT_EQ(ParseLeadingInt("- 5"), 0);
  EXPECT_EQ(ParseLeadingInt(""), 0);
  EXPECT_EQ(ParseLeadingInt("4294967297"), 1);  // wraps, never traps
  // Floats are written with six decimals.
  EXPECT_EQ(FormatIniFloat(1.0f), "1.000000");
  EXPECT_EQ(FormatIniFloat(-0.5f), "-0.500000");
  // Only "+2.5" is read; the exponent is not part of the number.
  EXPECT_FLOAT_EQ(ParseIniFloat("+2.5e3"), 2.5f);
  EXPECT_FLOAT_EQ(ParseIniFloat(".5"), 0.5f);
}

TEST(WriteFileAtomically, ReplacesWholeOrNotAtAll) {
  testing::TempDir dir;
  const std::string path = dir.File("config.ini");
  testing::WriteBytes(path, "old");
  // When the given check returns false, the write fails and the old contents stay.
  EXPECT_FALSE(WriteFileAtomically(path, "new", [] { return false; }));
  EXPECT_EQ(testing::ReadBytes(path), "old");
  EXPECT_TRUE(WriteFileAtomically(path, "new"));
  EXPECT_EQ(testing::ReadBytes(path), "new");
  // No temporary file is left behind either way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
  // A missing folder makes the write fail.
  EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/folder/config.ini"), "x"));
}

}  // namespace
}  // namespace pictorix
