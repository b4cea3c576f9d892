// Reading a scenario data file of 250 unit types, against expat's own floor:
// the same bytes parsed with no handlers in process, and xmlwf (expat's
// well-formedness checker) run on the same file when it is installed. Then
// the shipped sample's files (universal data, scenario data, scenario state),
// each read by its reader beside expat's bare parse of the same bytes; and
// each file read and parsed in turns within one benchmark, for their ratio.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <spawn.h>
#include <sys/wait.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/temp_folder.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

extern char** environ;

namespace {

std::string ScenarioFile() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario>\n<table datas=\"unitType\">\n";
  for (int row = 0; row < 250; ++row) {
    std::string n = std::to_string(row);
    xml += "  <unit no=\"" + n + "\" name=\"Einheit " + n + "\" nameEngl=\"Unit " + n +
           "\" category=\"Tank\" model=\"" + std::to_string(row % 200) +
           "\" modelWeapon=\"-1\" nation=\"0\" CostsPP=\"60\" CostsPersonal=\"10\" buildProv=\"-1\""
           " buildTimeWeeks=\"8\" factory=\"1\" factorySmall=\"0\" histPrice=\"0\" histProduction=\"120\""
           " histMonthlyProd=\"10\" maintenancePP=\"1.5\" preUnitType=\"-1\" researchClass=\"Armour\""
           " researchLevel=\"2\" researchMonth=\"3\" startExperience=\"10\" ZOC=\"1\" carrier=\"no\""
           " fuelusage=\"2\" movementPoints=\"4\" movementTyp=\"Mech\" speed=\"5\" spotting=\"2\""
           " strikeRange=\"0\" tspCapacity=\"0\" tspWeight=\"4\" visibility=\"3\" combatType=\"medium Tank\""
           " airAttack=\"1\" airDefence=\"2\" airNightAttack=\"0\" airNightDefence=\"1\" hardAttack=\"8\""
           " hardDefence=\"9\" navalAttack=\"0\" navalDefence=\"1\" navalSubAttack=\"0\" navalSubDefence=\"0\""
           " softAttack=\"7\" softDefence=\"6\" strategicAttack=\"0\" strategicNightAttack=\"0\""
           " bonusAirLanding=\"0\" bonusCity=\"-10\" bonusJungle=\"-20\" bonusMountains=\"-30\""
           " bonusSeaInvasion=\"0\" bonusSnow=\"-10\" dodge=\"5\" durability=\"4\" singleUse=\"0\""
           " targetTyp=\"hard\"/>\n";
  }
  xml += "</table>\n</scenario>\n";
  return xml;
}

const std::string& Document() {
  static const std::string doc = ScenarioFile();
  return doc;
}

void BM_ReadScenarioData(benchmark::State& state) {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  const std::string& doc = Document();
  game::data::XmlMode = game::data::kXmlModeData;
  for (auto _ : state) {
    game::data::BeginDataPass(2);
    benchmark::DoNotOptimize(
        game::data::ParseXmlBuffer("bench", reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ReadScenarioData);

void BM_ExpatWithoutHandlers(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1));
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ExpatWithoutHandlers);

// Includes starting the process: the floor as a tool on the command line sees it.
void BM_Xmlwf(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/xmlwf")) {
    state.SkipWithError("xmlwf is not installed (Debian package expat)");
    return;
  }
  static const std::string folder = benchsupport::MakeOwnTempFolder("xml");
  std::string path = folder + "/scenario.xml";
  std::ofstream(path, std::ios::binary) << Document();
  for (auto _ : state) {
    pid_t pid;
    char arg0[] = "xmlwf";
    std::string file = path;
    char* argv[] = {arg0, file.data(), nullptr};
    if (posix_spawn(&pid, "/usr/bin/xmlwf", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start xmlwf");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMicrosecond);

// ---- the shipped sample's files ----

struct ShippedFile {
  const char* path;  // below data/files
  int32_t mode;
  int32_t pass;  // data files: the reading pass
};
constexpr ShippedFile kShipped[] = {
    {"media/datas/universal.xml", game::data::kXmlModeData, 1},
    {"Valtoria/datas/valtoria.xml", game::data::kXmlModeData, 2},
    {"Valtoria/datas/valtoria-state.xml", game::data::kXmlModeState, 0},
};

const std::string& ShippedBytes(int64_t which) {
  static std::string bytes[std::size(kShipped)];
  std::string& b = bytes[which];
  if (b.empty()) {
    std::ifstream in(std::string(VALTORIA_SOURCE_DIR) + "/data/files/" + kShipped[which].path, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return b;
}

void BM_ReadShipped(benchmark::State& state) {
  static int64_t errors = 0;
  errors = 0;
  platform::SetDataErrorCapture([](const platform::DataError&) { ++errors; });
  const ShippedFile& file = kShipped[state.range(0)];
  const std::string& doc = ShippedBytes(state.range(0));
  if (doc.empty()) {
    state.SkipWithError("sample file missing");
    return;
  }
  state.SetLabel(file.path);
  for (auto _ : state) {
    if (file.mode == game::data::kXmlModeState) {
      // The state file adds its links to the free ones of a path table that
      // a new game starts empty: read again over the last read's links, every
      // one would be refused and reported.
      state.PauseTiming();
      std::memset(game::data::PathTable, 0, sizeof game::data::PathTable);
      state.ResumeTiming();
    }
    game::data::XmlMode = file.mode;
    if (file.mode == game::data::kXmlModeState) game::data::BeginScenarioState(1);
    else game::data::BeginDataPass(file.pass);
    benchmark::DoNotOptimize(
        game::data::ParseXmlBuffer(file.path, reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["data_errors_per_read"] = static_cast<double>(errors) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadShipped)->DenseRange(0, static_cast<int>(std::size(kShipped)) - 1);

void BM_ExpatShipped(benchmark::State& state) {
  const std::string& doc = ShippedBytes(state.range(0));
  state.SetLabel(kShipped[state.range(0)].path);
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1));
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ExpatShipped)->DenseRange(0, static_cast<int>(std::size(kShipped)) - 1);

// ---- the reader beside expat, in turns ----
//
// The two benchmarks above run one after the other, seconds apart: on a
// shared machine the load between them moves their ratio by more than the
// reader's own share. Here every iteration reads the document with the
// reader and parses it with bare expat, in alternating order, each timed on
// the thread's CPU clock: both see the same load, and ratio_to_expat is the
// reader's time over expat's. Range 0-2: the shipped files; 3: the 250-unit file.

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ReaderBesideExpat(benchmark::State& state) {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  const int64_t which = state.range(0);
  const bool synthetic = which == static_cast<int64_t>(std::size(kShipped));
  const ShippedFile file = synthetic ? ShippedFile{"bench", game::data::kXmlModeData, 2} : kShipped[which];
  const std::string& doc = synthetic ? Document() : ShippedBytes(which);
  if (doc.empty()) {
    state.SkipWithError("sample file missing");
    return;
  }
  state.SetLabel(file.path);
  const auto* bytes = reinterpret_cast<const uint8_t*>(doc.data());
  auto read = [&] {
    if (file.mode == game::data::kXmlModeState) {
      std::memset(game::data::PathTable, 0, sizeof game::data::PathTable);  // as a new game starts it
      game::data::BeginScenarioState(1);
    } else {
      game::data::BeginDataPass(file.pass);
    }
    game::data::XmlMode = file.mode;
    const double start = ThreadCpuSeconds();
    benchmark::DoNotOptimize(game::data::ParseXmlBuffer(file.path, bytes, doc.size()));
    return ThreadCpuSeconds() - start;
  };
  auto parse = [&] {
    const double start = ThreadCpuSeconds();
    XML_Parser parser = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1));
    XML_ParserFree(parser);
    return ThreadCpuSeconds() - start;
  };
  double reader = 0;
  double expat = 0;
  int64_t turn = 0;
  for (auto _ : state) {
    if (turn++ % 2 == 0) {
      reader += read();
      expat += parse();
    } else {
      expat += parse();
      reader += read();
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["reader_us"] = reader / n * 1e6;
  state.counters["expat_us"] = expat / n * 1e6;
  state.counters["ratio_to_expat"] = expat > 0 ? reader / expat : 0;
}
BENCHMARK(BM_ReaderBesideExpat)->DenseRange(0, static_cast<int>(std::size(kShipped)));

}  // namespace

BENCHMARK_MAIN();
