#pragma once
#include <cstdint>

// Loading, making and re-making of weight sets, and the estimators from which
// a fresh set's learned values are drawn. Files: game/data/learning.h.
namespace game::ai {

// (RandomInteger(5) + 3) x 0.1: 0.3-0.8.
float RandomFactor();
// trunc(x x 0.1 x (RandomInteger(5) + 3)).
int32_t ScaleByRandomFactor(int32_t x);
// 2250-6750.
int32_t RandomFitness();

// Loads the current set of every computer nation of the scenario row; makes
// missing sets and replaces refused files (kept beside as ".bad").
void SelectWeightSetFiles(int32_t scenario);
// Makes and writes every set without a weight file of every nation offered.
void CreateMissingWeightSets();
// Deletes, makes and writes one set of a nation offered by the scenario.
void RebuildWeightSet(int32_t nation, int32_t weightSet);
// Makes one set in memory: fitness 0, province weights, ratings, objectives.
void MakeWeightSet(int32_t nation, int32_t weightSet);

void CreateProvinceWeights(int32_t nation, int32_t weightSet, int32_t scenario);
void ResetFitnessRow(int32_t nation, int32_t weightSet);
void ResetLearnedRatings(int32_t nation, int32_t weightSet);
void ResetObjectiveCounters(int32_t nation);
void CreateNationWeights(int32_t nation);
int32_t ProvinceLearningValue(int32_t province, int32_t nation);

// Fresh ratings 0-6 of a unit type: 250-750 for the best raw value, scaled down.
int32_t EstimateAttackRating(int32_t unitType);
int32_t EstimateDefenceRating(int32_t unitType);
int32_t EstimateAirAttackRating(int32_t unitType);
int32_t EstimateAirDefenceRating(int32_t unitType);
int32_t EstimateNavalAttackRating(int32_t unitType);
int32_t EstimateNavalDefenceRating(int32_t unitType);
int32_t EstimateStrategicRating(int32_t unitType);
// Rating 7, 10-1000.
int32_t EstimateProductionRating(int32_t nation, int32_t unitType, int32_t weightSet);
float ProductionScale(int32_t unitType, int32_t amount);
// The largest city points of one province (computed once per run).
int32_t LargestProvinceCityPoints();

// The run-long maxima of the estimators are computed at their first use;
// this forgets them (new tables in tests).
void ForgetEstimatorMaxima();

}  // namespace game::ai
