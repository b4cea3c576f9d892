/*
 * Checks how the text of an FTP folder listing becomes entries, first one line at a time through
 * ParseListingLine and then as a whole text through ParseListing. No server is needed, since the
 * inputs are literal strings, generated text and sample files on disk. The line tests fix what
 * name, kind, size and skip flag a line gives. The later tests build on that: they split text into
 * lines, apply the limits on entries and bytes, and report whether a listing was cut.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/net/ftp_listing.h"
#include "tests/support/test_helpers.h"

namespace ftp = engine::net::ftp;
using ftp::ListingFormat;

namespace {

// One line and the entry expected from it. Rows leave out the last field unless the line is to be
// skipped, so false is the usual case.
struct LineCase {
  const char* what;
  ListingFormat format;
  std::string line;
  std::string name;
  // 0 is a file, 1 a folder and -1 neither: a link, which still keeps its name, or a line that
  // cannot be read, which has an empty name and size 0.
  int32_t kind;
  // Below 4 GB the low 32 bits are kept as a signed number, so 3221225472 gives 3221225472 -
  // 4294967296 = -1073741824. From 4 GB on the size is 0, not the low bits: 5000000000 gives 0,
  // not 705032704.
  int32_t size;
  bool skip = false;
};

const ListingFormat M = ListingFormat::kMlsd;
const ListingFormat L = ListingFormat::kList;

TEST(FtpListingLine, ParsesTheTable) {
  const LineCase cases[] = {
      {"mlsd file", M, "type=file;size=123;modify=20240101120000; a.txt", "a.txt", 0, 123},
      {"mlsd folder", M, "type=dir;modify=20240101120000; saves", "saves", 1, 0},
      {"mlsd upper-case facts", M, "Type=File;Size=7; B.TXT", "B.TXT", 0, 7},
      {"mlsd name with blanks", M, "type=file;size=1; my file.txt", "my file.txt", 0, 1},
      {"mlsd CR kept off the name", M, "type=file;size=1; x\r", "x", 0, 1},
      {"mlsd current folder", M, "type=cdir; /home", "/home", -1, 0, true},
      {"mlsd parent folder", M, "type=pdir; ..", "..", -1, 0, true},
      {"mlsd link type", M, "type=OS.unix=symlink; l", "l", -1, 0},
      {"mlsd 4 GB exactly", M, "type=file;size=4294967296; big", "big", 0, 0},
      {"mlsd just below 4 GB", M, "type=file;size=4294967295; big", "big", 0, -1},
      {"mlsd 3 GB keeps the low bits", M, "type=file;size=3221225472; big", "big", 0, -1073741824},
      {"mlsd size beyond 64 bits", M, "type=file;size=99999999999999999999; x", "", -1, 0},
      {"mlsd size not a number", M, "type=file;size=12a; x", "", -1, 0},
      {"mlsd no type", M, "size=12; x", "", -1, 0},
      {"mlsd no name", M, "type=file;size=12;", "", -1, 0},
      {"mlsd fact without value", M, "type; x", "", -1, 0},
      {"mlsd garbage", M, "hello", "", -1, 0},
      {"unix file", L, "-rw-r--r--   1 ftp  ftp   1234 Jan 01 12:00 b.bin", "b.bin", 0, 1234},
      {"unix folder with year", L, "drwxr-xr-x 2 ftp ftp 4096 Feb 12  2024 folder", "folder", 1, 0},
      {"unix name with blanks", L, "-rw-r--r-- 1 ftp ftp 5 Mar  3 10:00 two  blanks.txt", "two  blanks.txt", 0, 5},
      {"unix without a group", L, "-rw-r--r-- 1 owner 77 Jan 01 12:00 n.txt", "n.txt", 0, 77},
      {"unix three-letter owner and group", L, "-rw-r--r-- 1 abc def 9 Dec 31 23:59 z", "z", 0, 9},
      {"unix link", L, "lrwxrwxrwx 1 ftp ftp 7 Jan 01 12:00 link -> target", "link", -1, 0},
      {"unix above 4 GB", L, "-rw-r--r-- 1 ftp ftp 5000000000 Jan 01 12:00 big", "big", 0, 0},
      {"unix dot", L, "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 .", ".", 1, 0, true},
      {"unix total line", L, "total 12", "", -1, 0, true},
      {"unix cut after the month", L, "-rw-r--r-- 1 ftp ftp 12 Jan", "", -1, 0},
      {"unix no size", L, "-rw-r--r-- 1 ftp ftp xx Jan 01 12:00 a", "", -1, 0},
      {"dos folder", L, "01-31-24  09:15PM       <DIR>          dos dir", "dos dir", 1, 0},
      {"dos file", L, "01-31-24  09:15PM                 2048 report.txt", "report.txt", 0, 2048},
      {"dos garbage size", L, "01-31-24  09:15PM  12x report.txt", "", -1, 0},
      {"list garbage", L, "garbage", "", -1, 0},
      {"blank line", L, "", "", -1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ftp::ListingEntry e = ftp::ParseListingLine(c.line, c.format);
    EXPECT_EQ(e.skip, c.skip);
    // A skipped line gives no entry to a listing, so the name, kind and size in such a row are not
    // compared.
    if (c.skip) continue;
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.size, c.size);
  }
}

// An overlong name is shortened, while an overlong line is given up as a whole. The first line has
// 18 + 1000 characters and must fit kMaxListingLine for its name to be cut at kMaxEntryName. The
// second passes the line limit by its 18 leading characters and becomes an unreadable entry, not a
// skipped one.
TEST(FtpListingLine, BoundsNamesAndLines) {
  std::string longName(1000, 'n');
  auto e = ftp::ParseListingLine("type=file;size=1; " + longName, M);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.name, std::string(ftp::kMaxEntryName, 'n'));
  auto tooLong = ftp::ParseListingLine("type=file;size=1; " + std::string(ftp::kMaxListingLine, 'n'), M);
  EXPECT_FALSE(tooLong.skip);
  EXPECT_EQ(tooLong.kind, -1);
  EXPECT_EQ(tooLong.name, "");
}

TEST(FtpListing, SplitsLinesAndLeavesOutDots) {
  // Six lines are left with three entries: the current folder, the parent folder and the blank
  // line drop out, but "nonsense" stays with kind -1. Lines may end in CR LF or in LF alone, and
  // the last needs no line end.
  auto entries = ftp::ParseListing("type=cdir; /\r\ntype=pdir; ..\r\ntype=file;size=3; a\r\n\r\nnonsense\ntype=dir; b", M);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[1].kind, -1);
  EXPECT_EQ(entries[2].name, "b");
  EXPECT_EQ(entries[2].kind, 1);
}

// A listing longer than the limit keeps its first entries and says that it
// was cut; one that just fits (blank lines after it or not) was not.
TEST(FtpListing, StopsAtTheEntryLimitAndSaysSo) {
  struct Case {
    const char* what;
    size_t lines;
    const char* after;
    bool cut;
    size_t entries;
  } cases[] = {
      {"ten over the limit", ftp::kMaxListingEntries + 10, "", true, ftp::kMaxListingEntries},
      {"one over the limit", ftp::kMaxListingEntries + 1, "", true, ftp::kMaxListingEntries},
      {"at the limit", ftp::kMaxListingEntries, "", false, ftp::kMaxListingEntries},
      {"at the limit, blank lines after", ftp::kMaxListingEntries, "\r\n\n", false, ftp::kMaxListingEntries},
      {"at the limit, one more without a line end", ftp::kMaxListingEntries, "type=dir; g", true,
       ftp::kMaxListingEntries},
      {"a few", 3, "", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (size_t i = 0; i < c.lines; ++i) text += "type=file;size=1; f\n";
    text += c.after;
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails in
    // both directions.
    bool cut = !c.cut;
    EXPECT_EQ(ftp::ParseListing(text, M, false, &cut).size(), c.entries);
    EXPECT_EQ(cut, c.cut);
  }
  // Two entries are far below the limit, so here the flag can only come from the third argument,
  // which says that the transfer was cut.
  bool cut = false;
  ftp::ParseListing("type=file;size=1; a\r\ntype=file;size=2; bc", M, true, &cut);
  EXPECT_TRUE(cut) << "a listing the transfer cut short";
}

// A listing cut short ends inside a line: that entry would carry a cut name.
TEST(FtpListing, ACutListingLeavesOutItsUnfinishedLine) {
  const std::string whole = "type=file;size=1; a\r\ntype=file;size=2; bc";
  // Blank lines fill the text up to 20 bytes below the byte limit without adding entries.
  // "type=file; abcdefgh" and its line end take exactly those 20 bytes. One more letter pushes the
  // line end past the limit, so that line counts as unfinished and is left out although the caller
  // did not report a cut.
  const std::string padding(ftp::kMaxListingBytes - 20, '\n');
  struct Case {
    const char* what;
    std::string text;
    bool cut;
    std::vector<std::string> names;
  } cases[] = {
      {"whole, without a last line end", whole, false, {"a", "bc"}},
      {"cut", whole, true, {"a"}},
      {"cut after a line end", whole.substr(0, 21), true, {"a"}},
      {"cut inside the first line", "type=file;size=1; abc", true, {}},
      {"one byte over the limit", padding + "type=file; abcdefghi\n", false, {}},
      {"at the limit", padding + "type=file; abcdefgh\n", false, {"abcdefgh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const auto& entry : ftp::ParseListing(c.text, M, c.cut)) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(FtpListing, MalformedSamplesGiveBoundedEntries) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/ftp_listing";
  int samples = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(item.path().filename().string());
    // Binary mode hands the parser the sample's bytes unchanged, line ends included.
    std::ifstream in(item.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each sample is read in both formats, whichever it resembles, as the bounds must hold for
    // either.
    for (ListingFormat format : {M, L}) {
      for (const auto& entry : ftp::ParseListing(bytes, format)) {
        EXPECT_LE(entry.name.size(), ftp::kMaxEntryName);
        EXPECT_TRUE(entry.kind >= -1 && entry.kind <= 1);
      }
    }
    ++samples;
  }
  // Without this count an empty sample folder would pass with nothing checked.
  EXPECT_GE(samples, 5);
}

}  // namespace
