/*
 * Drives the input commands with made-up events and checks what they read back. Events go onto the
 * platform queue and are drained through the core's window procedure, which updates the state that
 * the key, mouse and text commands report. Controller tests bypass that queue: they set values on
 * SDL virtual joysticks, and the commands fetch them. The fixtures share the process-wide core
 * data and error state, so set-up resets these before it constructs the library, and tear-down
 * destructs the library before the window or controller goes away. Registry and clipboard commands
 * are checked by writing and reading back, for the registry also across a process boundary and
 * from a damaged store file.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/input.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/window_null.h"

namespace {

using platform::Event;
using platform::EventType;

// A window that records where the cursor was put and how often it was shown or hidden.
class RecordingWindow : public platform::NullWindow {
 public:
  RecordingWindow() : NullWindow(platform::WindowDesc{}) {}
  void SetMousePosition(int32_t x, int32_t y) override {
    warpX = x;
    warpY = y;
  }
  // The conditional yields the chosen counter itself, so one call raises exactly one of the two.
  void ShowCursor(bool shown) override { (shown ? shows : hides)++; }
  // No test expects a warp to -1, so a warp that did not happen cannot pass for a correct one.
  int32_t warpX = -1, warpY = -1;
  int shows = 0, hides = 0;
};

// Connects the shared core data to a recording window of its own. GoogleTest builds a new fixture
// object for each test, so the window's counters and warp position start fresh, while the core
// data carries over and has to be reset by hand.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core = engine::core::GetCoreData();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::ErrorState()->code = 0;
    // The cursor starts as shown. The core data outlives a test, and the cursor test needs its
    // first HideMouse to find a visible cursor.
    core->MouseState = 1;
    core->WindowHandle = &window;
    // Text typed in an earlier test would otherwise stand in front of what this one types.
    engine::core::ClearEntryBufferStorage();
    engine::input::Constructor();
    engine::input::SetErrorHandler(engine::core::ErrorState());
    engine::input::PassCoreData(core);
  }
  void TearDown() override {
    engine::input::Destructor();
    // The window is a member of the fixture and dies with it, so the core data must not keep its
    // address.
    core->WindowHandle = nullptr;
  }

  // Hands events out as the core's message pump does.
  static void Send(std::vector<Event> events) {
    // The whole list is queued before anything is handled. An empty list just drains what is
    // already waiting, which the SDL tests use to handle events they pushed themselves.
    for (const Event& e : events) platform::PushEvent(e);
    Event e;
    while (platform::PollEvent(e)) engine::core::EngineWindowProc(e);
  }
  // KeyState and ScanCode go by the scancode, KeyToggleState by the key, so tests that do not look
  // at toggles leave the key at 0.
  static Event Key(EventType type, int32_t scancode, int32_t key = 0) {
    Event e;
    e.type = type;
    e.scancode = scancode;
    e.key = key;
    return e;
  }
  static Event Move(int32_t x, int32_t y) {
    Event e;
    e.type = EventType::MouseMove;
    e.x = x;
    e.y = y;
    return e;
  }
  static Event Button(EventType type, int32_t button) {
    Event e;
    e.type = type;
    e.button = button;
    return e;
  }
  // Counts notches, not wheel units: MouseZ moves by 120 for each.
  static Event Wheel(int32_t notches) {
    Event e;
    e.type = EventType::Wheel;
    e.wheel = notches;
    return e;
  }
  static Event Char(uint8_t c) {
    Event e;
    e.type = EventType::Char;
    e.ch = c;
    return e;
  }

  engine::core::CoreData* core = nullptr;
  RecordingWindow window;
};

// Every key is read before the press, while held and after the release. The release also clears
// the way for the next row, since ScanCode must be 0 there. Both Ctrl keys answer to one command,
// as do both Shift keys, but KeyState tells them apart.
TEST_F(InputTest, NamedKeysFollowTheirScanCodes) {
  struct Case {
    int32_t scancode;
    const char* name;
    std::function<int32_t()> command;
  };
  const std::vector<Case> cases = {
      {200, "up", UpKey},         {208, "down", DownKey},       {203, "left", LeftKey},
      {205, "right", RightKey},   {29, "left ctrl", ControlKey}, {157, "right ctrl", ControlKey},
      {42, "left shift", ShiftKey}, {54, "right shift", ShiftKey}, {57, "space", SpaceKey},
      {1, "escape", EscapeKey},   {28, "return", ReturnKey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.command(), 0) << c.name;
    EXPECT_EQ(ScanCode(), 0) << c.name;
    Send({Key(EventType::KeyDown, c.scancode)});
    EXPECT_EQ(c.command(), 1) << c.name;
    EXPECT_EQ(KeyState(c.scancode), 1) << c.name;
    EXPECT_EQ(ScanCode(), c.scancode) << c.name;
    Send({Key(EventType::KeyUp, c.scancode)});
    EXPECT_EQ(c.command(), 0) << c.name;
    EXPECT_EQ(KeyState(c.scancode), 0) << c.name;
  }
}

TEST_F(InputTest, KeyStateAndScanCodeEdges) {
  // ScanCode reports the lowest held key; out-of-range codes read 0.
  Send({Key(EventType::KeyDown, 49), Key(EventType::KeyDown, 17), Key(EventType::SysKeyDown, 56)});
  EXPECT_EQ(ScanCode(), 17);
  // A system key-down marks its key as held just like an ordinary one.
  EXPECT_EQ(KeyState(56), 1);
  EXPECT_EQ(KeyState(-1), 0);
  EXPECT_EQ(KeyState(256), 0);
  // Losing the foreground releases every key.
  Event off;
  off.type = EventType::Activate;
  off.active = 0;
  Send({off});
  EXPECT_EQ(ScanCode(), 0);
  EXPECT_EQ(KeyState(17), 0);
}

TEST_F(InputTest, KeyToggleFlipsOnFreshPressesAndFlipFlag) {
  // The virtual-key code of Caps Lock, which the toggle commands take; 58 in the events below is
  // its scan code.
  constexpr int32_t kCapital = 20;
  EXPECT_EQ(KeyToggleState(kCapital), 0);
  // A held key repeats its key-down: it toggles once.
  Send({Key(EventType::KeyDown, 58, kCapital), Key(EventType::KeyDown, 58, kCapital)});
  // The result packs two facts: it is negative while the key is down, and bit 0 holds the toggle.
  // Once the key is up, the plain value 1 is left.
  EXPECT_LT(KeyToggleState(kCapital), 0);  // held
  EXPECT_EQ(KeyToggleState(kCapital) & 1, 1);
  Send({Key(EventType::KeyUp, 58, kCapital)});
  EXPECT_EQ(KeyToggleState(kCapital), 1);
  // Asking for the state it already has changes nothing.
  EXPECT_EQ(SetKeyToggle(1, kCapital), 1);
  EXPECT_EQ(KeyToggleState(kCapital), 1);
  // Asking for the other state sets the flip flag.
  EXPECT_EQ(SetKeyToggle(0, kCapital), 1);
  // No key event came in between, so the flag alone turns the 1 read before into 0.
  EXPECT_EQ(KeyToggleState(kCapital), 0);
  EXPECT_EQ(KeyToggleState(0), 0);
  EXPECT_EQ(KeyToggleState(256), 0);
}

TEST_F(InputTest, MouseMovementAndWheelAccumulate) {
  Send({Move(10, 10), Move(15, 7), Move(18, 9)});
  // The first move only sets the starting point. From there x goes 10, 15, 18, which adds 5 + 3 =
  // 8, and y goes 10, 7, 9, which adds -3 + 2 = -1.
  EXPECT_EQ(MouseMoveX(), 8);
  EXPECT_EQ(MouseMoveX(), 0);  // read back once
  EXPECT_EQ(MouseMoveY(), -1);
  EXPECT_EQ(MouseMoveY(), 0);

  Send({Wheel(1), Wheel(1)});
  // Two notches of 120 units each.
  EXPECT_EQ(MouseZ(), 240);
  EXPECT_EQ(MouseZ(), 240);  // the position is not reset by reading
  EXPECT_EQ(MouseMoveZ(), 240);
  EXPECT_EQ(MouseMoveZ(), 0);
  Send({Wheel(-3)});
  // The position runs on from 240: 240 - 3 * 120 = -120. The movement was set back to 0 by the
  // last read, so it shows just the new -360.
  EXPECT_EQ(MouseZ(), -120);
  EXPECT_EQ(MouseMoveZ(), -360);
}

TEST_F(InputTest, MouseButtonsAsBits) {
  // Button n sets bit n, so its value is 1 shifted left by n: button 3 gives 8.
  const std::vector<std::pair<int32_t, int32_t>> buttons = {{0, 1}, {1, 2}, {2, 4}, {3, 8}};
  for (auto [button, bit] : buttons) {
    Send({Button(EventType::ButtonDown, button)});
    // Reading the press here matters for the next step: a release that arrives behind an unread
    // press is held back, and MouseClick would still report the button.
    EXPECT_EQ(MouseClick(), bit) << button;
    Send({Button(EventType::ButtonUp, button)});
    EXPECT_EQ(MouseClick(), 0) << button;
  }
  Send({Button(EventType::ButtonDown, 0), Button(EventType::ButtonDown, 2), Button(EventType::ButtonDown, 9)});
  // Buttons 0 and 2 add up to 1 + 4 = 5; button 9 has no bit and is ignored.
  EXPECT_EQ(MouseClick(), 5);
}

TEST_F(InputTest, PositionMouseScalesToTheClientArea) {
  core->WindowWidth = 800;
  core->WindowHeight = 600;
  // The client area is twice the game's size in both directions, so the warp to 400, 300 has to
  // land on 400 * 1600 / 800 = 800 and 300 * 1200 / 600 = 600. MouseX and MouseY stay in game
  // coordinates.
  window.SetClientSize(1600, 1200);
  PositionMouse(400, 300);
  EXPECT_EQ(window.warpX, 800);
  EXPECT_EQ(window.warpY, 600);
  EXPECT_EQ(MouseX(), 400);
  EXPECT_EQ(MouseY(), 300);
  // The move the window system reports for the warp is no user movement.
  Send({Move(800, 600)});
  // 800 in the client area scales back to 400, where the mouse already stands, so the difference
  // is 0.
  EXPECT_EQ(MouseMoveX(), 0);
  EXPECT_EQ(MouseX(), 400);

  // A window with no size yet counts as 1:1 instead of dividing by zero.
  core->WindowWidth = 0;
  // The core's height is still 600, so for y the empty client area alone has to bring about the
  // 1:1 rule; plain scaling would give 40 * 0 / 600 = 0 instead of 40.
  window.SetClientSize(0, 0);
  PositionMouse(30, 40);
  EXPECT_EQ(window.warpX, 30);
  EXPECT_EQ(window.warpY, 40);
}

TEST_F(InputTest, HideAndShowCursorOnce) {
  HideMouse();
  // The second call finds MouseState already at 0 and leaves the window alone. ShowMouse below
  // does the same with 1.
  HideMouse();
  EXPECT_EQ(window.hides, 1);
  EXPECT_EQ(core->MouseState, 0);
  ShowMouse();
  ShowMouse();
  EXPECT_EQ(window.shows, 1);
  EXPECT_EQ(core->MouseState, 1);
}

TEST_F(InputTest, EntryBufferCopiesWithAndWithoutBackspaces) {
  Send({Char(0x61), Char(0x62), Char(0x08), Char(0x63)});
  EXPECT_STREQ(EntryBufferText(), "ab\bc");
  // The backspace takes away the b before it, and the c then follows the a.
  EXPECT_STREQ(EntryBufferTextEdited(1), "ac");
  EXPECT_STREQ(EntryBufferTextEdited(0), "ab\bc");
  EXPECT_STREQ(core->EntryBuffer, "ab\bc");  // the buffer keeps its bytes

  // More backspaces than characters leave nothing, and never underflow.
  Send({Char(8), Char(8), Char(8), Char(8), Char(8)});
  // The buffer now holds ab, a backspace, c and five more backspaces. Edited, that is "ac" with
  // five deletions: two remove the letters and three find nothing to remove.
  EXPECT_STREQ(EntryBufferTextEdited(1), "");

  char* buffer = ClearEntryBuffer();
  ASSERT_NE(buffer, nullptr);
  // The command returns the core's own buffer, not a copy of it.
  EXPECT_EQ(buffer, core->EntryBuffer);
  EXPECT_STREQ(EntryBufferText(), "");
  Send({Char(0xFC)});
  // A byte above 0x7F is stored unchanged, not dropped or converted.
  EXPECT_STREQ(EntryBufferText(), "\xfc");
}

TEST_F(InputTest, NoControllerReadsZeroAndForceFails) {
  // The test runs with no controller attached.
  const std::vector<std::pair<const char*, std::function<int32_t()>>> reads = {
      {"up", JoystickUp},       {"down", JoystickDown},     {"left", JoystickLeft},
      {"right", JoystickRight}, {"x", JoystickX},           {"y", JoystickY},
      {"z", JoystickZ},         {"twist x", JoystickTwistX}, {"twist y", JoystickTwistY},
      {"twist z", JoystickTwistZ}, {"slider a", JoystickSliderA}, {"slider b", JoystickSliderB},
      {"fire a", JoystickFireA}, {"fire d", JoystickFireD}, {"fire x 40", [] { return JoystickFireX(40); }},
      {"hat 0", [] { return JoystickHatAngle(0); }}, {"device x", ControlDeviceX},
      {"buttons", [] { return ControlDeviceInfo(0); }},
  };
  // The hat angle reads 0 here too. The -1 for a centred or absent hat appears when a controller
  // is selected.
  for (const auto& [name, read] : reads) EXPECT_EQ(read(), 0) << name;
  EXPECT_STREQ(ControlDeviceName(), "");

  // The parameters are checked before the device: a magnitude of 101, a delay of -1 and an angle
  // of 361 give their own codes even with no controller, while valid values get as far as 4101.
  struct ForceCase {
    const char* name;
    std::function<void()> command;
    int32_t error;
  };
  const std::vector<ForceCase> forces = {
      {"up", [] { ForceUp(50); }, 4101},
      {"angle", [] { ForceAngle(50, 90, 0); }, 4101},
      {"no effect", [] { ForceNoEffect(); }, 4101},
      {"magnitude 101", [] { ForceLeft(101); }, 4102},
      {"negative delay", [] { ForceImpulse(10, -1); }, 4103},
      {"angle 361", [] { ForceAngle(10, 361, 0); }, 4104},
  };
  for (const ForceCase& f : forces) {
    // Cleared for each row, since a code left by the row before could pass for this one's.
    engine::core::ErrorState()->code = 0;
    f.command();
    EXPECT_EQ(engine::core::ErrorState()->code, f.error) << f.name;
  }

  engine::core::ErrorState()->code = 0;
  SetControlDevice("No Such Pad");
  EXPECT_EQ(engine::core::ErrorState()->code, 4001);
}

TEST_F(InputTest, DeadZoneIsStoredAsPercentTimesTen) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {{150, 99}, {100, 99}, {-5, 0}, {25, 25}};
  for (auto [percent, stored] : cases) {
    SetJoystickDeadZone(percent);
    // The percentage is held within 0 to 99 before it is stored: 150 and 100 become 99, -5 becomes
    // 0, and 25 passes through.
    EXPECT_EQ(ControlDeviceInfo(8), stored) << percent;
  }
}

// A controller made by SDL's virtual joystick driver.
class VirtualJoystickTest : public InputTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Eight axes, six buttons and one hat. The controller must be attached before the base set-up
    // runs, because that is when the library looks for one.
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 6, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    // SDL's calls for setting virtual values take an open joystick, so the test holds a handle of
    // its own beside the library's use of the device.
    stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    InputTest::SetUp();  // finds the controller
  }
  void TearDown() override {
    // The library is torn down first, while the controller is still attached; the rest undoes the
    // set-up in reverse.
    InputTest::TearDown();
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  int index = -1;
  SDL_Joystick* stick = nullptr;
};

TEST_F(VirtualJoystickTest, AxesButtonsAndHat) {
  EXPECT_STREQ(ControlDeviceName(), SDL_JoystickNameForIndex(index));
  EXPECT_EQ(ControlDeviceInfo(0), 6);  // buttons
  EXPECT_EQ(ControlDeviceInfo(1), 2);  // sliders
  EXPECT_EQ(ControlDeviceInfo(2), 1);  // hats
  EXPECT_EQ(ControlDeviceInfo(3), 0);  // no force feedback
  EXPECT_EQ(ControlDeviceInfo(4), 1);
  EXPECT_EQ(ControlDeviceInfo(7), 7);

  struct AxisCase {
    int axis;
    int16_t raw;
    std::function<int32_t()> read;
    int32_t expected;
  };
  // Axes 0 to 2 are scaled to -1000 to 1000, so a raw 16384 gives 500. Axes 3 to 7 are shifted by
  // 32768 into 0 to 65535, so rest reads 32768 and a raw -100 gives 32668.
  const std::vector<AxisCase> axes = {
      {0, 32767, JoystickX, 1000},  {0, -32768, JoystickX, -1000}, {1, 16384, JoystickY, 500},
      {2, -16384, JoystickZ, -500}, {2, 0, ControlDeviceZ, 0},      {3, 0, JoystickTwistX, 32768},
      {4, -32768, JoystickTwistY, 0}, {5, 32767, JoystickTwistZ, 65535}, {6, 100, JoystickSliderA, 32868},
      {7, -100, JoystickSliderB, 32668},
  };
  for (const AxisCase& a : axes) {
    // Nothing is pumped between setting and reading, so the read command itself has to fetch the
    // new value.
    SDL_JoystickSetVirtualAxis(stick, a.axis, a.raw);
    EXPECT_EQ(a.read(), a.expected) << "axis " << a.axis << " raw " << a.raw;
  }

  // Buttons count from 0, so number 2 is the one FireC reads. Number 40 lies beyond the six
  // buttons and reads 0.
  SDL_JoystickSetVirtualButton(stick, 2, 1);
  EXPECT_EQ(JoystickFireC(), 1);
  EXPECT_EQ(JoystickFireX(2), 1);
  EXPECT_EQ(JoystickFireA(), 0);
  EXPECT_EQ(JoystickFireX(40), 0);

  // Angles are hundredths of a degree, clockwise from up: right is 90 degrees or 9000, left and up
  // together 315 degrees or 31500. A centred hat gives -1.
  const std::vector<std::pair<uint8_t, int32_t>> hats = {
      {SDL_HAT_CENTERED, -1}, {SDL_HAT_UP, 0}, {SDL_HAT_RIGHTUP, 4500}, {SDL_HAT_RIGHT, 9000},
      {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
  };
  for (auto [bits, angle] : hats) {
    SDL_JoystickSetVirtualHat(stick, 0, bits);
    EXPECT_EQ(JoystickHatAngle(0), angle) << int(bits);
  }
  // The controller has a single hat, number 0; an absent one reads like a centred one.
  EXPECT_EQ(JoystickHatAngle(4), -1);

  // Without force feedback every force command fails.
  ForceDown(20);
  EXPECT_EQ(engine::core::ErrorState()->code, 4101);
}

TEST_F(VirtualJoystickTest, DeadZoneDecidesDirections) {
  // 150 is cut to 99 percent, which is 990 on the axis scale of 1000. So -995 counts as up and
  // -985 does not.
  SetJoystickDeadZone(150);  // 990
  // Raw values that scale to -995, -985 and 995.
  SDL_JoystickSetVirtualAxis(stick, 1, -32605);
  EXPECT_EQ(JoystickY(), -995);
  EXPECT_EQ(JoystickUp(), 1);
  SDL_JoystickSetVirtualAxis(stick, 1, -32277);
  EXPECT_EQ(JoystickY(), -985);
  EXPECT_EQ(JoystickUp(), 0);
  SDL_JoystickSetVirtualAxis(stick, 1, 32605);
  EXPECT_EQ(JoystickDown(), 1);
  SetJoystickDeadZone(0);
  SDL_JoystickSetVirtualAxis(stick, 0, -400);
  // The raw -400 scales to about -12, which is enough once the dead zone is 0.
  EXPECT_EQ(JoystickLeft(), 1);
  EXPECT_EQ(JoystickRight(), 0);
}

TEST_F(VirtualJoystickTest, ListsControllersAndSelectsByFilter) {
  // The second controller has one button against the first one's six, so the button count tells
  // below which of the two is selected.
  int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
  ASSERT_GE(second, 0);
  ListControlDevices();
  const engine::core::Checklist& list = core->Checklist;
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.valid, 1);
  EXPECT_STREQ(list.rows[0].text, SDL_JoystickNameForIndex(0));
  EXPECT_EQ(list.rows[0].b, 0);
  EXPECT_EQ(list.rows[1].b, 1);  // same name seen once before
  EXPECT_EQ(list.rows[1].a, 0);

  // The second of the same name, by its enumeration count.
  SetControlDevice(SDL_JoystickNameForIndex(0), 2);
  EXPECT_EQ(engine::core::ErrorState()->code, 0);
  EXPECT_EQ(ControlDeviceInfo(0), 1);
  SetControlDevice("", 3);
  EXPECT_EQ(engine::core::ErrorState()->code, 4001);
  // A failed selection empties the slot; the controller chosen before does not stay in it.
  EXPECT_EQ(ControlDeviceInfo(0), 0);

  // Another slot has no controller until one is selected there.
  SetControlDevice("", 1);
  SetControlDeviceIndex(5);
  EXPECT_EQ(ControlDeviceInfo(0), 0);
  SetControlDeviceIndex(8);  // ignored
  SetControlDeviceIndex(0);
  // Slot 0 kept its six-button controller while slot 5 was current.
  EXPECT_EQ(ControlDeviceInfo(0), 6);
  // The fixture detaches just the controller it attached itself.
  SDL_JoystickDetachVirtual(second);
}

TEST_F(InputTest, ClipboardRoundTripsWindows1252Text) {
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the e would be read as part of \xdf.
  WriteClipboard("Gr\xfc\xdf" "e aus Valtoria");
  EXPECT_STREQ(ReadClipboard(), "Gr\xfc\xdf" "e aus Valtoria");
  WriteClipboard("");
  // Empty text reads back as a null pointer, not as an empty string, so callers have to check for
  // it.
  EXPECT_EQ(ReadClipboard(), nullptr);
}

TEST_F(InputTest, RegistryValuesRoundTrip) {
  const char* key = "Software\\Valtoria\\Settings";
  EXPECT_EQ(ReadRegistryValue(key, "Missing"), 0);
  EXPECT_STREQ(ReadRegistryString(key, "Missing"), "");

  // The write commands take the name first and the key second, the read commands the other way
  // round. Both are strings, so the compiler does not notice a swap.
  WriteRegistryValue("Width", key, 1024);
  WriteRegistryValue("Negative", key, -7);
  // The equals sign, the brackets and the line break are part of the store file's own line format,
  // so the text survives only if they are written in a form that does not break the line.
  WriteRegistryString("Player", key, "J\xfcrgen = [1]%\n");
  EXPECT_EQ(ReadRegistryValue(key, "Width"), 1024);
  EXPECT_EQ(ReadRegistryValue("software\\VALTORIA\\settings", "width"), 1024);  // case is ignored
  EXPECT_EQ(ReadRegistryValue(key, "Negative"), -7);
  EXPECT_STREQ(ReadRegistryString(key, "Player"), "J\xfcrgen = [1]%\n");
  EXPECT_EQ(ReadRegistryValue(key, "Player"), 0);  // a text is no number

  WriteRegistryValue("Width", key, 800);  // overwrites
  EXPECT_EQ(ReadRegistryValue(key, "Width"), 800);

  // Texts of 255 bytes or longer read back empty; 254 fit.
  WriteRegistryString("Long", key, std::string(255, 'x').c_str());
  EXPECT_STREQ(ReadRegistryString(key, "Long"), "");
  WriteRegistryString("Long", key, std::string(254, 'x').c_str());
  EXPECT_EQ(std::string(ReadRegistryString(key, "Long")), std::string(254, 'x'));

  // Names over 254 characters make the command do nothing.
  std::string longName(255, 'n');
  WriteRegistryValue(longName.c_str(), key, 5);
  EXPECT_EQ(ReadRegistryValue(key, longName.c_str()), 0);
}

TEST_F(InputTest, RegistrySurvivesARestart) {
  // Another process writes and ends; this one reads what it left.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteRegistryValue("Volume", "Software\\Valtoria", 77);
    WriteRegistryString("Language", "Software\\Valtoria", "Deutsch");
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent. The values must therefore have reached the file by the time the write commands
    // returned.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // After the fork the two processes share no ordinary memory, so these values can have come only
  // from the store.
  EXPECT_EQ(ReadRegistryValue("Software\\Valtoria", "Volume"), 77);
  EXPECT_STREQ(ReadRegistryString("Software\\Valtoria", "Language"), "Deutsch");
}

TEST_F(InputTest, RegistryStoreSkipsDamagedLines) {
  {
    // The store's directory may not exist yet, and opening the stream would not create it.
    std::filesystem::create_directories(std::filesystem::path(platform::registry::StorePath()).parent_path());
    // Opening replaces the old content, and the enclosing block closes the stream, so the text is
    // in the file before the first read.
    std::ofstream out(platform::registry::StorePath(), std::ios::binary);
    out << "garbage line\n[Broken\nname=dword:1\n[Good]\nA=dword:5\nB=dword:notanumber\nC=bogus:1\n"
           "D=dword:99999999999\nE=sz:fine\n";
  }
  EXPECT_EQ(ReadRegistryValue("Good", "A"), 5);
  EXPECT_EQ(ReadRegistryValue("Good", "B"), 0);
  // 99999999999 does not fit in 32 bits, so the entry counts as damaged and is not cut down to
  // some other number.
  EXPECT_EQ(ReadRegistryValue("Good", "D"), 0);
  EXPECT_STREQ(ReadRegistryString("Good", "E"), "fine");
  WriteRegistryValue("F", "Good", 6);  // a write keeps what could be read
  EXPECT_EQ(ReadRegistryValue("Good", "A"), 5);
  EXPECT_EQ(ReadRegistryValue("Good", "F"), 6);
}

}  // namespace

namespace {

// The whole way from SDL's event queue: the real backend's event source
// turns SDL events into window events, which the library watches.
class SdlEventsTest : public InputTest {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    platform::WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    // The real window is there for SDL's event queue; the core data still gets the recording
    // window from the base set-up.
    sdlWindow = platform::CreateWindow(desc);
    ASSERT_NE(sdlWindow, nullptr);
    InputTest::SetUp();
    // Moves the window's own start-up events into SDL's queue, so that the drain on the next line
    // catches them before a test begins.
    SDL_PumpEvents();
    Send({});  // drop what the window's creation queued
  }
  void TearDown() override {
    InputTest::TearDown();
    sdlWindow.reset();
  }
  // Fills in the scancode but leaves the key symbol at 0, so the translation has to work from the
  // key's position, not its letter.
  static void PushSdlKey(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  static void PushSdlText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event starts zeroed and the last byte is left out of the copy, so the text stays
    // terminated even when it is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  std::unique_ptr<platform::Window> sdlWindow;
};

TEST_F(SdlEventsTest, KeysTheGameReadsArriveAsScanCodes) {
  // Right Ctrl and Up have codes of 128 and above: right Ctrl is left Ctrl's 29 + 128 = 157.
  const std::vector<std::pair<SDL_Scancode, int32_t>> keys = {
      {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32},
      {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_N, 49},
      {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_RCTRL, 157},
  };
  for (auto [sdl, dik] : keys) {
    PushSdlKey(SDL_KEYDOWN, sdl);
    Send({});
    EXPECT_EQ(KeyState(dik), 1) << SDL_GetScancodeName(sdl);
    EXPECT_EQ(ScanCode(), dik) << SDL_GetScancodeName(sdl);
    PushSdlKey(SDL_KEYUP, sdl);
    Send({});
    EXPECT_EQ(KeyState(dik), 0) << SDL_GetScancodeName(sdl);
  }
  // Only the right Shift down.
  PushSdlKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT);
  Send({});
  EXPECT_EQ(ShiftKey(), 1);
  EXPECT_EQ(KeyState(42), 0);
}

TEST_F(SdlEventsTest, WheelAndTypedText) {
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&wheel);
  SDL_PushEvent(&wheel);
  PushSdlText("a");
  PushSdlText("b");
  // SDL reports Backspace as a key press, not as text, yet it has to land in the entry buffer as
  // character 8, in its place between b and c.
  PushSdlKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
  PushSdlText("c");
  Send({});
  EXPECT_EQ(MouseZ(), 240);
  EXPECT_STREQ(EntryBufferText(), "ab\bc");
  EXPECT_STREQ(EntryBufferTextEdited(1), "ac");
}

}  // namespace
