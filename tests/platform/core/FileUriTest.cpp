// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileUri.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TUriCase {
  const char* Name;
  std::string Uri;
  std::string Path;  // empty: refused
};

// gtest prints the parameter through this, so a case shows up by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const TUriCase& c) { return out << c.Name; }

class FileUriTest : public ::testing::TestWithParam<TUriCase> {};

// A refusal is an empty string, so one comparison serves accepted and refused addresses alike. The
// machine name is given as "Workstation" while a case writes it in small letters: host names must
// match whatever their case.
TEST_P(FileUriTest, GivesAbsoluteLocalPathsOnly) {
  EXPECT_EQ(LocalPathOfFileUri(GetParam().Uri, "Workstation"), GetParam().Path) << GetParam().Uri;
}

INSTANTIATE_TEST_SUITE_P(
    FileUri, FileUriTest,
    ::testing::Values(
        TUriCase{"EmptyHost", "file:///tmp/a.jpg", "/tmp/a.jpg"},
        TUriCase{"Localhost", "file://LocalHost/tmp/a.jpg", "/tmp/a.jpg"},
        TUriCase{"ThisMachine", "file://workstation/tmp/a.jpg", "/tmp/a.jpg"},
        TUriCase{"NoAuthority", "file:/tmp/a.jpg", "/tmp/a.jpg"},
        TUriCase{"SchemeInCapitals", "FILE:///tmp/a.jpg", "/tmp/a.jpg"},
        TUriCase{"EscapesByteForByte", "file:///tmp/caf%C3%A9%20%23%25%3f%FF.jpg", "/tmp/caf\xC3\xA9 #%?\xFF.jpg"},
        TUriCase{"Root", "file:///", "/"},
        TUriCase{"Relative", "file:relative.jpg", ""},
        TUriCase{"RelativeUpwards", "file:../../x.jpg", ""},
        TUriCase{"EmptyPath", "file:", ""},
        TUriCase{"HostWithoutPath", "file://localhost", ""},
        TUriCase{"Query", "file:///a.jpg?x", ""},
        TUriCase{"EmptyQuery", "file:///a.jpg?", ""},
        TUriCase{"Fragment", "file:///a.jpg#x", ""},
        TUriCase{"OtherMachine", "file://elsewhere/tmp/a.jpg", ""},
        TUriCase{"User", "file://me@localhost/tmp/a.jpg", ""},
        TUriCase{"Port", "file://localhost:21/tmp/a.jpg", ""},
        TUriCase{"OtherScheme", "sftp:///tmp/a.jpg", ""},
        TUriCase{"SchemePrefixOnly", "fil", ""},
        TUriCase{"BrokenEscape", "file:///tmp/a%2", ""},
        TUriCase{"NonHexEscape", "file:///tmp/a%zz.jpg", ""},
        TUriCase{"EscapedZeroByte", "file:///tmp/a%00.jpg", ""},
        TUriCase{"RawZeroByte", std::string("file:///tmp/a\0.jpg", 18), ""}),
    [](const ::testing::TestParamInfo<TUriCase>& info) { return std::string(info.param.Name); });

// Every byte of a path survives the trip through an address and back.
TEST(FileUriRoundTripTest, PathComesBackByteForByte) {
  std::string path = "/";
  // Zero is left out since no path can hold it and the parser refuses it. The counter is an int
  // because a char could never reach 256 and the loop would not end.
  for (int c = 1; c < 256; ++c) path += static_cast<char>(c);
  EXPECT_EQ(LocalPathOfFileUri(FileUriOfLocalPath(path), ""), path);
  // The round trip would also pass if both directions shared a mistake, so this pins the exact
  // escapes: space as %20, # as %23, slashes untouched.
  EXPECT_EQ(FileUriOfLocalPath("/tmp/a b#.jpg"), "file:///tmp/a%20b%23.jpg");
}

}  // namespace
