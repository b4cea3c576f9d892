/*
 * Exercises the system commands through the state they share: the core data block that SetUp hands
 * to the module, and one error record. A refused checklist read or library call in these tests
 * returns 0 or null at most, so the reason has to be read from the record's code. That code
 * outlives the call that set it, so tests zero it where an old value could let a check pass.
 * Checklist rows are written from index 0 but read from index 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/commands/system.h"
#include "engine/core/checklist.h"
#include "engine/core/core.h"
#include "engine/system/system.h"

namespace {
using namespace engine::core;

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTests();
    SetCoreErrorHandler(ErrorState());
    engine::system::Constructor();
    engine::system::SetErrorHandler(ErrorState());
    engine::system::PassCoreData(GetCoreData());
    GetCoreData()->AllocString = &AllocString;
  }
  void TearDown() override { engine::system::Destructor(); }
  static int32_t Code() { return ErrorState()->code; }

  // A filler's two passes: size every row, then write them.
  static void Fill(int rows) {
    // The longest text Fill is used for, "row299", takes 7 bytes with its terminator, so 8 is
    // enough.
    for (int i = 0; i < rows; ++i) SizeChecklist(i, 8);
    for (int i = 0; i < rows; ++i) {
      std::string text = "row" + std::to_string(i);
      SetChecklistRow(i, text.c_str(), i, i * 2, i * 3, i * 4);
    }
    FinishChecklist(true, true);
  }
};

TEST_F(SystemTest, ReadingAnEmptyChecklistRaises9005) {
  ::EmptyChecklist();
  EXPECT_EQ(ChecklistValueA(1), 0);
  EXPECT_EQ(Code(), 9005);
  EXPECT_EQ(ChecklistString(1), nullptr);
}

TEST_F(SystemTest, ThreeHundredRowsKeepEveryValue) {
  Fill(300);
  // Row 255 is the first above capacity - 2 at 256, so one doubling holds all 300 rows.
  EXPECT_EQ(GetCoreData()->Checklist.capacity, 512);
  EXPECT_EQ(ChecklistQuantity(), 300);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_EQ(ChecklistValueA(i), i - 1);
    ASSERT_EQ(ChecklistValueD(i), (i - 1) * 4);
  }
  EXPECT_STREQ(ChecklistString(300), "row299");
  EXPECT_STREQ(ChecklistString(1), "row0");
}

TEST_F(SystemTest, GrowingTheTableKeepsEachRowsText) {
  SizeChecklist(0, 10);
  SetChecklistRow(0, "first", 1, 2, 3, 4);
  SizeChecklist(255, 3);  // above capacity - 2: the table doubles
  EXPECT_EQ(GetCoreData()->Checklist.capacity, 512);
  EXPECT_STREQ(GetCoreData()->Checklist.rows[0].text, "first");
  EXPECT_GE(GetCoreData()->Checklist.rows[0].textCapacity, 10);
}

TEST_F(SystemTest, ChecklistReadErrors) {
  Fill(12);
  struct Case {
    int32_t index;
    int32_t code;
  };
  for (Case c : {Case{0, 9001}, Case{513, 9001}, Case{13, 9002}}) {
    // Both 0 and 513 expect 9001, so without this reset the second could pass on the first one's
    // code.
    ErrorState()->code = 0;
    EXPECT_EQ(ChecklistValueB(c.index), 0);
    EXPECT_EQ(Code(), c.code) << c.index;
  }
  EXPECT_STREQ(ChecklistString(12), "row11");
  ErrorState()->code = 0;
  EXPECT_EQ(ChecklistString(13), nullptr);
  EXPECT_EQ(Code(), 9002);
  // The two flags guard separate reads: the first off makes values fail with 9004, the second off
  // makes strings fail with 9003.
  FinishChecklist(false, true);
  EXPECT_EQ(ChecklistValueC(1), 0);
  EXPECT_EQ(Code(), 9004);
  FinishChecklist(true, false);
  EXPECT_EQ(ChecklistString(1), nullptr);
  EXPECT_EQ(Code(), 9003);
  ::EmptyChecklist();
  EXPECT_EQ(ChecklistQuantity(), 0);
  // Row 3 held 3 in this field, so -1 shows that emptying resets the rows as well as the count.
  EXPECT_EQ(GetCoreData()->Checklist.rows[3].a, -1);
}

TEST_F(SystemTest, LibrariesByNumber) {
  // 0 and 256 lie just outside the accepted library numbers.
  for (int32_t bad : {0, 256}) {
    ErrorState()->code = 0;
    LoadDll("whatever.so", bad);
    EXPECT_EQ(Code(), 9705) << bad;
  }
  ErrorState()->code = 0;
  DeleteDll(5);
  EXPECT_EQ(Code(), 9702);
  LoadDll("no-such-library.so", 5);  // silent: the slot stays empty
  EXPECT_EQ(DllExists(5), 0);

  const char* libc = nullptr;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                "/lib64/libc.so.6"}) {
    if (std::filesystem::exists(candidate)) {
      libc = candidate;
      break;
    }
  }
  if (!libc) GTEST_SKIP() << "no libc found to load";
  ErrorState()->code = 0;
  LoadDll(libc, 5);
  ASSERT_EQ(DllExists(5), 1);
  EXPECT_EQ(DllCallExists(5, "abs"), 1);
  const int32_t args[] = {-42};
  EXPECT_EQ(CallDll(5, "abs", args, 1), 42);
  EXPECT_EQ(CallDll(5, "no_such_function", args, 1), 0);
  EXPECT_EQ(Code(), 9704);
  // Slot 5 is still occupied, so loading again is an error; it must be deleted first.
  LoadDll(libc, 5);
  EXPECT_EQ(Code(), 9703);
  DeleteDll(5);
  EXPECT_EQ(DllExists(5), 0);
}

TEST_F(SystemTest, EscapeAndSystemKeysAndExitMessage) {
  GetCoreData()->EscapeQuits = 1;
  DisableEscapeKey();
  EXPECT_EQ(GetCoreData()->EscapeQuits, 0);
  EnableEscapeKey();
  EXPECT_EQ(GetCoreData()->EscapeQuits, 1);
  EnableSystemKeys();
  EXPECT_EQ(GetCoreData()->SystemKeysEnabled, 1);
  DisableSystemKeys();
  EXPECT_EQ(GetCoreData()->SystemKeysEnabled, 0);
  SetExitMessage("Bye", "Valtoria");
  EXPECT_STREQ(GetCoreData()->ExitMessage, "Bye");
  EXPECT_STREQ(GetCoreData()->ExitCaption, "Valtoria");
  EXPECT_GT(PhysicalMemory(), 0);
  EXPECT_GT(FreeMemory(), 0);
  EXPECT_LE(FreeMemory(), PhysicalMemory());
}

}  // namespace
