// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "IniFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"
#include "TestFiles.h"

namespace {

// Points the settings location at a private folder that does not exist yet, so every
// write also proves that the folder is made.
class IniFileTest : public ::testing::Test {
protected:
  // Members are initialised in declaration order: the folder first, then FConfig from it, then
  // FXdg and FPath from FConfig. Reordering them would use a member before it exists. Destruction
  // runs backwards, so the variable's scope ends before the folder's.
  TTempFolder FTemp;
  std::string FConfig = FTemp / "config";
  TScopedEnv FXdg{"XDG_CONFIG_HOME", FConfig};
  std::string FPath = FConfig + "/quorvel.ini";

  // Stands in for a file edited by hand. It makes the folder itself, since the tests start without
  // one.
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(FConfig);
    WriteText(FPath, text);
  }
};

struct TBoolCase {
  const char* Text;
  bool IsNumber;  // false: the default comes back
  bool Value;     // the reading when it is a number
};

// The quotes keep the empty text and the blank-padded one visible in a failure message.
std::ostream& operator<<(std::ostream& out, const TBoolCase& c) { return out << '"' << c.Text << '"'; }

class IniFileReadBoolTest : public IniFileTest, public ::testing::WithParamInterface<TBoolCase> {};

// Each text is read with both defaults, so "no number" and "reads 0" stay apart.
TEST_P(IniFileReadBoolTest, ReadsNumbersAndFallsBackOtherwise) {
  const TBoolCase& c = GetParam();
  WriteSettings(std::string("[Options]\nflag=") + c.Text + "\n");
  TIniFile ini("quorvel.ini");
  // For example, "true" must give false here and true on the next line, while "0" must give false
  // both times.
  EXPECT_EQ(ini.ReadBool("Options", "flag", false), c.IsNumber ? c.Value : false);
  EXPECT_EQ(ini.ReadBool("Options", "flag", true), c.IsNumber ? c.Value : true);
}

// The limits differ by notation: decimal stops at the signed 32-bit range, so 2147483648 is
// refused, while hexadecimal may fill all 32 bits, so $FFFFFFFF counts and $100000000 does not.
// 4294967296 would wrap to 0 if it were merely truncated. A sign goes before the prefix ("-0x1",
// not "$-1"), and anything left over after the digits spoils the number. Tests are named by index
// because these texts hold characters that test names can't.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileReadBoolTest,
    ::testing::Values(TBoolCase{"1", true, true}, TBoolCase{"0", true, false}, TBoolCase{"2", true, true},
                      TBoolCase{"-1", true, true}, TBoolCase{"+1", true, true}, TBoolCase{"$1", true, true},
                      TBoolCase{"0x1", true, true}, TBoolCase{"0X1", true, true}, TBoolCase{"x1", true, true},
                      TBoolCase{"X1", true, true}, TBoolCase{"-0x1", true, true}, TBoolCase{"$0", true, false},
                      TBoolCase{"0x0", true, false}, TBoolCase{"$FFFFFFFF", true, true},
                      TBoolCase{"2147483647", true, true}, TBoolCase{"-2147483648", true, true},
                      TBoolCase{"'1'", true, true}, TBoolCase{"  1  ", true, true},
                      TBoolCase{"true", false, false}, TBoolCase{"yes", false, false},
                      TBoolCase{"1.0", false, false}, TBoolCase{"", false, false},
                      TBoolCase{"4294967296", false, false}, TBoolCase{"2147483648", false, false},
                      TBoolCase{"$100000000", false, false}, TBoolCase{"0x", false, false},
                      TBoolCase{"$", false, false}, TBoolCase{"-", false, false},
                      TBoolCase{"$-1", false, false}, TBoolCase{"0x$1", false, false},
                      TBoolCase{"1 2", false, false}, TBoolCase{"1g", false, false}),
    [](const ::testing::TestParamInfo<TBoolCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  // Not even the folder exists here, so reading has to cope with a missing path without raising.
  TIniFile ini("quorvel.ini");
  EXPECT_EQ(ini.ReadString("Options", "caption_text", "none"), "none");
  EXPECT_TRUE(ini.ReadBool("Options", "caption", true));
  EXPECT_FALSE(ini.ReadBool("Options", "caption", false));
}

// The save of the settings: the section line, then each key in the order written.
TEST_F(IniFileTest, NewFileHoldsSectionAndKeysInWriteOrder) {
  {
    // The inner block ends the writing object before the file is examined, and a second object
    // then reads it, so the values must have come through the disk.
    TIniFile ini("quorvel.ini");
    ini.WriteBool("Options", "datecaption", true);
    ini.WriteString("Options", "datecaption_text", "MM/DD/YY");
    ini.WriteBool("Options", "caption", false);
    ini.WriteString("Options", "caption_text", "Holiday at the sea");
    ini.WriteString("Options", "size_w", "");
  }
  EXPECT_EQ(ReadText(FPath),
            "[Options]\n"
            "datecaption=1\n"
            "datecaption_text=MM/DD/YY\n"
            "caption=0\n"
            "caption_text=Holiday at the sea\n"
            "size_w=\n");
  TIniFile ini("quorvel.ini");
  EXPECT_TRUE(ini.ReadBool("Options", "datecaption", false));
  EXPECT_EQ(ini.ReadString("Options", "caption_text", ""), "Holiday at the sea");
  // A key with an empty value is present, so the default "x" must not replace it.
  EXPECT_EQ(ini.ReadString("Options", "size_w", "x"), "");
}

// An update touches one line or adds one; everything else of a hand-edited file stays,
// and a new key goes after the section's last key, not after its trailing blank line.
TEST_F(IniFileTest, UpdateKeepsCommentsUnknownKeysAndOtherSections) {
  // Windows line ends, a key before any section, names in other letter case and a line without an
  // equals sign, all in one file.
  WriteSettings(
      "; written by hand\r\n"
      "stray=before any section\r\n"
      "[options]\r\n"
      "# the caption\r\n"
      "Caption_Text = old text\r\n"
      "unknown=kept\r\n"
      "no equals sign here\r\n"
      "\r\n"
      "[Other]\r\n"
      "caption_text=other section\r\n");
  TIniFile ini("quorvel.ini");
  // Matches "Caption_Text = old text" in spite of case and blanks. The whole line is rewritten in
  // the caller's spelling, so the blanks around the equals sign go too.
  ini.WriteString("Options", "caption_text", "new text");
  ini.WriteBool("OPTIONS", "size1", true);
  ini.WriteString("Extra", "k", "v");
  // An update turns every line end into a plain line feed. size1 lands after "unknown=kept", the
  // last line of the section that holds a key, and so before the line without an equals sign. A
  // new section goes to the end, after a blank line.
  EXPECT_EQ(ReadText(FPath),
            "; written by hand\n"
            "stray=before any section\n"
            "[options]\n"
            "# the caption\n"
            "caption_text=new text\n"
            "unknown=kept\n"
            "size1=1\n"
            "no equals sign here\n"
            "\n"
            "[Other]\n"
            "caption_text=other section\n"
            "\n"
            "[Extra]\n"
            "k=v\n");
  EXPECT_EQ(ini.ReadString("other", "CAPTION_TEXT", ""), "other section");
  // "stray" stands above the first section line, so it belongs to no section and can't be read
  // through one.
  EXPECT_EQ(ini.ReadString("Options", "stray", "missing"), "missing");
}

TEST_F(IniFileTest, NamesMatchWithoutLetterCase) {
  WriteSettings("[OPTIONS]\nDateCaption=1\n");
  TIniFile ini("quorvel.ini");
  EXPECT_TRUE(ini.ReadBool("Options", "datecaption", false));
  // Only the key line takes the new spelling; the section line stays as it was found.
  ini.WriteBool("options", "DATECAPTION", false);
  EXPECT_EQ(ReadText(FPath), "[OPTIONS]\nDATECAPTION=0\n");
}

// A file saved by an editor that marks it as UTF-8 keeps its mark and still reads.
TEST_F(IniFileTest, ByteOrderMarkIsNoPartOfTheSectionName) {
  // If the three mark bytes were taken as text, the first line would not start with a bracket and
  // k would belong to no section.
  WriteSettings("\xEF\xBB\xBF[Options]\nk=1\n");
  TIniFile ini("quorvel.ini");
  EXPECT_TRUE(ini.ReadBool("Options", "k", false));
  ini.WriteString("Options", "k", "0");
  EXPECT_EQ(ReadText(FPath), "\xEF\xBB\xBF[Options]\nk=0\n");
}

TEST_F(IniFileTest, FirstOfRepeatedSectionsAndKeysWins) {
  WriteSettings("[Options]\nk=first\nk=second\n[Options]\nk=third\nonly=in second\n");
  TIniFile ini("quorvel.ini");
  EXPECT_EQ(ini.ReadString("Options", "k", ""), "first");
  // The key exists, but only in the second [Options], which a lookup never reaches.
  EXPECT_EQ(ini.ReadString("Options", "only", "missing"), "missing");
  // Writing must change the same line that reading finds. Changing a later duplicate would leave
  // "first" in front of the new value.
  ini.WriteString("Options", "k", "new");
  EXPECT_EQ(ReadText(FPath), "[Options]\nk=new\nk=second\n[Options]\nk=third\nonly=in second\n");
}

struct TValueCase {
  const char* Line;
  const char* Value;
};

std::ostream& operator<<(std::ostream& out, const TValueCase& c) { return out << c.Line; }

class IniFileValueFormTest : public IniFileTest, public ::testing::WithParamInterface<TValueCase> {};

// An expected "default" means that the line holds no key k at all, which differs from an empty
// value.
TEST_P(IniFileValueFormTest, ReadsValueWithoutBlanksAndQuotes) {
  WriteSettings(std::string("[Options]\r\n") + GetParam().Line + "\r\n");
  EXPECT_EQ(TIniFile("quorvel.ini").ReadString("Options", "k", "default"), GetParam().Value);
}

// The line splits at the first equals sign, so "a=b;c#d" survives whole, and comment signs count
// only at the start of a line. One pair of matching outer quotes is removed, after the blanks
// outside it; blanks inside stay. Mixed quotes or a lone quote are no pair and remain part of the
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, IniFileValueFormTest,
    ::testing::Values(TValueCase{"k=plain", "plain"}, TValueCase{"  k \t=  two words \t", "two words"},
                      TValueCase{"k=\"quoted value\"", "quoted value"}, TValueCase{"k=' single '", " single "},
                      TValueCase{"k=\"mixed'", "\"mixed'"}, TValueCase{"k=\"", "\""}, TValueCase{"k=\"\"", ""},
                      TValueCase{"k=a=b;c#d", "a=b;c#d"}, TValueCase{"k=", ""},
                      TValueCase{";k=commented", "default"}, TValueCase{"#k=commented", "default"},
                      TValueCase{"k", "default"}, TValueCase{"K=upper", "upper"}),
    [](const ::testing::TestParamInfo<TValueCase>& info) { return "Case" + std::to_string(info.index); });

// Values that reading would change (blanks at an end, outer quotes) come back as written.
TEST_F(IniFileTest, ValuesReadBackAsWritten) {
  TIniFile ini("quorvel.ini");
  for (const std::string value : {" padded ", "\"quoted\"", "'single'", "\"\"", "\t", "x'", "'", "caf\xC3\xA9"}) {
    // The writer has to protect what reading strips: " padded " stored bare would come back as
    // "padded". Each round replaces the value of the round before under the same key.
    ini.WriteString("Options", "k", value);
    EXPECT_EQ(ini.ReadString("Options", "k", "default"), value) << ReadText(FPath);
  }
}

// A pasted caption with line breaks stays one line and changes no other key.
TEST_F(IniFileTest, LineBreakInValueCannotInjectKey) {
  TIniFile ini("quorvel.ini");
  ini.WriteBool("Options", "size1", false);
  // Each line break becomes one blank, whether it is a line feed, a carriage return or the two
  // together, so the pair before "[Evil]" leaves a single blank.
  ini.WriteString("Options", "caption_text", "x\nsize1=1\r\n[Evil]\rk=v");
  EXPECT_EQ(ReadText(FPath), "[Options]\nsize1=0\ncaption_text=x size1=1 [Evil] k=v\n");
  // The default is true, so false can come only from the stored 0.
  EXPECT_FALSE(ini.ReadBool("Options", "size1", true));
  EXPECT_EQ(ini.ReadString("Evil", "k", "missing"), "missing");
}

// A name that would change the structure is refused and the file stays as it was.
TEST_F(IniFileTest, NamesThatWouldBreakStructureAreRefused) {
  TIniFile ini("quorvel.ini");
  ini.WriteString("Options", "k", "v");
  const std::string before = ReadText(FPath);
  // An equals sign in a key would move the split, a leading bracket, semicolon or hash would turn
  // the line into a section or a comment, and a closing bracket would end a section name early. A
  // line break would start another line, and outer blanks would be lost on reading.
  const std::pair<const char*, const char*> names[] = {
      {"Options", "a=b"}, {"Options", "[x]"},    {"Options", ";c"},      {"Options", "#c"},
      {"Options", ""},    {"Options", "k\nx=1"}, {"Options", " padded"}, {"a]b", "k"},
      {"", "k"},          {"a\rb", "k"}};
  for (const auto& [section, key] : names) {
    EXPECT_THROW(ini.WriteString(section, key, "1"), EIniFileException) << section << " / " << key;
  }
  EXPECT_EQ(ReadText(FPath), before);
}

// Reading drops a byte-order mark at the start of a line, so a key written with one
// would read back as another key: "\uFEFFWidth" would set Width.
TEST_F(IniFileTest, NamesWithAByteOrderMarkAreRefused) {
  WriteSettings("[Options]\nWidth=640\n");
  const std::string before = ReadText(FPath);
  TIniFile ini("quorvel.ini");
  // The trailing tab belongs here for the same reason as the mark: reading trims it, so "Width\t"
  // would come back as Width.
  const std::pair<std::string, std::string> names[] = {{"Options", "\xEF\xBB\xBFWidth"},
                                                       {"\xEF\xBB\xBFOptions", "Width"},
                                                       {"Options", "Width\t"}};
  for (const auto& [section, key] : names) {
    try {
      ini.WriteString(section, key, "1");
      ADD_FAILURE() << "written: " << section << " / " << key;
    } catch (const EIniFileException& e) {
      // A refused name raises the same message as a failed write, so callers can't tell the two
      // apart by its text.
      EXPECT_EQ(e.Message(), "Unable to write to quorvel.ini");
    }
  }
  EXPECT_EQ(ReadText(FPath), before);
  EXPECT_EQ(ini.ReadInteger("Options", "Width", 0), 640);
}

// The names a reader finds are the ones it can read values of: each once, the first
// spelling, the keys of a section's first occurrence only.
TEST_F(IniFileTest, ListsSectionsAndKeysAsReadingFindsThem) {
  // "width=2" repeats Width in other case and "[OPTIONS]" repeats the first section, so neither
  // adds a name and Later stays hidden. The comment and the line without an equals sign hold no
  // key.
  WriteSettings("\xEF\xBB\xBF[Options]\nWidth=1\n; note=x\nwidth=2\n  Height = 3\nno key here\n"
                "[Other]\nk=v\n[OPTIONS]\nLater=4\n");
  TIniFile ini("quorvel.ini");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "Other"}));
  EXPECT_EQ(ini.ReadSection("options"), (std::vector<std::string>{"Width", "Height"}));
  // An unknown section, like the missing file below, gives an empty list and no error.
  EXPECT_EQ(ini.ReadSection("Missing"), std::vector<std::string>{});
  EXPECT_EQ(TIniFile(FTemp / "missing.ini").ReadSections(), std::vector<std::string>{});
}

TEST_F(IniFileTest, LongValueIsStoredWholeAndReadAsFirst2047Characters) {
  std::string value;
  // The cycling letters make a shifted or misplaced cut show up, which a run of one letter would
  // hide in part.
  for (int i = 0; i < 3000; ++i) value += static_cast<char>('a' + i % 26);
  TIniFile ini("quorvel.ini");
  ini.WriteString("Options", "caption_text", value);
  EXPECT_EQ(ReadText(FPath), "[Options]\ncaption_text=" + value + "\n");
  EXPECT_EQ(ini.ReadString("Options", "caption_text", ""), value.substr(0, 2047));
  // The limit applies to the caller's default as well, not only to stored text.
  EXPECT_EQ(ini.ReadString("Options", "missing", value), value.substr(0, 2047));
}

// The cut never leaves half of a UTF-8 character behind.
TEST_F(IniFileTest, LongValueIsNotCutInsideACharacter) {
  // The two-byte character fills bytes 2047 and 2048. A plain cut at 2047 would keep its first
  // half, so the result must fall back to 2046 bytes.
  const std::string value = std::string(2046, 'a') + "\xC3\xA9" + "tail";
  TIniFile ini("quorvel.ini");
  ini.WriteString("Options", "k", value);
  EXPECT_EQ(ini.ReadString("Options", "k", ""), std::string(2046, 'a'));
  // One letter fewer puts the character in bytes 2046 and 2047, where it just fits and must be
  // kept.
  const std::string fits = std::string(2045, 'a') + "\xC3\xA9" + "tail";
  ini.WriteString("Options", "k", fits);
  EXPECT_EQ(ini.ReadString("Options", "k", ""), fits.substr(0, 2047));
}

// The settings folder lies below a regular file, which stops root as well.
TEST_F(IniFileTest, UnwritableLocationRaisesWithTheNameAsOpened) {
  WriteText(FTemp / "file", "not a folder");
  // Overrides the fixture's setting for the rest of this test, so the bare name now resolves below
  // the regular file.
  TScopedEnv xdg("XDG_CONFIG_HOME", FTemp / "file/config");
  TIniFile ini("quorvel.ini");
  // The same unusable location only yields the default on reading; writing is what raises.
  EXPECT_EQ(ini.ReadString("Options", "k", "default"), "default");
  try {
    ini.WriteBool("Options", "datecaption", true);
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to quorvel.ini");
  }
}

// A write that runs out of room leaves the old file byte for byte, and no temporary file.
TEST_F(IniFileTest, FailedWriteLeavesOldFileIntact) {
  TIniFile ini("quorvel.ini");
  ini.WriteString("Options", "caption_text", "old");
  const std::string before = ReadText(FPath);
  // The outcome is stored here and checked after the block, so that neither the checks nor any
  // output they make run under the size limit.
  bool raised = false;
  std::string message;
  {
    // The limit is the size of the old file, and the new text is longer, so the write has to fail
    // partway.
    TFileSizeLimit limit(before.size());
    try {
      ini.WriteString("Options", "caption_text", "a much longer caption than before");
    } catch (const EIniFileException& e) {
      raised = true;
      message = e.Message();
    }
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(message, "Unable to write to quorvel.ini");
  EXPECT_EQ(ReadText(FPath), before);
  // Both folders are listed, since a leftover temporary file could lie beside the settings file or
  // one level up.
  EXPECT_EQ(FTemp.Names(), std::set<std::string>{"config"});
  EXPECT_EQ(std::set<std::string>({"quorvel.ini"}), TTempFolder::NamesIn(FConfig));
}

TEST_F(IniFileTest, SettingsFileThatIsAFolderReadsDefaultsAndRefusesWrites) {
  // Puts a folder at the very path of the settings file, so the name exists but can't be opened as
  // text.
  std::filesystem::create_directories(FPath);
  TIniFile ini("quorvel.ini");
  EXPECT_EQ(ini.ReadString("Options", "k", "default"), "default");
  EXPECT_THROW(ini.WriteString("Options", "k", "v"), EIniFileException);
}

TEST_F(IniFileTest, WriteFollowsSymbolicLink) {
  WriteSettings("[Options]\nk=old\n");
  const std::string link = FTemp / "link.ini";
  std::filesystem::create_symlink(FPath, link);
  TIniFile ini(link);
  ini.WriteString("Options", "k", "new");
  // Renaming a finished file over the link's own name would turn the link into a regular file and
  // leave the target old. The link must survive and its target must get the new text.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(FPath), "[Options]\nk=new\n");
}

TEST(SettingsFilePathTest, FollowsXdgConfigHomeElseHomeConfig) {
  // A made-up home will do, because this test only works out paths and neither reads nor writes a
  // file.
  TScopedEnv home("HOME", "/home/someone");
  {
    // The trailing slash must not be doubled in the joined path.
    TScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf/");
    EXPECT_EQ(SettingsFilePath("quorvel.ini"), "/srv/conf/quorvel.ini");
  }
  {
    TScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(SettingsFilePath("quorvel.ini"), "/home/someone/.config/quorvel.ini");
    EXPECT_EQ(TIniFile("quorvel.ini").FilePath(), "/home/someone/.config/quorvel.ini");
    // The name stays as given, apart from the resolved path; error messages show this shorter
    // form.
    EXPECT_EQ(TIniFile("quorvel.ini").FileName(), "quorvel.ini");
  }
  {
    // An empty variable counts as unset. Joined as it stands, it would give "/quorvel.ini" at the
    // root.
    TScopedEnv xdg("XDG_CONFIG_HOME", "");
    EXPECT_EQ(SettingsFilePath("quorvel.ini"), "/home/someone/.config/quorvel.ini");
  }
  {
    // Only absolute locations count, so the file never depends on the current folder.
    TScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf");
    EXPECT_EQ(SettingsFilePath("quorvel.ini"), "/home/someone/.config/quorvel.ini");
  }
  // An absolute name is used unchanged and never moved into the settings folder.
  EXPECT_EQ(TIniFile("/some/where/else.ini").FilePath(), "/some/where/else.ini");
}

TEST(SettingsFilePathTest, WritesUnderHomeConfigWhenXdgIsUnset) {
  TTempFolder home;
  // The new home has no .config folder yet, so the write below has to create it.
  TScopedEnv homeEnv("HOME", home.Path());
  TScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  TIniFile ini("quorvel.ini");
  ini.WriteBool("Options", "backupimage", true);
  EXPECT_EQ(ReadText(home / ".config/quorvel.ini"), "[Options]\nbackupimage=1\n");
  // A fresh object with default false shows that reading resolves to the same file as writing.
  EXPECT_TRUE(TIniFile("quorvel.ini").ReadBool("Options", "backupimage", false));
}

}  // namespace
