/*
 * Feeds platform events to the message pump and checks what they leave in CoreData and in the
 * query functions. A pushed event has no effect until PumpMessages runs, so the tests push first,
 * pump, and then look. PumpMessages returns 1 once a quit has been seen, and CheckEngineRunning is
 * false from then on. The pump also runs registered steps, which record themselves in g_steps.
 */
#include <cstring>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "platform/window_null.h"

namespace window_test {
using namespace engine::core;

int32_t DisplayCtor() { return 1; }

class WindowTest : public EngineTest {
 protected:
  // Starts the engine with a display constructor as the only filled entry. It must come first in a
  // test, as it sets defaults such as EscapeQuits = 1 that a test may then override.
  void Start() {
    ModuleLinkTable t;
    t.display.Constructor = &DisplayCtor;
    ASSERT_TRUE(StartEngine(t));
  }
  static void Push(platform::EventType type, int32_t key = 0, uint8_t ch = 0) {
    platform::Event e;
    e.type = type;
    e.key = key;
    e.ch = ch;
    platform::PushEvent(e);
  }
};

TEST_F(WindowTest, EscapeQuitsOnlyWhileEnabled) {
  Start();
  GetCoreData()->EscapeQuits = 0;
  Push(platform::EventType::KeyDown, 27);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_TRUE(CheckEngineRunning());
  EXPECT_EQ(LastKeyCode(), 27);
  Push(platform::EventType::KeyUp, 27);
  PumpMessages();
  EXPECT_EQ(LastKeyCode(), 0);
  GetCoreData()->EscapeQuits = 1;
  Push(platform::EventType::KeyDown, 27);
  PumpMessages();
  EXPECT_FALSE(CheckEngineRunning());
}

std::vector<int> g_steps;
template <int N>
void Step() {
  g_steps.push_back(N);
}
// Removes itself while it runs and also Step<1>, which is registered behind it and has not yet had
// its turn in this pump.
void StepThatLeaves() {
  g_steps.push_back(-1);
  RemovePumpStep(&StepThatLeaves);
  RemovePumpStep(&Step<1>);
}
// Adding 10 keeps these steps apart from 0, 1 and -1 in the record: twelve of them log 10 to 21.
template <int... N>
void AddSteps(std::integer_sequence<int, N...>) {
  (AddPumpStep(&Step<N + 10>), ...);
}
template <int... N>
void RemoveSteps(std::integer_sequence<int, N...>) {
  (RemovePumpStep(&Step<N + 10>), ...);
}

// A step that removes itself and another: the pump runs every step it began
// with, once; the next pump runs only what is left. With few steps and with
// more than the pump keeps at hand.
TEST_F(WindowTest, APumpRunsTheStepsItBeganWithOnce) {
  Start();
  // Both rounds share one engine, so a round has to take out its steps at the end. In the first
  // round RemoveSteps is given steps that were not added, which must do nothing.
  for (bool many : {false, true}) {
    SCOPED_TRACE(many);
    g_steps.clear();
    AddPumpStep(&Step<0>);
    AddPumpStep(&StepThatLeaves);
    AddPumpStep(&Step<1>);
    if (many) AddSteps(std::make_integer_sequence<int, 12>{});
    std::vector<int> expected{0, -1, 1};
    for (int i = 0; many && i < 12; ++i) expected.push_back(i + 10);
    PumpMessages();
    EXPECT_EQ(g_steps, expected);
    g_steps.clear();
    PumpMessages();
    // Drops -1 and 1, the two steps removed during the first pump; 0 and the added steps remain.
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(g_steps, expected);
    RemovePumpStep(&Step<0>);
    RemoveSteps(std::make_integer_sequence<int, 12>{});
    g_steps.clear();
    PumpMessages();
    EXPECT_TRUE(g_steps.empty());
  }
}

TEST_F(WindowTest, PushedQuitIsSeenByThePump) {
  Start();
  Push(platform::EventType::Quit);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(PumpMessages(), 1);  // the latch holds
  EXPECT_FALSE(CheckEngineRunning());
}

TEST_F(WindowTest, TypedCharactersFillTheEntryBuffer) {
  Start();
  // The backspace 0x08 is stored like other characters and deletes nothing, so four characters
  // arrive.
  for (uint8_t c : {0x61, 0x62, 0x08, 0x63}) Push(platform::EventType::Char, 0, c);
  PumpMessages();
  const char* buffer = GetCoreData()->EntryBuffer;
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::strlen(buffer), 4u);
  EXPECT_EQ(std::memcmp(buffer, "\x61\x62\x08\x63", 4), 0);
  EXPECT_EQ(LastTypedChar(), 0x63);
}

TEST_F(WindowTest, TheBufferGrowsOnceItsLengthIsAboveCapacityLessFour) {
  Start();
  // The 29th character finds a length of 28, which is not above 32 - 4, so the capacity is still
  // 32 afterwards.
  for (int i = 0; i < 29; ++i) Push(platform::EventType::Char, 0, 'x');
  PumpMessages();
  EXPECT_EQ(EntryBufferCapacity(), 32);
  Push(platform::EventType::Char, 0, 'y');  // length 29 is above 32 - 4
  PumpMessages();
  EXPECT_EQ(EntryBufferCapacity(), 64);
  EXPECT_EQ(std::strlen(GetCoreData()->EntryBuffer), 30u);
  // An emptied buffer starts again at its beginning.
  GetCoreData()->EntryBuffer[0] = '\0';
  Push(platform::EventType::Char, 0, 'z');
  PumpMessages();
  EXPECT_STREQ(GetCoreData()->EntryBuffer, "z");
}

TEST_F(WindowTest, MouseIsScaledToTheWindowSizeAndButtonsClearOnRelease) {
  Start();
  CoreData* core = GetCoreData();
  // The window stretched to twice the size it was made for.
  core->WindowHandle->SetClientSize(1280, 960);
  platform::Event move;
  move.type = platform::EventType::MouseMove;
  move.x = 300;
  move.y = 101;
  platform::PushEvent(move);
  platform::Event down;
  down.type = platform::EventType::ButtonDown;
  down.button = 1;
  platform::PushEvent(down);
  PumpMessages();
  // 300 x 640 / 1280 = 150, and 101 x 480 / 960 = 50.5, cut to 50. Button 1 sets the bit with
  // value 2.
  EXPECT_EQ(core->MouseX, 150);
  EXPECT_EQ(core->MouseY, 50);
  EXPECT_EQ(core->MouseButtons, 2);
  platform::Event up = down;
  up.type = platform::EventType::ButtonUp;
  platform::PushEvent(up);
  platform::PushEvent(up);  // a second release leaves the button up
  PumpMessages();
  EXPECT_EQ(core->MouseButtons, 0);
}

TEST_F(WindowTest, CursorChoice) {
  Start();
  auto* window = static_cast<platform::NullWindow*>(GetCoreData()->WindowHandle);
  SetMouseCursor(32);
  EXPECT_TRUE(window->CursorShown());  // hidden from the next mouse move on
  platform::Event move;
  move.type = platform::EventType::MouseMove;
  platform::PushEvent(move);
  PumpMessages();
  EXPECT_FALSE(window->CursorShown());
  EXPECT_EQ(CurrentCursorIndex(), 32);
  SetMouseCursor(33);
  // 33 is not taken up as a cursor, so the earlier choice stays.
  EXPECT_EQ(CurrentCursorIndex(), 32);
  SetMouseCursor(0);
  // No pump runs in between: choosing 0 shows the cursor at once, while hiding it waited for a
  // mouse move.
  EXPECT_TRUE(window->CursorShown());
}

TEST_F(WindowTest, ParentWindowFromWindowText) {
  Start();
  platform::Event e;
  e.type = platform::EventType::SetText;
  e.text = "parent|1234";
  platform::PushEvent(e);
  PumpMessages();
  // The number behind the bar becomes the parent window.
  EXPECT_EQ(GetCoreData()->ParentWindow, 1234);
}

}  // namespace window_test
