// The HUD's manual button where no program shows the rules manual: a box
// says so in the player's language, instead of the button seeming dead.
#include "game/data/menu_layout.h"
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;

namespace inputtest {
namespace {

class ManualButtonTest : public InputTest {
 protected:
  // The opener's answer: whether the document is known not to be shown, at
  // once or only after the wait for the viewer.
  void OpenerSays(bool atOnce, bool afterWait) {
    CameraHooks h = CurrentCameraHooks();
    h.pumpWait = [this](int32_t ms) {
      waits.push_back(ms);
      waited = true;
    };
    h.documentNotShown = [this, atOnce, afterWait] { return waited ? afterWait : atOnce; };
    SetCameraHooks(h);
  }
  void ClickManual() {
    int32_t x = 0, y = 0;
    Centre("ButtonField-ManualHelp", x, y);
    DispatchMapClick(x, y, 1);
  }
  static std::string BoxText() {
    std::string text;
    for (const auto& line : InfoBoxText.lines) text += line;
    return text;
  }
  bool waited = false;
};

TEST_F(ManualButtonTest, NoViewerOpensABoxInEitherLanguage) {
  struct Case {
    const char* name;
    bool atOnce, afterWait;
    bool box;
    size_t waits;
  };
  const Case cases[] = {
      // No opener at all: the box comes at once, without the wait.
      {"no opener", true, true, true, 0},
      // The opener found nothing for the document while the game waited.
      {"opener failed", false, true, true, 1},
      {"viewer shown", false, false, false, 1},
  };
  for (int32_t language : {0, 1}) {
    for (const Case& c : cases) {
      Language = language;
      WindowMode = 0;
      OrderWindowFlag = 1;
      waited = false;
      waits.clear();
      documents.clear();
      OpenerSays(c.atOnce, c.afterWait);
      ClickManual();
      ASSERT_EQ(documents.size(), 1u) << c.name;
      EXPECT_EQ(waits.size(), c.waits) << c.name;
      if (!c.box) {
        EXPECT_EQ(WindowMode, 0) << c.name;
        EXPECT_EQ(OrderWindowFlag, 1) << c.name;
        continue;
      }
      // The warning form of the information box, with one button.
      EXPECT_EQ(WindowMode, 103) << c.name;
      EXPECT_EQ(OrderWindowFlag, 0) << c.name;
      EXPECT_STREQ(InfoBoxText.buttonTwo, "") << c.name;
      const std::string text = BoxText();
      if (language == 1) {
        EXPECT_NE(text.find("Kein Programm"), std::string::npos) << text;
        EXPECT_NE(text.find("Valtoria/manuals/Regeln_Valtoria.pdf"), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find("No program"), std::string::npos) << text;
        EXPECT_NE(text.find("Valtoria/manuals/Rules_Valtoria.pdf"), std::string::npos) << text;
      }
      // Its button gives the map back.
      HandleInfoBoxClick(BoxOrigin[0] + 200, BoxOrigin[1] + 360);
      EXPECT_EQ(WindowMode, 0) << c.name;
      EXPECT_EQ(OrderWindowFlag, 1) << c.name;
    }
  }
  Language = 0;
}

}  // namespace
}  // namespace inputtest
