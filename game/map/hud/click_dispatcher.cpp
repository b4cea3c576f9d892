// The map click dispatcher, the HUD buttons, the phase-end box, the
// information box's buttons and the quit box.
#include <cstring>
#include <string>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/unit_gallery.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/hud/hud_internal.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/scene.h"
#include "platform/fs.h"

namespace game::map {

namespace gd = game::data;

namespace {

constexpr int32_t kDispatchClickSound = 10;
constexpr int32_t kBoxSound = 12;
constexpr int32_t kPanelFlagSprite = 47;
constexpr int32_t kTargetMarker = 23;
constexpr int32_t kManualPauseMs = 4000;

// The data folder's name is joined as it stands, so it has to bring its own trailing separator.
// The result keeps backslashes; callers that need forward slashes convert a copy of their own.
std::string RulesManualPath() {
  return std::string(gd::DataFolder) + "manuals\\" + hud::Text("Rules_Valtoria.pdf", "Regeln_Valtoria.pdf");
}

void ShowManualNotShownBox() {
  std::string file = RulesManualPath();
  for (char& c : file)
    if (c == '\\') c = '/';
  const std::string text =
      hud::Text("No program to show the rules manual was found. Install a PDF viewer, or open the game's file ",
                "Kein Programm zum Anzeigen der Spielregeln gefunden. Installieren Sie einen PDF-Betrachter, "
                "oder oeffnen Sie die Datei des Spiels ") +
      file + hud::Text(" yourself.", " selbst.");
  ShowInfoBox(0, 11, text.c_str(), "OK", "");
}

// Both edges count as inside: a box from 10 to 20 takes x = 10 and x = 20 but not 21. Two boxes
// that share an edge therefore both match there, and the caller's order of tests decides.
bool InBox(const char* name, int32_t x, int32_t y) {
  const gd::ScreenBoxRecord& b = hud::Box(name);
  // Without this test a click at (0, 0) would hit a box that does not exist, because the edges are
  // inclusive.
  if (b.pXK1 == 0 && b.pYK1 == 0 && b.pXK2 == 0 && b.pYK2 == 0) return false;  // not in the layout
  return b.pXK1 <= x && x <= b.pXK2 && b.pYK1 <= y && y <= b.pYK2;
}

// The button of the open centre box's layout at a screen point (0 none).
int32_t DispatchButtonAt(const CentreBoxButtons& b, int32_t x, int32_t y) {
  // The button layout is relative to the box, so BoxOrigin is taken off first: with an origin of
  // (200, 100), the screen point (250, 130) is looked up as (50, 30).
  return CentreBoxButtonAt(b, x - BoxOrigin[0], y - BoxOrigin[1]);
}

void Click() {
  if (SoundExists(kDispatchClickSound)) PlaySound(kDispatchClickSound);
}

const MapInputServices& DispatchServices() { return InputServices(); }

// With no hook installed everybody counts as ready. An installed hook that returns 0 holds back
// the save button and the quit box on a network host.
bool AllClientsReady() { return !DispatchServices().allClientsReady || DispatchServices().allClientsReady() != 0; }

// Images and sprites are tested separately, since a number may exist as one and not the other.
// DrawTurnStartBox takes a missing image 100 as the sign of a newly opened box, so clearing this
// range also makes it restart its waiting time.
void DeleteBoxPictures() {
  for (int32_t n = 100; n <= 149; ++n) {
    if (ImageExists(n)) DeleteImage(n);
    if (SpriteExists(n)) DeleteSprite(n);
  }
}

// The text mode is opaque only for this one line and is set back at once, so that later text does
// not inherit a filled background.
void ShowTip(const gd::ScreenBoxRecord& box, const char* english, const char* german) {
  SetTextOpaque();
  hud::Write(box.pXK1 + 10, HudTipRow(), hud::Text(english, german));
  SetTextTransparent();
}

void OpenProductionWindow() {
  gd::SelectionStateRecord& s = gd::SelectionState;
  const int32_t province = gd::PanelProvince, city = gd::PanelItem;
  // Both indices must be in range before CityTable is read further down. If either is not, the
  // dialog fields become -1, the factory check is skipped, and the dialog is still opened with no
  // factory chosen.
  const bool valid = province >= 0 && province < gd::kProvinceCount && city >= 0 && city < gd::kCityCount;
  s.dialogProvince = valid ? province : -1;
  s.dialogCity = valid ? city : -1;
  s.dialogBuilding = valid ? 0 : -1;
  s.dialogAmount = 0;
  s.dialogUnitType = -1;
  s.dialogListStart = 0;
  s.dialogFlagA = s.dialogFlagB = s.dialogFlagC = 1;
  s.animationValue = 1.0f;
  if (valid && DispatchServices().checkFactorySelection) DispatchServices().checkFactorySelection(gd::CityTable[city].badgeObject, province);
  if (DispatchServices().openProductionDialog) DispatchServices().openProductionDialog(gd::PlayerNation);
}

// The nation's move orders hold a live attack with units into the province.
bool HasAttackInto(int32_t nation, int32_t province) {
  // One move must meet all the conditions at once; an order into the right province whose count is
  // 0 is passed over.
  for (const gd::MoveOrder& m : gd::NationOrderTable[nation].moves)
    if (m.orderNumber > 0 && m.toSide == 1 && m.moveDone == 1 && m.toProvince == province && m.count > 0)
      return true;
  return false;
}

// Ends the current offensive and either opens the next one or leaves the phase. The phase stays at
// 1 only when the offensive has a target, an attack into it, a following slot and PP of at least
// its cost: from index 0 (cost 50) the index becomes 1 and PhaseCode is untouched. In the other
// cases PhaseCode goes up by one.
void AdvanceOffensivePhase() {
  const int32_t nation = gd::PlayerNation;
  const int32_t k = gd::OffensiveIndex;
  // This guard comes before the table accesses, since both the nation and the offensive index are
  // used as subscripts below.
  if (!hud::IsMajor(nation) || k < 0 || k >= gd::kOffensiveOrderCount) {
    ++gd::PhaseCode;
    return;
  }
  gd::OffensiveOrder& o = gd::NationOrderTable[nation].offensives[k];
  const int32_t cost = OffensiveCostOf(k);
  const bool ordered = o.orderNumber > 0 && o.province >= 0 && o.province < gd::kProvinceCount;
  if (!(ordered && k + 1 < gd::kOffensiveOrderCount && gd::StockTable[nation].pp >= cost)) {
    ++gd::PhaseCode;
    return;
  }
  if (HasAttackInto(nation, o.province)) {
    gd::OffensiveIndex = k + 1;
    // In a network game the order is sent only on the step from the first offensive to the second,
    // not on later steps.
    if (gd::NetworkGame && gd::OffensiveIndex == 1 && DispatchServices().sendOffensiveOrder) DispatchServices().sendOffensiveOrder(0, 0);
    return;
  }
  // A target was chosen but no units attack it, so the offensive is withdrawn: its cost goes back
  // to the stock and the slot is emptied. With 120 PP left and offensive 0, the stock becomes 170.
  gd::StockTable[nation].pp += cost;
  o.orderNumber = 0;
  o.province = -1;
  ++gd::PhaseCode;
}

// Leaves nothing selected for the next phase. Setting selectedNation to -1 matters beyond
// tidiness: DrawSupportOffensiveBox looks for the next ally only while it is negative, so a kept
// value would show the same ally again.
void ClearPhaseSelection() {
  gd::SelectionStateRecord& s = gd::SelectionState;
  s.selectedNation = s.selectedProvince = -1;
  s.dialogProvince = s.dialogCity = s.dialogBuilding = -1;
  s.stackProvince = s.stackSide = s.stackSlot = -1;
  s.dialogAmount = 0;
  s.animationState = 0;
  s.moveMarkerObject = s.moveValueA = s.moveValueB = 0;
  s.dragX = s.dragY = s.dragZ = 0.0f;
  s.animationValue = 0.0f;
  UndimAllUnitObjects();
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    if (gd::ProvinceTable[p].markerObject > 0 && DispatchServices().clearProvinceOrderMarks) DispatchServices().clearProvinceOrderMarks(p);
  if (ObjectExist(kTargetMarker)) DeleteObject(kTargetMarker);
  DeleteBoxPictures();
}

// An installed hook replaces the default load entirely. A false result makes HandOverOrders refuse
// to pass the turn on.
bool ReloadTurn() {
  if (DispatchServices().reloadTurn) return DispatchServices().reloadTurn();
  return gd::LoadGame(0, 1, 1, 0, 1, 0, 1);
}

bool WriteOrders(int32_t nation) {
  return DispatchServices().writeOrderFile ? DispatchServices().writeOrderFile(nation) : gd::WriteOrderFile(nation);
}

void ResetTurn(int32_t mainCity) {
  if (DispatchServices().resetTurnState)
    DispatchServices().resetTurnState(mainCity);
  else
    gd::ResetTurnState(mainCity);
}

// The nation's orders are complete: its order file, then the next human
// nation on this machine or the computer nations' files.
void HandOverOrders() {
  const int32_t nation = gd::PlayerNation;
  if (!hud::IsMajor(nation)) return;
  // The file must be written before ReloadTurn can run below, because the reload replaces the
  // state these orders live in. The result is kept to decide later whether this nation still needs
  // a file.
  const bool written = WriteOrders(nation);
  gd::NationAdminTable[nation].lastOrderNumber = gd::OrderCounter;
  if (gd::NetworkGame && DispatchServices().uploadNationData) DispatchServices().uploadNationData();

  int32_t next = -1;
  // The search only goes upwards from the current nation, so the human nations on this machine
  // take their turns in index order and the last one finds no successor.
  for (int32_t n = nation + 1; n < gd::kMajorCount; ++n)
    if (gd::NationTable[n].playerControl > 0) {
      next = n;
      break;
    }
  if (next >= 0 && !gd::NetworkGame && !gd::MailGame) {
    // The reload is tried only when the two nations differ in tendency; nations with the same
    // value go on with the state as it is. On failure PhaseCode 13 is restored, so ending the
    // phase again raises it to 14 and calls this function once more.
    if (gd::SideTable[next].tendency != gd::SideTable[nation].tendency && !ReloadTurn()) {
      // The other side must not see these orders, nor play on from a state
      // that could not be restored: the turn stays with this nation, which
      // can end its production phase again.
      gd::PhaseCode = 13;
      ShowInfoBox(50, 11,
                  hud::Text("The saved turn could not be loaded again. The next nation cannot start its orders.",
                            "Der gespeicherte Zug konnte nicht wieder geladen werden. Die naechste Nation kann "
                            "ihre Befehle nicht beginnen."),
                  "OK", "");
      return;
    }
    // The new nation is set before the reset and the title text, and PhaseCode returns to 0 so
    // that its turn begins with the first phase.
    gd::PlayerNation = next;
    gd::TurnNation = next;
    ResetTurn(FindOwnMainCityObject());
    // The turn start showed every sprite for the new nation's HUD: the amount
    // badges stand only where the map places them, not at the last nation's places.
    if (DispatchServices().showMapSprites) DispatchServices().showMapSprites();
    gd::PhaseCode = 0;
    // The title line shows the new nation's name, PP and oil from its first frame.
    BuildPhaseTitleText();
    return;
  }
  // A mail or network player who is not the host is finished after the own file. A host, or a
  // local game with no human nation left, goes on to write the computer nations' files; a failed
  // write for the current nation is tried again there if it is a computer nation.
  if (gd::MailGame && !gd::NetworkHost) return;
  if (gd::NetworkGame && !gd::NetworkHost) return;
  // A computer nation that is the player nation of a computer-only game has
  // its file already: nothing since changed its orders.
  for (int32_t n = 0; n < gd::kMajorCount; ++n)
    if (gd::NationTable[n].playerControl == 0 && gd::PlayableNationTable[gd::ScenarioIndex][n] >= 1 &&
        !(n == nation && written))
      WriteOrders(n);
}

}  // namespace

// The index counts from 0, and any other value costs nothing. The offensive box prints its amount
// from OffensiveCost, a separate function, so a price change has to be made in both or the refund
// will differ from the text.
int32_t OffensiveCostOf(int32_t offensive) {
  switch (offensive) {
    case 0: return 50;
    case 1: return 200;
    case 2: return 400;
    default: return 0;
  }
}

// An open window gets the click exclusively; the HUD and the map are reached only when WindowMode
// is 0 or less.
void DispatchMapClick(int32_t x, int32_t y, int32_t buttons) {
  gd::TurnMarkerValue = -1;
  const int32_t mode = gd::WindowMode;
  if (mode > 0) {
    // Windows react to the left button alone, except production, which also receives the other
    // buttons and passes the button value on to its handler.
    if (buttons == 1 || mode == 1002) {
      const int32_t player = gd::PlayerNation;
      // The numbers are those the drawing functions store in WindowMode: DrawPoliticsBox sets 7,
      // for instance, which leads to HandlePoliticsPhaseBoxClick. A new box needs a matching case
      // here or its buttons stay dead.
      switch (mode) {
        case 1: HandleTurnStartBoxClick(x, y); break;
        case 2: HandleOffensiveBoxClick(x, y); break;
        case 3: HandleSupportBoxClick(x, y); break;
        case 4: HandleAirSeaBoxClick(x, y); break;
        case 5: HandleMovementBoxClick(x, y); break;
        case 6: HandleGoodsBoxClick(x, y); break;
        case 7: HandlePoliticsPhaseBoxClick(x, y); break;
        case 8: HandleConstructionBoxClick(x, y); break;
        case 9: HandleResearchPhaseBoxClick(x, y); break;
        case 10: HandleProductionPhaseBoxClick(x, y); break;
        case 11:
          if (DispatchServices().endOrderEntry)
            DispatchServices().endOrderEntry(x, y);
          else
            gd::EndOrderEntry(x, y);
          break;
        case 100: HandleEndPhaseBoxClick(x, y); break;
        case 101: {
          const gd::SelectionStateRecord& s = gd::SelectionState;
          // The same window number serves two kinds of box. Only in phase 56, with report kind 1
          // about a major nation and the hook present, does the politics handler take it;
          // otherwise it is a plain information box.
          if (gd::PhaseCode == 56 && s.reportKind == 1 && s.reportNation >= 0 && s.reportNation < gd::kMajorCount &&
              DispatchServices().politicsBoxClick)
            DispatchServices().politicsBoxClick(x, y, player);
          else
            HandleInfoBoxClick(x, y);
          break;
        }
        case 102: HandleManualViewerClick(x, y); break;
        case 103: HandleInfoBoxClick(x, y); break;
        case 1001:
          if (DispatchServices().researchClick) DispatchServices().researchClick(x, y, player);
          break;
        case 1002:
          if (DispatchServices().productionClick) DispatchServices().productionClick(x, y, player, buttons);
          break;
        case 1003:
          if (DispatchServices().diplomacyClick) DispatchServices().diplomacyClick(player, x, y);
          break;
        case 10001:
        case 10002:
        case 10003:
          if (DispatchServices().battleBoxClick) DispatchServices().battleBoxClick(x, y, gd::TurnNation);
          break;
        case 11001:
          if (DispatchServices().forwardInfoBoxClick)
            DispatchServices().forwardInfoBoxClick(x, y, player);
          else
            HandleInfoBoxClick(x, y);
          break;
        case 11002:
          if (DispatchServices().politicsBoxClick)
            DispatchServices().politicsBoxClick(x, y, player);
          else
            HandleInfoBoxClick(x, y);
          break;
        default: break;
      }
    }
    // A click in a window also breaks off a half-finished double click on the unit picture.
    LastClickTarget = 0;
    return;
  }

  const gd::SelectionStateRecord& s = gd::SelectionState;
  // OrderWindowFlag is 0 while the end-phase or quit box is up and stays 0 after a phase has
  // ended, so map clicks between two boxes have no effect.
  if (gd::OrderWindowFlag == 0 || gd::PhaseCode >= 50) return;
  if (s.animationState > 0 && s.moveMarkerObject > 0) return;

  if (buttons == 1) {
    // The HUD areas are tested before the map objects, and each one returns, so a click on the HUD
    // does not also pick what lies behind it.
    if (InBox("Minimap", x, y)) {
      HandleMinimapClick(x, y);
      LastClickTarget = 0;
      return;
    }
    if (InBox("UnitsAndInfoFields-UnitImageField", x, y)) {
      // The first click only arms the field by setting LastClickTarget to 1; the second moves the
      // camera. Most other clicks set it back to 0, so the two have to follow each other.
      if (LastClickTarget == 0) {
        LastClickTarget = 1;
        return;
      }
      Click();
      ViewObjectForPhase(gd::MapCameraId, HighlightedObject);
      LastClickTarget = 0;
      return;
    }
    if (HandleScrollButtons(x, y) || HandleClassButtons(x, y)) return;
    if (InBox("ButtonField", x, y)) {
      HandleHudClick(x, y, 1);
      LastClickTarget = 0;
      return;
    }
  }
  if (HandleMapObjectClick(x, y, buttons) == 0) LastClickTarget = 0;
}

// The tip stands on the map just above the button field, where the button
// sprites (drawn over the 2D layer) cannot cover it.
int32_t HudTipRow() {
  constexpr int32_t kTipAboveField = 20;
  const gd::ScreenBoxRecord& field = hud::Box("ButtonField");
  // An unplaced or very high button field would put the tip off the screen, so the bottom of the
  // screen is used instead. A field starting at y 600 gives row 580; without one, a screen 768
  // high gives 668.
  const bool placed = field.pXK2 > field.pXK1 && field.pYK1 > kTipAboveField;
  return placed ? field.pYK1 - kTipAboveField : ScreenHeight() - 100;
}

// With act 0 the button under the point only shows its tip; any other value carries out its
// action. Both use the same lookup, so a tip cannot name a different button from the one a click
// would trigger.
void HandleHudClick(int32_t x, int32_t y, uint8_t act) {
  const bool gallery = gd::GameState == 6;
  struct Button {
    const char* box;
    bool inGallery;
    const char* english;
    const char* german;
  };
  // The position in this table is the case number in the switch below, so entries and cases must
  // be moved together.
  static const Button buttons[] = {
      {"ButtonField-Finish", false, " End order phase ", " beende Befehlsphase "},
      {"ButtonField-ResetCamera", false, " Reset camera ", " Kamera zuruecksetzen "},
      {"ButtonField-LockCamera", false, " Camera mode ", " Kamera-Modus "},
      {"ButtonField-Undo", false, " Undo ", " Undo "},
      {"ButtonField-UnitTypes", true, " Unit viewer ", " Einheiten-Betrachter "},
      {"ButtonField-Save", true, " Save game ", " Spielstand speichern "},
      {"ButtonField-End", true, " End game ", " Verlasse Spiel "},
      {"ButtonField-ProductionUnits", false, " Show production list ", " Zeige Produktionsliste "},
      {"ButtonField-ResearchMenu", false, " Show research progress ", " Zeige Forschungsstand "},
      {"ButtonField-PoliticsMenu", false, " Show relationships to other nations ", " Zeige politische Beziehungen "},
      {"ButtonField-ManualHelp", true, " Help (game manual) ", " Hilfe (Spielregeln) "},
  };
  int index = -1;
  for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i)
    if (InBox(buttons[i].box, x, y)) {
      index = i;
      break;
    }
  if (index < 0) return;
  const Button& b = buttons[index];
  // In the gallery (GameState 6) the buttons that act on orders or the map camera give neither tip
  // nor action.
  if (gallery && !b.inGallery) return;
  if (!act) {
    ShowTip(hud::Box(b.box), b.english, b.german);
    return;
  }
  const int32_t camera = gd::MapCameraId;
  switch (index) {
    case 0:
      gd::WindowMode = 100;
      gd::OrderWindowFlag = 0;
      HighlightSprite(24);
      break;
    case 1:
      ViewObjectFromAbove(camera, FindOwnMainCityObject());
      HighlightSprite(28);
      break;
    case 2:
      HighlightSprite(32);
      // The button toggles. Locking keeps the camera's X angle and turns the other two to 0;
      // unlocking only clears the flag and leaves the camera where it points.
      if (CameraNorthLock == 0) {
        if (SpriteExists(32)) SetSpriteDiffuse(32, 255, 125, 125);
        if (CameraExist(camera)) RotateCamera(camera, CameraAngleX(camera), 0.0f, 0.0f);
        CameraNorthLock = 1;
      } else {
        if (SpriteExists(32)) SetSpriteDiffuse(32, 125, 255, 125);
        CameraNorthLock = 0;
      }
      break;
    case 3:
      HighlightSprite(27);
      // Undo works backwards from the newest order: with the counter at 12, order 12 is cancelled
      // and the next press takes 11. The counter stays if the cancel does not return 1.
      if (gd::CancelOrderByNumber(gd::PlayerNation, gd::OrderCounter) == 1) --gd::OrderCounter;
      break;
    case 4:
      HighlightSprite(31);
      EnterUnitGallery();
      gd::GameState = 6;
      gd::OrderWindowFlag = 0;
      break;
    case 5:
      if (gd::NetworkGame && gd::NetworkHost && !AllClientsReady()) return;
      HighlightSprite(25);
      HideAllSprites();
      gd::FrontEndState = kFrontEndSave;
      break;
    case 6:
      HighlightSprite(26);
      OpenQuitBox();
      break;
    case 7:
      HighlightSprite(33);
      if (SpriteExists(kPanelFlagSprite)) DeleteSprite(kPanelFlagSprite);
      // The picture and the dialog's data are prepared first; once WindowMode is 1002, clicks go
      // to the production handler.
      hud::LoadBoxPicture(hud::DataPath("menues\\screens\\ProductionBox.BMP"), 65, 1);
      OpenProductionWindow();
      gd::WindowMode = 1002;
      break;
    case 8:
      HighlightSprite(34);
      if (SpriteExists(kPanelFlagSprite)) DeleteSprite(kPanelFlagSprite);
      hud::LoadBoxPicture(hud::DataPath("menues\\screens\\ResearchBox.BMP"), 64, 1);
      if (DispatchServices().openResearchDialog) DispatchServices().openResearchDialog(gd::PlayerNation);
      gd::WindowMode = 1001;
      break;
    case 9:
      HighlightSprite(35);
      hud::LoadBoxPicture(hud::DataPath("menues\\screens\\PoliticsBox.bmp"), 66, 1);
      if (DispatchServices().openDiplomacyDialog) DispatchServices().openDiplomacyDialog(gd::PlayerNation, gd::PanelProvince, 0, gd::PanelItem);
      gd::WindowMode = 1003;
      break;
    case 10:
      if (ManualPage != 0) return;
      HighlightSprite(36);
      if (!OpenRulesManual()) break;
      // The opener may report its failure late, so the wait gives it up to four seconds before the
      // second test. If it has failed already, the wait is skipped.
      if (!hook::DocumentNotShown()) hook::PumpWait(kManualPauseMs);
      // Without a program to show it, the button would seem to do nothing.
      if (hook::DocumentNotShown()) ShowManualNotShownBox();
      break;
    default: break;
  }
}

void ShowHudTips() {
  const MapInputServices& s = DispatchServices();
  HandleHudClick(s.mouseX ? s.mouseX() : MouseX(), s.mouseY ? s.mouseY() : MouseY(), 0);
}

bool OpenRulesManual() {
  const std::string path = RulesManualPath();
  // Only a file inside the game's folders is handed to the platform's opener:
  // the data folder's name is data, which may not climb out of them.
  std::string slashed = path;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  if (!platform::fs::IsSafeRelativePath(slashed) || !platform::fs::IsSafeRelativePath(platform::fs::Normalise(path)) ||
      !platform::fs::IsFile(path))
    return false;
  hook::OpenDocument(path.c_str());
  return true;
}

void HandleEndPhaseBoxClick(int32_t x, int32_t y) {
  const int32_t button = DispatchButtonAt(EndPhaseBoxButtons(), x, y);
  if (button == 1) {
    Click();
    gd::WindowMode = 0;
    gd::OrderWindowFlag = 0;
    // Phase 1 can repeat for several offensives, so it has its own step; the other phases simply
    // move on by one.
    if (gd::PhaseCode == 1)
      AdvanceOffensivePhase();
    else
      ++gd::PhaseCode;
    ClearPhaseSelection();
    // The next phase's box opens with the title line naming that phase.
    BuildPhaseTitleText();
    // PhaseCode must already be raised here: ending phase 13 gives 14, and only then are the
    // orders written and passed on.
    if (gd::PhaseCode == 14) HandOverOrders();
    return;
  }
  // Cancel reopens map input and leaves PhaseCode and the selection as they were.
  if (button == 2) {
    Click();
    gd::WindowMode = 0;
    gd::OrderWindowFlag = 1;
    DeleteBoxPictures();
  }
}

void HandleInfoBoxClick(int32_t x, int32_t y) {
  const CentreBoxButtons layout = InfoBoxButtons();
  // A negative secondX marks a box with a single button.
  const bool two = layout.secondX >= 0;
  const int32_t button = DispatchButtonAt(layout, x, y);
  if (button == 1) {
    Click();
    // A box over an order window gives the window back, still without map input.
    const int32_t window = InfoBoxText.coveredWindow;
    InfoBoxText.coveredWindow = 0;
    gd::WindowMode = window;
    // Map input returns only after a one-button box that covered no window. With two buttons the
    // outcome depends on InfoBoxAction below.
    if (!two && window == 0) gd::OrderWindowFlag = 1;
    if (two && InfoBoxAction == 1) {
      if (DispatchServices().leaveGameToMenu) {
        DispatchServices().leaveGameToMenu();
      } else {
        // This path runs without the dispatcher's own hook: the saved-game service, if present, is
        // told first, then the HUD is hidden and the front end shows the main menu.
        if (SavedGameServices().leaveGameToMenu) SavedGameServices().leaveGameToMenu();
        HideAllSprites();  // the HUD's buttons
        gd::FrontEndState = kFrontEndMainMenu;
      }
    }
    if (gd::PhaseCode >= 50) HideMouse();
  } else if (button == 2) {
    Click();
    if (InfoBoxAction == 1) {
      gd::WindowMode = 0;
      gd::OrderWindowFlag = 1;
    }
    if (gd::PhaseCode >= 50) HideMouse();
  }
  InfoBoxAction = 0;
}

void OpenQuitBox() {
  if (gd::NetworkGame && gd::NetworkHost && !AllClientsReady()) return;
  gd::OrderWindowFlag = 0;
  // This marks the box as the quit question; HandleInfoBoxClick leaves the game on its first
  // button only while the value is 1.
  InfoBoxAction = 1;
  ShowInfoBox(0, kBoxSound, hud::Text("End game without saving ?", "Spiel ohne Daten-Sicherung beenden ?"),
              hud::Text("OK", "Ja"), hud::Text("Cancel", "Nein"));
}

}  // namespace game::map
