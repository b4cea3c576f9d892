/*
 * Exercises the file commands as a script would call them: numbered files, typed values, text
 * lines, folders, searches, listings and memory blocks. Most tests run a command and then look at
 * the overlay through the fixture's host helpers, or prepare host files and read them back by
 * number. Errors are left in one shared code that stays set until cleared, so tests that check
 * several failures clear it before each. Paths are resolved against the library's own working
 * folder, over the overlay first and the data folder second.
 */
#include <unistd.h>

#include <cstring>

#include "engine/commands/file.h"
#include "engine/commands/memblock.h"
#include "platform/services.h"
#include "tests/engine/file/file_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(FileLibraryTest, ValuesHaveTheEnginesEncodingsAndReadBack) {
  OpenToWrite(1, "values.dat");
  WriteLong(1, 1);
  WriteFloat(1, 0.5f);
  WriteString(1, "abc");
  CloseFile(1);
  // Numbers take four bytes, low byte first, so 0.5 (0x3F000000) ends in 3F. The string has no
  // length in front and is closed by CR LF.
  EXPECT_EQ(ReadHost(overlay_ + "/values.dat"),
            (Bytes{0x01, 0, 0, 0, 0, 0, 0, 0x3F, 0x61, 0x62, 0x63, 0x0D, 0x0A}));

  OpenToRead(1, "values.dat");
  EXPECT_EQ(ReadLong(1), 1);
  EXPECT_EQ(ReadFloat(1), 0.5f);
  EXPECT_STREQ(ReadString(1), "abc");
  // The end flag follows a read that ran out of data, not the position: after the last line it is
  // still 0, and only the next, empty read sets it. Closing the file makes it 0 again.
  EXPECT_EQ(FileEnd(1), 0);
  EXPECT_STREQ(ReadString(1), "");
  EXPECT_EQ(FileEnd(1), 1);
  CloseFile(1);
  EXPECT_EQ(FileEnd(1), 0);
  EXPECT_EQ(Error(), 0);
}

TEST_F(FileLibraryTest, BytesWordsAndWholeNumberFloats) {
  OpenToWrite(2, "mixed.dat");
  WriteByte(2, 0x1FF);  // the low byte only
  WriteWord(2, 65535);
  WriteLong(2, -2);
  WriteFloat(2, 3);  // an integer argument is written as the float 3.0
  CloseFile(2);
  // One byte, two for the word, four for -2 (0xFFFFFFFE) and four for 3.0 (0x40400000).
  EXPECT_EQ(ReadHost(overlay_ + "/mixed.dat"),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40, 0x40}));
  OpenToRead(2, "mixed.dat");
  int32_t byte = 0, word = 0, value = 0;
  float number = 0;
  // These variants return the value and also store it in the variable. Bytes and words come back
  // unsigned, as 255 and 65535 rather than -1.
  EXPECT_EQ(ReadByteTo(2, byte), 255);
  EXPECT_EQ(ReadWordTo(2, word), 65535);
  EXPECT_EQ(ReadLongTo(2, value), -2);
  EXPECT_EQ(ReadFloatTo(2, number), 3.0f);
  EXPECT_EQ(byte, 255);
  EXPECT_EQ(word, 65535);
  EXPECT_EQ(value, -2);
  EXPECT_EQ(number, 3.0f);
  EXPECT_EQ(FileEnd(2), 0);
  EXPECT_EQ(ReadLong(2), 0);
  EXPECT_EQ(FileEnd(2), 1);
  CloseFile(2);
}

TEST_F(FileLibraryTest, LinesEndAtControlBytesAndCrTakesOneMore) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // then the end of the file
  };
  // The explicit length 7 keeps the text behind the embedded zero, which would otherwise end the
  // string. Some literals are broken before a letter such as "e" because a hex escape would take
  // it as another digit.
  const Case cases[] = {
      {"a tab is kept", std::string("a\tb\r\nc\r\n"), {"a\tb", "c"}},
      {"LF alone consumes nothing more", std::string("one\ntwo\r\n"), {"one", "two"}},
      {"a zero byte ends the line", std::string("ab\0cd\r\n", 7), {"ab", "cd"}},
      {"CR takes any one byte after it", std::string("x\rYz\r\n"), {"x", "z"}},
      {"high bytes are text", std::string("caf\xE9\r\n"), {"caf\xE9"}},
      {"a last line without an end", std::string("tail"), {}},
      // Saved as UTF-8 by a Windows editor: the mark goes and the lines come
      // in the game's code page, as the same file saved as Windows-1252.
      {"a UTF-8 byte-order mark", std::string("\xEF\xBB\xBFK\xC3\xB6nigreich\r\nStra\xC3\x9F" "e\r\n"),
       {"K\xF6nigreich", "Stra\xDF" "e"}},
      {"Windows-1252 bytes that begin like the mark", std::string("\xEF\xBBx\r\n"), {"\xEF\xBBx"}},
      {"the mark counts only at the start", std::string("a\r\n\xEF\xBB\xBF" "b\r\n"), {"a", "\xEF\xBB\xBF" "b"}},
  };
  for (const Case& c : cases) {
    WriteHost(overlay_ + "/lines.txt", c.bytes);
    OpenToRead(3, "lines.txt");
    for (const std::string& line : c.lines) {
      const char* got = ReadString(3);
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_EQ(got, line) << c.what;
      EXPECT_EQ(FileEnd(3), 0) << c.what;
    }
    // One more read after the listed lines has to reach the end. With CR LF files it gives an
    // empty string; the file holding just "tail" gives its text and sets the end flag in the same
    // read.
    const char* last = ReadString(3);
    ASSERT_NE(last, nullptr) << c.what;
    EXPECT_EQ(std::string(last), c.lines.empty() ? std::string("tail") : "") << c.what;
    EXPECT_EQ(FileEnd(3), 1) << c.what;
    CloseFile(3);
  }
}

TEST_F(FileLibraryTest, OpeningRaisesItsCodes) {
  WriteHost(overlay_ + "/there.txt", "old");
  // Read and write opens share one signature, so both fit the same table through a function
  // pointer.
  struct Case { const char* what; void (*open)(int32_t, const char*); int32_t n; const char* path; int32_t code; };
  const Case cases[] = {
      {"read number 65", OpenToRead, 65, "there.txt", 8213},
      {"read number 0", OpenToRead, 0, "there.txt", 8213},
      {"read a missing file", OpenToRead, 1, "missing.txt", 105},
      {"read a null path", OpenToRead, 1, nullptr, 105},
      {"write number 65", OpenToWrite, 65, "new.txt", 8213},
      {"write over an existing file (dropped)", OpenToWrite, 1, "there.txt", 0},
  };
  for (const Case& c : cases) {
    ClearError();
    c.open(c.n, c.path);
    EXPECT_EQ(Error(), c.code) << c.what;
    // Number 1 must stay free after every case, including the dropped write, which fails without
    // raising a code.
    EXPECT_EQ(FileOpen(1), 0) << c.what;
  }
  EXPECT_EQ(ReadHostText(overlay_ + "/there.txt"), "old");

  // Reading on a number already in use raises 8203, whereas writing on it is ignored silently and
  // creates no file.
  OpenToRead(1, "there.txt");
  ClearError();
  OpenToRead(1, "there.txt");
  EXPECT_EQ(Error(), 8203);
  ClearError();
  OpenToWrite(1, "other.txt");  // an open number is dropped, not raised
  EXPECT_EQ(Error(), 0);
  EXPECT_FALSE(HostExists(overlay_ + "/other.txt"));
  // A folder that exists in neither tree makes no file.
  OpenToWrite(2, "nowhere\\new.txt");
  EXPECT_EQ(FileOpen(2), 0);
}

// Number 4 is open while the loop tries a closed number (5) and three outside the range. A null
// string marks a number that cannot be read, unlike the empty string given at the end of a file.
TEST_F(FileLibraryTest, BadOrClosedNumbersRecordNothingAndGiveZero) {
  WriteHost(overlay_ + "/w.dat", "");
  OpenToRead(4, "w.dat");
  for (int32_t n : {0, 5, 65, -1}) {
    ClearError();
    EXPECT_EQ(ReadByte(n), 0) << n;
    EXPECT_EQ(ReadWord(n), 0) << n;
    EXPECT_EQ(ReadLong(n), 0) << n;
    EXPECT_EQ(ReadFloat(n), 0.0f) << n;
    EXPECT_EQ(ReadFloatValue(n), 0.0f) << n;
    EXPECT_EQ(ReadString(n), nullptr) << n;
    WriteLong(n, 7);
    WriteString(n, "x");
    SkipBytes(n, 3);
    CloseFile(n);
    EXPECT_EQ(FileOpen(n), 0) << n;
    EXPECT_EQ(FileEnd(n), 0) << n;
    EXPECT_EQ(Error(), 0) << n;
  }
  // The CloseFile calls on the other numbers must not have touched this one.
  EXPECT_EQ(FileOpen(4), 1);
  // Writing to a file open for reading fails without a trace.
  WriteLong(4, 9);
  CloseFile(4);
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(ReadHost(overlay_ + "/w.dat").empty());
}

TEST_F(FileLibraryTest, ReadsPreferTheOverlayAndWritesNeverTouchTheData) {
  WriteHost(data_ + "/menues/main.png", "from data");
  WriteHost(data_ + "/menues/only-data.txt", "d");
  // Lookups ignore case and accept backslashes, so both spellings reach menues/main.png; its size
  // 9 is the length of "from data".
  EXPECT_EQ(FileExists("Menues\\Main.png"), 1);
  EXPECT_EQ(FileSize("MENUES\\MAIN.PNG"), 9);
  OpenToRead(1, "Menues\\Main.png");
  EXPECT_STREQ(ReadString(1), "from data");
  CloseFile(1);

  // The data file does not count as existing for a new file: the overlay's shadows it.
  OpenToWrite(1, "Menues\\Main.png");
  WriteString(1, "from overlay");
  CloseFile(1);
  EXPECT_EQ(ReadHostText(data_ + "/menues/main.png"), "from data");
  OpenToRead(1, "menues\\main.png");
  EXPECT_STREQ(ReadString(1), "from overlay");
  CloseFile(1);

  SetCurrentFolder("menues");
  ListFiles();
  const engine::core::Checklist& list = engine::core::GetCoreData()->Checklist;
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.count; ++i) names.push_back(list.rows[i].text);
  // main.png now exists in both trees but is listed once, merged with the file that only the data
  // folder has.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "main.png", "only-data.txt"}));
  EXPECT_EQ(list.valid, 1);

  // Deleting removes just the overlay's copy and reports 1. A name found only in the data folder
  // gives 0.
  EXPECT_EQ(DeleteFile("main.png"), 1);
  EXPECT_EQ(DeleteFile("only-data.txt"), 0);  // the data folder is never changed
  EXPECT_TRUE(HostExists(data_ + "/menues/only-data.txt"));
  EXPECT_EQ(FileExists("main.png"), 1);  // the shipped file shows again
  EXPECT_STREQ(GetCurrentFolder(), "\\menues");
}

TEST_F(FileLibraryTest, AFailedReplaceWriteLeavesTheOldFileWhole) {
  WriteHost(overlay_ + "/saves/game.sav", "the old save");
  platform::fs::InjectReplaceWriteFailure(1);
  OpenToReplace(1, "saves\\game.sav");
  ASSERT_EQ(FileOpen(1), 1);
  std::string big(100000, 'x');  // more than the write buffer, so the failure happens before the close
  WriteString(1, big.c_str());
  CloseFile(1);
  // The failure is switched off before the checks so that the second replace below can succeed.
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/game.sav"), "the old save");
  // Counting the folder's entries shows that the partly written data was removed too, not merely
  // kept away from the old save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(overlay_ + "/saves"), {}), 1)
      << "no temporary file is left behind";

  OpenToReplace(1, "saves\\game.sav");
  WriteString(1, "new");
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/game.sav"), "the old save") << "replaced only at the close";
  CloseFile(1);
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/game.sav"), "new\r\n");
}

TEST_F(FileLibraryTest, MemoryBlocksRoundTripThroughFiles) {
  MakeMemblock(1, 6);
  for (int i = 0; i < 6; ++i) WriteMemblockByte(1, i, 10 * i);
  OpenToWrite(1, "block.dat");
  WriteMemblock(1, 1);
  WriteMemblockBytes(1, 1);
  CloseFile(1);
  // The first command writes the size as four bytes and then the content, the second the content
  // alone: 4 + 6 + 6 = 16 bytes.
  EXPECT_EQ(ReadHost(overlay_ + "/block.dat"), (Bytes{6, 0, 0, 0, 0, 10, 20, 30, 40, 50, 0, 10, 20, 30, 40, 50}));

  // The block is deleted first so that the read has to create it again from the stored size.
  DeleteMemblock(1);
  OpenToRead(1, "block.dat");
  ReadMemblock(1, 1);
  EXPECT_EQ(Error(), 0);
  ASSERT_EQ(MemblockSize(1), 6);
  EXPECT_EQ(MemblockByte(1, 5), 50);
  CloseFile(1);

  OpenToRead(1, "block.dat");
  // This command takes the block number first and the file number second. It treats the file as
  // plain bytes, so all 16 go into the block and byte 0 is the low byte of the stored size.
  MakeMemblockFromFile(2, 1);
  EXPECT_EQ(MemblockSize(2), 16);
  EXPECT_EQ(MemblockByte(2, 0), 6);
  CloseFile(1);

  struct Case { const char* what; void (*command)(int32_t, int32_t); int32_t n, block, code; };
  // The file is open for reading, yet the write cases for block 0 and block 40 still raise their
  // own codes, so the block number is checked whether or not the file could be written.
  OpenToRead(1, "block.dat");
  const Case cases[] = {
      {"write to number 65", WriteMemblock, 65, 1, 8213},
      {"write to a closed number", WriteMemblock, 9, 1, 8204},
      {"block 256", ReadMemblock, 1, 256, 5101},
      {"block 0", WriteMemblock, 1, 0, 5101},
      {"missing block", WriteMemblock, 1, 40, 5103},
  };
  for (const Case& c : cases) {
    ClearError();
    c.command(c.n, c.block);
    EXPECT_EQ(Error(), c.code) << c.what;
  }
  CloseFile(1);
}

TEST_F(FileLibraryTest, AMemoryBlockSizeBeyondTheFileMakesNoBlock) {
  // A stated size of 1000 with two bytes behind it.
  WriteHost(overlay_ + "/short.dat", Bytes{0xE8, 0x03, 0, 0, 1, 2});
  MakeMemblock(3, 4);
  // A recognisable value in the old block shows that the failed read neither replaced nor altered
  // it.
  WriteMemblockDword(3, 0, 1234);
  OpenToRead(1, "short.dat");
  ReadMemblock(1, 3);
  EXPECT_EQ(Error(), 8211);
  EXPECT_EQ(MemblockSize(3), 4) << "the old block stays";
  EXPECT_EQ(MemblockDword(3, 0), 1234);
  CloseFile(1);

  WriteHost(overlay_ + "/empty.dat", Bytes{});
  OpenToRead(1, "empty.dat");
  ClearError();
  // With no bytes to take, the command raises the same code and creates no block, rather than one
  // of size 0.
  MakeMemblockFromFile(4, 1);
  EXPECT_EQ(Error(), 8211);
  EXPECT_EQ(MemblockExists(4), 0);
  CloseFile(1);
}

TEST_F(FileLibraryTest, WholeFileCommands) {
  WriteHost(overlay_ + "/a.bin", Bytes{1, 2, 3});
  WriteHost(overlay_ + "/b.bin", Bytes{9});
  CopyFile("a.bin", "b.bin");
  EXPECT_EQ(ReadHost(overlay_ + "/b.bin"), Bytes{9}) << "an existing destination is left alone";
  CopyFile("a.bin", "c.bin");
  EXPECT_EQ(ReadHost(overlay_ + "/c.bin"), (Bytes{1, 2, 3}));

  // b.bin already exists, so the rename is dropped and the source stays; with a free name it goes
  // through.
  RenameFile("c.bin", "b.bin");
  EXPECT_TRUE(HostExists(overlay_ + "/c.bin"));
  RenameFile("c.bin", "d.bin");
  EXPECT_FALSE(HostExists(overlay_ + "/c.bin"));
  EXPECT_EQ(ReadHost(overlay_ + "/d.bin"), (Bytes{1, 2, 3}));

  // Offsets count from 0, so a file of three bytes accepts 0 to 2. Writes beyond that do not
  // extend the file, and reads outside give 0.
  WriteByteToFile("d.bin", 1, 200);
  WriteByteToFile("d.bin", 3, 7);  // outside: nothing
  EXPECT_EQ(ReadHost(overlay_ + "/d.bin"), (Bytes{1, 200, 3}));
  EXPECT_EQ(ReadByteFromFile("d.bin", 1), 200);
  EXPECT_EQ(ReadByteFromFile("d.bin", 3), 0);
  EXPECT_EQ(ReadByteFromFile("d.bin", -1), 0);

  // Unlike opening for writing, which leaves an existing file alone, this empties it.
  MakeFile("d.bin");
  EXPECT_TRUE(ReadHost(overlay_ + "/d.bin").empty());
  EXPECT_EQ(PathExists("d.bin"), 1);
  EXPECT_EQ(FileExists("nothing"), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
  EXPECT_EQ(FileSize("nothing"), 0);
  // The code is never cleared in this test, so this one check covers every refused command above.
  EXPECT_EQ(Error(), 0);
}

// The working folder belongs to the library alone: the process's own folder is taken before and
// after and must be the same.
TEST_F(FileLibraryTest, FoldersMoveTheWorkingFolderNotTheProcess) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  platform::RecordingMessageBox boxes;
  platform::SetMessageBoxService(&boxes);

  MakeDirectory("saves");
  MakeDirectory("a\\b");  // the parent does not exist: one folder at a time
  EXPECT_TRUE(std::filesystem::is_directory(overlay_ + "/saves"));
  EXPECT_FALSE(HostExists(overlay_ + "/a"));

  // The folder was made as "saves" and is found as "Saves"; the current folder later reads back in
  // the spelling given here.
  SetCurrentFolder("Saves");
  EXPECT_EQ(Error(), 0);
  OpenToWrite(1, "one.sav");
  CloseFile(1);
  EXPECT_TRUE(HostExists(overlay_ + "/saves/one.sav"));
  EXPECT_EQ(FileExists("..\\saves\\one.sav"), 1);

  SetCurrentFolder("no such folder");
  EXPECT_EQ(Error(), 8003);
  EXPECT_EQ(boxes.last_text, "Path:no such folder");
  EXPECT_EQ(boxes.last_caption, "Path Cannot Be Found");
  // A failed change keeps the previous folder, so later relative paths still resolve as before.
  EXPECT_STREQ(GetCurrentFolder(), "\\Saves");
  ClearError();
  SetCurrentFolder(nullptr);
  EXPECT_EQ(Error(), 8003);

  // Going back to the root is needed for the plain name "saves" to resolve. The folder still holds
  // one.sav, so deleting it must take the contents along; the second attempt finds nothing and
  // gives 0.
  SetCurrentFolder("\\");
  EXPECT_EQ(DeleteDirectory("saves"), 1);
  EXPECT_FALSE(HostExists(overlay_ + "/saves"));
  EXPECT_EQ(DeleteDirectory("saves"), 0);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  // The recording box is a local, so it is unregistered before it goes out of scope.
  platform::SetMessageBoxService(nullptr);
}

TEST_F(FileLibraryTest, SearchWalksTheWorkingFolder) {
  WriteHost(overlay_ + "/maps/b.map", "b");
  WriteHost(data_ + "/maps/a.map", "a");
  std::filesystem::create_directories(overlay_ + "/maps/sub");
  SetCurrentFolder("maps");
  // Before a search starts there is no current entry, shown by type -1 and an empty name. The same
  // state returns once the search has run out.
  EXPECT_EQ(FindFileType(), -1);
  EXPECT_STREQ(FindFileName(), "");
  FindFirst();
  std::vector<std::pair<std::string, int32_t>> seen;
  // FindFirst already stands on the first entry, so each pass records before it advances. The code
  // is cleared ahead of FindNext so that 8002 can only mean that this step found no more.
  for (;;) {
    seen.emplace_back(FindFileName(), FindFileType());
    EXPECT_EQ(std::strlen(FindFileModified()), 24u);
    ClearError();
    FindNext();
    if (Error() == 8002) break;
  }
  // Type 1 is a folder and 0 a file. Entries from both trees come in one sorted sequence, with
  // a.map from the data folder ahead of the overlay's b.map.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                      {".", 1}, {"..", 1}, {"a.map", 0}, {"b.map", 0}, {"sub", 1}}));
  EXPECT_EQ(FindFileType(), -1);
  EXPECT_STREQ(FindFileName(), "");
}

TEST_F(FileLibraryTest, ALongListingGrowsTheChecklistBeforeWriting) {
  // Numbering from 1000 keeps every name the same width, so text order equals number order: f1000
  // to f1299.
  for (int i = 0; i < 300; ++i) WriteHost(overlay_ + "/many/f" + std::to_string(1000 + i), "");
  SetCurrentFolder("many");
  ListFiles();
  const engine::core::Checklist& list = engine::core::GetCoreData()->Checklist;
  // The two dot entries come before the 300 files, so the files fill rows 2 to 301.
  ASSERT_EQ(list.count, 302);
  EXPECT_EQ(list.capacity, 512);
  EXPECT_STREQ(list.rows[2].text, "f1000");
  EXPECT_STREQ(list.rows[301].text, "f1299");
  EXPECT_EQ(list.rows[0].a, 1);
  EXPECT_EQ(list.rows[301].a, 0);
  EXPECT_GE(list.rows[301].textCapacity, 5);
  // The reference still names the same checklist, so the emptied count and the cleared valid mark
  // show up through it.
  ListDrives();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.valid, 0);
}

}  // namespace
