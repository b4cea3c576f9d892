// The SDL window and its event source (offscreen driver), the key tables and
// the message box.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/events.h"
#include "platform/keycodes.h"
#include "platform/services.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

using namespace platform;

namespace {

// Pushes hand-made events into SDL's own queue and reads them back through PollEvent, so that the
// translation from SDL's events to the platform's is what gets tested. SetUp creates the window
// and empties the queue; a test then pushes events, by Key or directly, and collects the results
// with Take.
class SdlEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is chosen before the window is created, because the tests treat NativeHandle as
    // an SDL_Window.
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.title = "events";
    window_ = CreateWindow(desc);
    ASSERT_NE(window_, nullptr);
    // Creating a window can queue events of its own. They are thrown away here so that tests can
    // compare exact counts.
    ClearPushedEvents();
    Drain();
  }
  void Drain() {
    Event e;
    while (PollEvent(e)) {
    }
  }
  // Paint and Move events are left out because the window may produce them at moments no test
  // controls, which would upset the counts and indices.
  std::vector<Event> Take() {
    std::vector<Event> out;
    Event e;
    while (PollEvent(e)) {
      if (e.type != EventType::Paint && e.type != EventType::Move) out.push_back(e);
    }
    return out;
  }
  // Only the scan code and the modifiers are filled in; the key symbol stays zero, so the
  // translation has to work from the scan code. Num lock counts as on unless a test passes other
  // modifiers.
  void Key(uint32_t type, SDL_Scancode sc, uint16_t mod = KMOD_NUM) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window_->NativeHandle()));
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  std::unique_ptr<Window> window_;
};

TEST_F(SdlEventsTest, KeysCarryVirtualKeyAndScanCodes) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_A);
  Key(SDL_KEYUP, SDL_SCANCODE_A);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
  // With Alt held the press must arrive as SysKeyDown instead of KeyDown.
  Key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT);
  auto events = Take();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, EventType::KeyDown);
  EXPECT_EQ(events[0].key, 'A');
  EXPECT_EQ(events[0].scancode, 0x1E);
  EXPECT_EQ(events[1].type, EventType::KeyUp);
  EXPECT_EQ(events[2].key, 0x25);        // VK_LEFT
  // Extended keys have 0x80 added to the plain scan code: the arrow shares 0x4B with keypad 4 and
  // so becomes 0xCB.
  EXPECT_EQ(events[2].scancode, 0xCB);   // DIK_LEFT
  EXPECT_EQ(events[3].type, EventType::SysKeyDown);
  EXPECT_EQ(events[3].key, 0x73);        // VK_F4
}

TEST_F(SdlEventsTest, ControlKeysAlsoArriveAsCharacters) {
  struct Case { SDL_Scancode sc; uint8_t ch; } cases[] = {
      {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27},
  };
  // The queue is emptied for each key, so every press must give exactly two events, the key first
  // and its character second. Both Enter keys give 13.
  for (const auto& c : cases) {
    Key(SDL_KEYDOWN, c.sc);
    auto events = Take();
    ASSERT_EQ(events.size(), 2u) << c.sc;
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[1].type, EventType::Char);
    EXPECT_EQ(events[1].ch, c.ch);
  }
  Key(SDL_KEYUP, SDL_SCANCODE_RETURN);
  EXPECT_EQ(Take().size(), 1u);  // no character on release
}

TEST_F(SdlEventsTest, TextInputBecomesWindows1252CharactersOneEach) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // SDL delivers UTF-8, so these six bytes hold three characters: one byte, two bytes and three
  // bytes long. U+00E9 keeps its value as 0xE9 in Windows-1252, but the euro sign, U+20AC, becomes
  // 0x80.
  std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC");  // "a", e acute, euro sign
  SDL_PushEvent(&e);
  auto events = Take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].ch, 'a');
  EXPECT_EQ(events[1].ch, 0xE9);
  EXPECT_EQ(events[2].ch, 0x80);
  for (const auto& ev : events) EXPECT_EQ(ev.type, EventType::Char);
}

TEST_F(SdlEventsTest, MouseWindowAndQuitEvents) {
  uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(window_->NativeHandle()));
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 12;
  e.motion.y = 34;
  SDL_PushEvent(&e);
  // The event is a union, so it is cleared between uses to keep fields of the last kind from
  // showing through in the next.
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 5;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -2;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  // SDL_PushEvent copies the event, so the same structure can be changed and pushed again.
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  auto events = Take();
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].type, EventType::MouseMove);
  EXPECT_EQ(events[0].x, 12);
  EXPECT_EQ(events[0].y, 34);
  EXPECT_EQ(events[1].type, EventType::ButtonDown);
  // SDL numbers the middle button 2 and the right one 3, while platform events use 1 for right and
  // 2 for middle, so the numbers must be translated rather than passed on.
  EXPECT_EQ(events[1].button, 1);
  EXPECT_EQ(events[2].type, EventType::ButtonUp);
  EXPECT_EQ(events[2].button, 2);
  EXPECT_EQ(events[3].type, EventType::Wheel);
  EXPECT_EQ(events[3].wheel, -2);
  EXPECT_EQ(events[4].type, EventType::Activate);
  EXPECT_EQ(events[4].active, 0);
  // Closing the window and quitting the program remain two separate events.
  EXPECT_EQ(events[5].type, EventType::Close);
  EXPECT_EQ(events[6].type, EventType::Quit);
}

TEST(SdlWindow, TitleSizeAndStateFollowTheCalls) {
  SetBackend(Backend::Real);
  WindowDesc desc;
  desc.title = "Caf\xE9";  // Windows-1252
  desc.width = 320;
  desc.height = 200;
  auto window = CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Title(), "Caf\xE9");
  // Title gives back the bytes it was created with, while SDL must be handed UTF-8: the single
  // byte 0xE9 becomes 0xC3 0xA9.
  EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(window->NativeHandle())), "Caf\xC3\xA9");
  int32_t w, h;
  window->ClientSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  window->SetClientSize(400, 300);
  window->ClientSize(w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  window->Hide();
  EXPECT_EQ(window->State(), WindowState::Hidden);
  window->Show();
  EXPECT_EQ(window->State(), WindowState::Normal);
  EXPECT_TRUE(HeadlessVideo());
}

TEST(MessageBox, HeadlessDriverWritesAStandardErrorLine) {
  SetBackend(Backend::Real);
  WindowDesc desc;
  auto window = CreateWindow(desc);  // starts the video system and its dialog
  ASSERT_NE(window, nullptr);
  // Capturing starts only after the window exists, so output from starting the video system cannot
  // satisfy the checks.
  testing::internal::CaptureStderr();
  ShowMessageBox("Out of memory", "Valtoria");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Valtoria"), std::string::npos);
  EXPECT_NE(err.find("Out of memory"), std::string::npos);
}

TEST(KeyCodes, StandardKeysHaveTheirWindowsCodes) {
  // Each row gives the SDL scan code, the DirectInput code and the virtual key. Left and right
  // control share virtual key 0x11 and are told apart only by scan code, 0x1D against 0x1D + 0x80
  // = 0x9D.
  struct Case { SDL_Scancode sc; int32_t dik, vk; } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},  {SDL_SCANCODE_1, 0x02, '1'},        {SDL_SCANCODE_0, 0x0B, '0'},
      {SDL_SCANCODE_Q, 0x10, 'Q'},        {SDL_SCANCODE_RETURN, 0x1C, 0x0D},  {SDL_SCANCODE_LCTRL, 0x1D, 0x11},
      {SDL_SCANCODE_RCTRL, 0x9D, 0x11},   {SDL_SCANCODE_LSHIFT, 0x2A, 0x10},  {SDL_SCANCODE_RSHIFT, 0x36, 0x10},
      {SDL_SCANCODE_SPACE, 0x39, 0x20},   {SDL_SCANCODE_F1, 0x3B, 0x70},      {SDL_SCANCODE_F12, 0x58, 0x7B},
      {SDL_SCANCODE_KP_0, 0x52, 0x60},    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
      {SDL_SCANCODE_HOME, 0xC7, 0x24},    {SDL_SCANCODE_DELETE, 0xD3, 0x2E},  {SDL_SCANCODE_RALT, 0xB8, 0x12},
      {SDL_SCANCODE_GRAVE, 0x29, 0xC0},   {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA}, {SDL_SCANCODE_LGUI, 0xDB, 0x5B},
      {SDL_SCANCODE_PAUSE, 0xC5, 0x13},   {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirectInputScanCode(c.sc), c.dik) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(VirtualKeyCode(c.sc), c.vk) << SDL_GetScancodeName(c.sc);
  }
  // Without num lock the keypad's digits are the cursor keys.
  EXPECT_EQ(VirtualKeyCode(SDL_SCANCODE_KP_8, false), 0x26);
  // 0x2D is the Insert key, which shares the keypad's zero.
  EXPECT_EQ(VirtualKeyCode(SDL_SCANCODE_KP_0, false), 0x2D);
  EXPECT_EQ(DirectInputScanCode(SDL_SCANCODE_KP_8), 0x48);  // the scan code stays
  // Zero stands for no key in both directions, so it must never be the code of a real one.
  EXPECT_EQ(DirectInputScanCode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(SdlScancodeFromDirectInput(0x1E), SDL_SCANCODE_A);
  EXPECT_EQ(SdlScancodeFromDirectInput(0), 0);
}

TEST(KeyCodes, EveryLetterDigitAndFunctionKeyIsMappedOnce) {
  std::set<int32_t> seen;
  // SDL numbers the letters in alphabetical order without gaps, so the distance from A gives the
  // expected virtual key. The insert reports false when another key already has the same scan
  // code.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_Z; ++sc) {
    EXPECT_EQ(VirtualKeyCode(sc), 'A' + (sc - SDL_SCANCODE_A));
    EXPECT_TRUE(seen.insert(DirectInputScanCode(sc)).second);
  }
  // SDL places 0 after 9, so this range covers all ten digits. The virtual keys are not compared
  // here because an offset from '1' would be wrong for the last one.
  for (int sc = SDL_SCANCODE_1; sc <= SDL_SCANCODE_0; ++sc) EXPECT_TRUE(seen.insert(DirectInputScanCode(sc)).second);
  for (int sc = SDL_SCANCODE_F1; sc <= SDL_SCANCODE_F12; ++sc) {
    // For example, F12 lies 11 places after F1, which gives 0x70 + 11 = 0x7B.
    EXPECT_EQ(VirtualKeyCode(sc), 0x70 + (sc - SDL_SCANCODE_F1));
    EXPECT_TRUE(seen.insert(DirectInputScanCode(sc)).second);
  }
  // A single unmapped key would enter the set as 0 without clashing with anything, so this check
  // is needed to catch it.
  EXPECT_EQ(seen.count(0), 0u);
}

}  // namespace
