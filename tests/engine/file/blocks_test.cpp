/*
 * Checks how single files and whole folders are packed into an open file as length-prefixed blocks
 * and unpacked again. The round-trip tests build the expected bytes by hand with the two Put
 * helpers, compare them with what the write commands produced, then read the block back under
 * another name. Further tests feed in blocks with false sizes or names that point elsewhere, and
 * look at the error code and at what appeared in the overlay. The last test skips the commands and
 * runs the folder reader over memory with a sink that records what it is handed.
 */
#include "engine/commands/file.h"
#include "engine/file/blocks.h"
#include "platform/data_error.h"
#include "tests/engine/file/file_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The low byte goes first whatever the host's byte order: 7 becomes 07 00 00 00.
void PutU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One folder-block entry: name length with the zero, the name, the zero, a file block.
void PutEntry(Bytes& out, const std::string& name, const std::string& content) {
  // The stored name length includes the closing zero, so "a.txt" is written as 6. The content
  // length below counts the content alone.
  PutU32(out, static_cast<uint32_t>(name.size() + 1));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  PutU32(out, static_cast<uint32_t>(content.size()));
  out.insert(out.end(), content.begin(), content.end());
}

TEST_F(FileLibraryTest, AFileBlockRoundTrips) {
  WriteHost(data_ + "/src.txt", "payload");
  OpenToWrite(1, "pack.dat");
  WriteFileBlock(1, "src.txt");
  WriteFileBlock(1, "missing.txt");  // nothing is written for it
  CloseFile(1);
  Bytes expected;
  PutU32(expected, 7);
  for (char c : std::string("payload")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(ReadHost(overlay_ + "/pack.dat"), expected);

  OpenToRead(1, "pack.dat");
  // Neither out nor out/deep exists yet, so reading the block has to create the folders on the way
  // to its target.
  ReadFileBlock(1, "out\\deep\\copy.txt");
  CloseFile(1);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(ReadHostText(overlay_ + "/out/deep/copy.txt"), "payload");
}

// The block states 100 bytes but holds one. The existing target is the witness: its old text must
// survive, so a short block may not empty or partly overwrite it.
TEST_F(FileLibraryTest, AFileBlockLongerThanTheFileWritesNothing) {
  Bytes block;
  PutU32(block, 100);
  block.push_back('x');
  WriteHost(overlay_ + "/cut.dat", block);
  WriteHost(overlay_ + "/keep.txt", "kept");
  OpenToRead(1, "cut.dat");
  ReadFileBlock(1, "keep.txt");
  EXPECT_EQ(Error(), 8211);
  CloseFile(1);
  EXPECT_EQ(ReadHostText(overlay_ + "/keep.txt"), "kept");
}

// The packed folder is spread over both trees, with b.bin in the data folder and the rest in the
// overlay, and must come out as one set of three. Names are stored relative to the folder with
// backslashes and without "pack" itself, which lets the block be unpacked under a different name.
TEST_F(FileLibraryTest, AFolderBlockRoundTrips) {
  WriteHost(overlay_ + "/pack/a.txt", "alpha");
  WriteHost(data_ + "/pack/sub/b.bin", "\x01\x02");
  WriteHost(overlay_ + "/pack/sub/deeper/c", "");
  OpenToWrite(1, "folder.dat");
  WriteDirBlock(1, "pack");
  CloseFile(1);

  Bytes expected;
  PutU32(expected, 3);
  PutEntry(expected, "a.txt", "alpha");
  PutEntry(expected, "sub\\b.bin", "\x01\x02");
  PutEntry(expected, "sub\\deeper\\c", "");
  EXPECT_EQ(ReadHost(overlay_ + "/folder.dat"), expected);

  OpenToRead(1, "folder.dat");
  ReadDirBlock(1, "unpacked");
  CloseFile(1);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(ReadHostText(overlay_ + "/unpacked/a.txt"), "alpha");
  EXPECT_EQ(ReadHostText(overlay_ + "/unpacked/sub/b.bin"), "\x01\x02");
  // The file is empty, and ReadHostText also gives an empty string for a missing file, so only an
  // existence check can tell the two apart.
  EXPECT_TRUE(HostExists(overlay_ + "/unpacked/sub/deeper/c"));
}

// Seven entries are stated: five with refused names, one good one, and one with no name. Refused
// entries still have to be read past, or the good entry behind them would be parsed from the wrong
// place.
TEST_F(FileLibraryTest, FolderBlockNamesThatLeaveTheFolderAreRefused) {
  std::vector<platform::DataError> reported;
  platform::SetDataErrorCapture([&](const platform::DataError& e) { reported.push_back(e); });
  Bytes block;
  PutU32(block, 7);
  PutEntry(block, "..\\evil.txt", "bad");
  PutEntry(block, "sub\\..\\..\\evil2.txt", "bad");
  PutEntry(block, "/tmp/evil3.txt", "bad");
  PutEntry(block, "C:\\evil4.txt", "bad");
  PutEntry(block, "con", "bad");
  PutEntry(block, "ok.txt", "good");
  PutU32(block, 0);  // a name length of 0 skips its entry, bytes and all
  PutU32(block, 3);
  block.insert(block.end(), {'z', 'z', 'z'});
  WriteHost(overlay_ + "/evil.dat", block);

  OpenToRead(1, "evil.dat");
  // The target lies two levels down so that names climbing with ".." would still land inside the
  // overlay, where the walk below finds them.
  ReadDirBlock(1, "inbox\\in");
  // All seven entries are consumed but no read has yet run past the end, so the end flag is still
  // 0. The next byte read finds nothing and sets it; had the reader stopped early, that read would
  // have returned a leftover byte.
  EXPECT_EQ(FileEnd(1), 0);
  EXPECT_EQ(ReadByte(1), 0);
  EXPECT_EQ(FileEnd(1), 1) << "the reader stayed in step to the end";
  CloseFile(1);
  // The capture refers to the local vector, so it has to be removed before the test returns.
  platform::SetDataErrorCapture(nullptr);

  EXPECT_EQ(ReadHostText(overlay_ + "/inbox/in/ok.txt"), "good");
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(overlay_))
    if (e.is_regular_file()) written.push_back(std::filesystem::relative(e.path(), overlay_).string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"evil.dat", "inbox/in/ok.txt"}));
  // This path is shared with the rest of the machine, so a file there counts as a failure only if
  // it holds this block's content.
  EXPECT_FALSE(HostExists("/tmp/evil3.txt") && ReadHostText("/tmp/evil3.txt") == "bad");
  // One report for each refused name; the entry with a name length of 0 is skipped without one.
  EXPECT_EQ(reported.size(), 5u);
}

// The malformed samples: every one must fail cleanly, writing nothing outside
// the target folder, and a size past the end must be reported.
TEST_F(FileLibraryTest, MalformedBlocksFailCleanly) {
  for (const char* format : {"file_block", "file_folder_block"}) {
    std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed" / format;
    for (const auto& sample : std::filesystem::directory_iterator(folder)) {
      std::string name = sample.path().filename().string();
      WriteHost(overlay_ + "/sample.dat", ReadHost(sample.path().string()));
      OpenToRead(1, "sample.dat");
      // Clearing after the open makes sure the code checked below comes from reading the block.
      ClearError();
      platform::SetDataErrorCapture([](const platform::DataError&) {});
      if (std::string(format) == "file_block") {
        ReadFileBlock(1, "target\\out.bin");
        EXPECT_EQ(Error(), 8211) << name;
        EXPECT_FALSE(HostExists(overlay_ + "/target/out.bin")) << name;
      } else {
        ReadDirBlock(1, "target");
      }
      platform::SetDataErrorCapture(nullptr);
      CloseFile(1);
      for (const auto& e : std::filesystem::recursive_directory_iterator(overlay_)) {
        std::string rel = std::filesystem::relative(e.path(), overlay_).string();
        EXPECT_TRUE(rel == "sample.dat" || rel.rfind("target", 0) == 0) << name << ": " << rel;
      }
      // What one sample unpacked must go before the next, or the check that out.bin is absent
      // could see an older file.
      std::filesystem::remove_all(overlay_ + "/target");
    }
  }
}

// Plays both roles at once: BeginFile hands back the same object, so the bytes of each accepted
// file arrive at its own Write.
class CollectingSink : public engine::file::FolderBlockSink, public engine::file::ByteSink {
 public:
  engine::file::ByteSink* BeginFile(const std::string& name, uint32_t) override {
    names.push_back(name);
    return this;
  }
  void EndFile(bool complete) override { completes.push_back(complete); }
  void Refused(const std::string& name, const char*) override { refused.push_back(name); }
  bool Write(const void*, size_t size) override {
    bytes += size;
    return true;
  }
  std::vector<std::string> names, refused;
  std::vector<bool> completes;
  size_t bytes = 0;
};

// Two outcomes are kept apart. A source that ends before the stated data is truncated, while a
// block that can be walked to its end is fine even if it yields no file.
TEST(FolderBlockReader, SizesAreCheckedBeforeUse) {
  struct Case {
    const char* what;
    Bytes block;
    engine::file::BlockResult result;
    size_t files;
  };
  Bytes good;
  PutU32(good, 1);
  PutEntry(good, "a", "xy");
  // The huge count is followed by one entry, so that file is still delivered before the reader
  // runs out of data.
  Bytes hugeCount;
  PutU32(hugeCount, 0x7FFFFFFF);
  PutEntry(hugeCount, "a", "xy");
  Bytes longName;
  PutU32(longName, 1);
  PutU32(longName, 0x7FFFFFF0);
  // With its zero this name is 301 bytes. The entry is passed over without a file, and the block
  // still ends normally.
  Bytes tooLongName;
  PutU32(tooLongName, 1);
  PutEntry(tooLongName, std::string(300, 'n'), "q");
  // The name is complete but the content claims 50 bytes and has one, so the sink must not even be
  // told of the file.
  Bytes cutBlock;
  PutU32(cutBlock, 1);
  PutU32(cutBlock, 2);
  cutBlock.insert(cutBlock.end(), {'a', 0});
  PutU32(cutBlock, 50);
  cutBlock.push_back('x');
  // Read as a signed number this count is -1, which means no entries rather than about four
  // billion.
  Bytes negative;
  PutU32(negative, 0xFFFFFFFF);
  const Case cases[] = {
      {"one file", good, engine::file::BlockResult::kOk, 1},
      {"count beyond the entries", hugeCount, engine::file::BlockResult::kTruncated, 1},
      {"name length beyond the source", longName, engine::file::BlockResult::kTruncated, 0},
      {"name longer than a path", tooLongName, engine::file::BlockResult::kOk, 0},
      {"file block beyond the source", cutBlock, engine::file::BlockResult::kTruncated, 0},
      {"negative count", negative, engine::file::BlockResult::kOk, 0},
      {"empty", Bytes{}, engine::file::BlockResult::kTruncated, 0},
  };
  for (const Case& c : cases) {
    engine::file::MemorySource source(c.block.data(), c.block.size());
    CollectingSink sink;
    EXPECT_EQ(engine::file::ReadFolderBlock(source, sink), c.result) << c.what;
    EXPECT_EQ(sink.names.size(), c.files) << c.what;
  }
}

}  // namespace
