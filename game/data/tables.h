#pragma once
#include <cstdint>

// The game's tables: fixed-size global arrays that live for the whole run,
// zero at program start, addressed by plain indices (-1 = none in every index
// field). Texts are zero-terminated Windows-1252 in fixed arrays whose width
// includes the terminator. Loaders overwrite only the fields their keys name.
namespace game::data {

constexpr int kProvinceCount = 160;
constexpr int kSideCount = 2;
constexpr int kSlotCount = 16;
constexpr int kLinkCount = 12;
constexpr int kCityCount = 150;
constexpr int kCitiesPerProvince = 3;
constexpr int kNationCount = 40;
constexpr int kMajorCount = 10;
constexpr int kUnitTypeCount = 250;
constexpr int kResearchClassCount = 8;
constexpr int kProductionQueueSize = 1000;
constexpr int kScenarioCount = 3;
constexpr int kBuildingTypeCount = 10;
constexpr int kTerrainTypeCount = 10;
constexpr int kWeatherCount = 5;
constexpr int kClimaCount = 5;
constexpr int kModelCount = 200;
constexpr int kModelLimbRowCount = 10;
constexpr int kLimbsPerRow = 10;
constexpr int kScreenBoxCount = 32;
constexpr int kSupplyCenterCount = 8;
constexpr int kTerrainItemCount = 8;

// ---- Map geography and the stacks on it ------------------------------------

struct ProvinceRecord {
  char name[32];
  char nameEngl[32];
  int32_t control;
  int32_t nationality;
  int32_t markerObject;  // 0 = not on the map
  int32_t terrain;       // row 0 is open sea
  int32_t weather;
  int32_t Weather1Spring, Weather2Summer, Weather3Autumn, Weather4Winter;
  int32_t searchState;  // scratch of the path search, never loaded or saved
  float searchCostAir, searchCostLand, searchCostSea;
  int32_t searchSteps;
  uint8_t marked;
  int32_t reachMark;
  int32_t value;
  int32_t provUnitSize;
  float AttackerPosX, AttackerPosZ;
  int32_t controlMonths;
  float cameraDistance;
  int32_t convoyNation;
  int32_t convoyLosses;
  int32_t AIweight;
  uint8_t eventLock;
  int32_t aiBonus;
};

struct UnitSlot {
  int32_t unitObject;
  int32_t nation;
  int32_t unitType;
  int32_t numbers;  // 0 or less = free slot
  uint8_t freshFlag;
  int32_t markerObject;
  int32_t carriedBy;  // slot of the carrier; -1 not carried; -30000 / -30001 waiting for "Transport" / "CV"
  int32_t loadUsed;
  int32_t secondMarkerObject;
  uint8_t active;
  int32_t startNumbers;
  uint8_t freeForOrders;
  uint8_t marked;
  int32_t freeNumbers;
  int32_t damage;
  int32_t slotState;
  int32_t targetProv;
  int32_t targetNumbers;
  float experience;
};

struct WayPoint {
  float x, z;
};

enum PathType : int32_t { kPathSea = 0, kPathLand = 1, kPathAir = 2, kPathSeaLand = 3, kPathSeaPort = 4 };

struct PathRecord {
  int32_t province;
  int32_t type;
  int32_t distance;  // 1 or more = link in use
  int32_t obstacle;
  int32_t controlProv;
  int32_t reachMark;
  WayPoint wayPoints[3];
};

struct CityRecord {
  char name[32];
  char nameEngl[32];  // fewer than 2 characters: not a city of its province
  char typ[16];
  int32_t province;
  int32_t badgeObject;
  int32_t vp;
  int32_t control;
  uint8_t marked;
  int32_t homeNation;
};

struct CityBuildingRecord {
  int32_t size;
  int32_t buildingObject;
  int32_t kind;  // BuildingTypeTable row
};

// ---- Unit types, nations and relations --------------------------------------

// The weapon values the first-person battle writes for the unit type of every
// combatant it spawns (nothing loads them; all combatants of a type share them).
struct BattleWeaponBlock {
  int32_t explosive;  // shells explode on impact
  int32_t softHit, hardHit, airHit;  // hit value v against "Soft", "Hard" and "Air" targets
  int32_t reserved[12];
};
static_assert(sizeof(BattleWeaponBlock) == 64, "the savegame keeps the unit type record's layout");

struct UnitTypeRecord {
  char name[36];
  char nameEngl[36];
  char category[36];
  int32_t model;
  int32_t modelWeapon;
  int32_t modelObjects[4];
  int32_t imageNumber;
  int32_t CostsPP;
  int32_t researchLevel;
  int32_t researchMonth;
  int32_t startExperience;
  int32_t movementPoints;
  int32_t tspCapacity;
  int32_t tspWeight;
  int32_t spotting;
  int32_t visibility;
  int32_t ZOC;
  char movementTyp[16];
  char targetTyp[16];
  int32_t CostsPersonal;
  int32_t fuelusage;
  float maintenancePP;
  int32_t buildTimeWeeks;
  int32_t strikeRange;
  int32_t softAttack, softDefence, hardAttack, hardDefence;
  int32_t airAttack, airDefence, airNightAttack, airNightDefence;
  int32_t navalAttack, navalDefence, navalSubAttack, navalSubDefence;
  int32_t strategicAttack;
  int32_t strategicNightAttack;
  int32_t bonusSeaInvasion, bonusAirLanding, bonusMountains, bonusJungle, bonusCity;
  int32_t dodge;
  int32_t durability;
  int32_t preUnitType;
  int32_t nation;
  char researchClass[16];
  int32_t bonusSnow;
  int32_t categoryCode;  // derived by AssignUnitCategories
  uint8_t singleUse;
  uint8_t carrier;
  int32_t aiValues[2];  // the first is the computer player's; neither is loaded
  int32_t movementCode;  // derived
  int32_t buildProv;
  uint8_t factorySmall;
  int32_t factory;
  int32_t productionCounter;
  int32_t nationCount[kMajorCount];
  int32_t unitClass;  // derived from combatType
  char combatType[32];
  char combatTypeDE[32];  // derived
  int32_t histProduction;
  int32_t histPrice;
  int32_t histMonthlyProd;
  int32_t battleStats[4];
  int32_t speed;
  // Weapon values of the first-person battle, filled and read there.
  BattleWeaponBlock firstPersonData;
};

struct SupplyCenter {
  int32_t province;
  int32_t target;
};

struct WarAlliance {
  int32_t War;
  int32_t Alliance;
};

struct NationRecord {
  char empireName[36];
  char empireNameEngl[36];
  int32_t flagImage;
  int32_t nationInsigniaImage;
  int32_t playerControl;  // above 0 human, 0 computer, below 0 no order file
  float WarDeclarationCosts;
  int32_t playerAxis;
  int32_t playerAllies;
  SupplyCenter supplyCenters[kSupplyCenterCount];
  WarAlliance warAlliance[kMajorCount];
};

struct SideRecord {
  float status;      // -100 Axis .. +100 Allies
  int32_t member;    // 1 Axis, 2 Allies, else none
  int32_t tendency;  // -100 Axis nation, 100 Allied one
};

struct NationAdminRecord {
  int32_t adminWord;
  char playerName[34];
  int32_t income;
  int32_t weightSet;
  int32_t adminWord2;
  char warSpeechFile[64];
  int32_t lastOrderNumber;
  int32_t maintenance;
  float scoreSincePick;
  int32_t cityValueAtPick;
  int32_t cityValue;
  int32_t aggressiveness;
};

struct StockRecord {
  int32_t pp;
  int32_t oil;
};

struct ResearchClassRecord {
  char Class[32];
  int32_t level;
  int32_t progress;
  int32_t nextUnitType;
  int32_t costsFactor;
  int32_t costs[4];
  char ClassDe[32];
  int32_t monthsToNext;
  int32_t modification;
};

struct ProductionEntry {
  int32_t nation;
  int32_t unitType;
  int32_t numbers;  // 0 or less = free entry
  int32_t city;
  int32_t weeks;
};

// ---- Scenario and catalogue tables ------------------------------------------

struct ScenarioRecord {
  char name[32];
  char datafile[32];
  char datafileprov[32];
  char folder[32];
  char map1file[64];
  char map2file[64];
  char nameEngl[32];
  int32_t turnDay, turnMonth, turnYear;
  int32_t endTurnDay, endTurnMonth, endTurnYear;
  uint8_t productionOneTurn;
  int32_t mapScale;  // 2 world map, 0 and 1 the Europe map
};

struct BuildingTypeRecord {
  char name[32];
  int32_t model;
  int32_t image;
  int32_t researchLevel;
  int32_t researchMonth;
  char researchClass[16];
  char nameEngl[32];
  int32_t costsPP;
  float maintenancePP;
  int32_t maxUnits;
  int32_t maxPrice;
  int32_t prodType;
  int32_t proOil;
  int32_t softDefence, hardDefence, airDefence, airNightDefence, navalDefence, navalSubDefence;
  int32_t durability;
  char targetTyp[16];
  int32_t unused;
  float fProductionPriceFactor;
};

// Movement and combat columns shared by terrain and weather rows.
struct MoveCombatColumns {
  int32_t maxEntranchement;
  float timeAir, timeFoot, timeHorse, timeMech, timeMot, timeShip, timeSub;
  float unitPriceCalcWeight;
  int32_t combatAirAttack, combatAirDefence, combatAirGroundAttack, combatAirGroundDefence;
  int32_t combatArtilleryAttack, combatArtilleryDefence, combatFootAttack, combatFootDefence;
  int32_t combatHorseAttack, combatHorseDefence, combatLightFootAttack, combatLightFootDefence;
  int32_t combatMechAttack, combatMechDefence, combatMotAttack, combatMotDefence;
  int32_t combatSeaAttack, combatSeaDefence, combatSubAttack, combatSubDefence;
};

struct TerrainItem {
  char item[16];
  int32_t weight;
};

struct TerrainTypeRecord {
  char name[32];
  char nameEngl[32];
  MoveCombatColumns columns;
  TerrainItem items[kTerrainItemCount];  // keys "A-item"/"A-weight" to "H-item"/"H-weight"
};

struct WeatherRecord {
  char name[16];
  char nameEngl[16];
  MoveCombatColumns columns;
  int32_t combatStrategicAttack;
  char cSkyboxPathName[64];
};

struct ClimaRecord {
  char cMapDetailTextureFileAtlantic[64];
  char cMapDetailTextureFilePacific[64];
  char cMapTextureFileAtlantic[64];
  char cMapTextureFilePacific[64];
  char name[32];
  char nameEngl[32];
  int32_t start;  // first week of the period
  int32_t end;    // last week
};

struct ModelRecord {
  int32_t object;     // the file's value plus 259
  int32_t objectLow;  // the same for the low-detail object
  int32_t subObject;
  float scale;
  int32_t frameIdleStart, frameIdleEnd, framesMoveStart, framesMoveEnd, frameFireStart, frameFireEnd;
  int32_t frameHitStart, frameHitEnd, frameKillStart, frameKillEnd;
  int32_t firstPersonValue;
  int32_t pitchUp;
  int32_t rollRight;
  int32_t diffuse1, diffuse2, diffuse3;
  int32_t soundMove, soundFire, soundFireSec, soundHit, soundKilled;
  char fileName[64];
  int32_t obstacle;
  char typ[16];
  uint8_t loaded;
  uint8_t loadedSecond;
  char fileNameLow[64];
  char imageFileName[34];
  int32_t fireImage, fireImageSec, explosionImage;
  char fileNamePath[128];
  char cLinkLimb[32];
  char cRemoveLimb[32];
  int32_t xAngleLimb, yAngleLimb, zAngleLimb;
  float xOffsetLimb, yOffsetLimb, zOffsetLimb;
  char cTextureFile[32];
  float textureState;
  uint8_t transparency;
  char fileAttack[32], fileDie[32], fileIdle[32], fileImpact[32], fileMove[32], fileStatic[32];
  char cLinkLimbBattle[32];
  char cRemoveLimbBattle[32];
  int32_t xAngleLimbBattle, yAngleLimbBattle, zAngleLimbBattle;
  float xOffsetLimbBattle, yOffsetLimbBattle, zOffsetLimbBattle;
  char cTextureFileBattle[32];
  float textureStateBattle;
  char limbTurret[32];  // key "limb-turret"
  int32_t firstPersonValue2;
  int32_t destroyable;
  int32_t mainObj;
  int32_t subObj;
  float posX, posY, posZ;
  int32_t limbRow;
  char desLimb[32];
};

struct LimbPair {
  int32_t polHit;
  char limbDes[32];
};

struct ModelLimbRecord {
  int32_t model;  // owning ModelTable row; below 0 = free
  LimbPair limbs[kLimbsPerRow];
};

struct ScreenBoxRecord {
  char imageFilePath[72];
  int32_t pXK1, pYK1, pXK2, pYK2;
  int32_t noTileImagesXK, noTileImagesYK;
  int32_t posTileImagesXK, posTileImagesYK;
  int32_t tilePartXK1, tilePartXK2, tilePartYK1, tilePartYK2;
  int32_t mapScreen[2];  // set by the map screen
};

// ---- The tables ---------------------------------------------------------------

extern ProvinceRecord ProvinceTable[kProvinceCount];
extern UnitSlot UnitSlotTable[kProvinceCount][kSideCount][kSlotCount];
extern PathRecord PathTable[kProvinceCount][kLinkCount];
extern CityRecord CityTable[kCityCount];
extern CityBuildingRecord CityBuildingTable[kCityCount];
extern int32_t ProvinceCityTable[kProvinceCount][kCitiesPerProvince];

extern UnitTypeRecord UnitTypeTable[kUnitTypeCount];
extern NationRecord NationTable[kNationCount];
extern int32_t RelationTable[kMajorCount][kMajorCount];  // 0 none, 1 allied, 2 at war
extern SideRecord SideTable[kNationCount];
extern NationAdminRecord NationAdminTable[kMajorCount];
extern int16_t PlayableNationTable[kScenarioCount][kMajorCount];
extern StockRecord StockTable[kNationCount];
extern ResearchClassRecord ResearchClassTable[kMajorCount][kResearchClassCount];
extern ProductionEntry ProductionQueue[kProductionQueueSize];

extern ScenarioRecord ScenarioTable[kScenarioCount];
extern BuildingTypeRecord BuildingTypeTable[kBuildingTypeCount];
extern TerrainTypeRecord TerrainTypeTable[kTerrainTypeCount];
extern WeatherRecord WeatherTable[kWeatherCount];
extern ClimaRecord ClimaTable[kClimaCount];
extern ModelRecord ModelTable[kModelCount];
extern ModelLimbRecord ModelLimbTable[kModelLimbRowCount];
extern ScreenBoxRecord ScreenBoxTable[kScreenBoxCount];
extern int32_t SupplyWeightTable[kMajorCount][kSupplyCenterCount];
extern int32_t ObjectiveCounterTable[kMajorCount][kSupplyCenterCount];

// Per province ten object slots of the world map that belong together slot by
// slot: scenery, bridges and coastal guns, and a convoy's cube and ship (slots
// 0 and 1). A slot is free when its object and second object are both 0 or
// less. Made with the map scene; never saved.
constexpr int kProvinceObjectSlots = 10;
enum ProvinceObjectKind : int32_t { kObjectScenery = 0, kObjectBridge = 1, kObjectCoastalGun = 2 };
struct ProvinceObjectRecord {
  int32_t object[kProvinceObjectSlots];
  int32_t second[kProvinceObjectSlots];
  int32_t kind[kProvinceObjectSlots];
};
extern ProvinceObjectRecord ProvinceObjectTable[kProvinceCount];

// The box names of ScreenBoxTable, in row order.
extern const char* const kScreenBoxNames[kScreenBoxCount];

// ---- Shared operations --------------------------------------------------------

// Lowest slot 0-15 of a side whose numbers is 0 or less; -1 when all are in use
// or the province or side is out of range.
int32_t FirstFreeSlot(int32_t province, int32_t side);
// Lowest link 0-11 whose distance is 0 or less; -1 when all are in use or the
// province is out of range.
int32_t FirstFreeLink(int32_t province);
// Lowest production entry whose numbers is 0 or less; 999 when none is free.
int32_t FirstFreeProductionEntry();
// The major that supplies a minor nation's unit types: its playerAxis when its
// tendency is negative, else its playerAllies; -1 for a nation out of range.
int32_t SupplyingMajor(int32_t nation);
// Months until a unit type becomes available to a nation's research class:
// (type researchLevel - class level) x 12 + type researchMonth + class modification - class progress.
// 0 when an index is out of range.
int32_t MonthsUntilAvailable(int32_t nation, int32_t researchClass, int32_t unitType);
// The same count for any item of a class (unit type or building type) by its
// research date: (researchLevel - class level) x 12 + researchMonth + class
// modification - class progress. Above 0 while the class has not reached it.
int32_t MonthsUntilAvailable(const ResearchClassRecord& rc, int32_t researchLevel, int32_t researchMonth);

// Lowest row whose nameEngl equals the name; 0 when none does (or name is null).
int32_t FindWeatherByName(const char* name);
int32_t BuildingTypeByName(const char* name);
int32_t FindTerrainByName(const char* name);
// The lowest ModelLimbTable row that is free (model below 0) or already the
// model's; row 9 when none is. The row's model becomes the given model.
int32_t GetModelLimbRow(int32_t model);

// Copies a text into a fixed field, cut to the field's width minus one.
void CopyField(char* field, int width, const char* text);
template <int N>
inline void CopyField(char (&field)[N], const char* text) {
  CopyField(field, N, text);
}

}  // namespace game::data
