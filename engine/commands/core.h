#pragma once
// Core commands: time, random numbers, angle maths, the frame and waits, and
// a few text queries. Angles are degrees; floats are 32-bit.
#include <cstdint>

// ---- Time and random numbers ----
int32_t TimerMilliseconds();
void SeedRandom(int32_t seed);
int32_t RandomInteger(int32_t n);   // 0..n; n below 0 counts as 0; two draws above 32767
int32_t RandomLarge(int32_t n);

// ---- Frame ----
void Sync();
void FastSync();
void SyncOn();
void SyncOff();
void SetSyncRate(int32_t rate);
bool CheckEngineRunning();
void WaitMilliseconds(int32_t ms);
void SleepMilliseconds(int32_t ms);
void WaitKey();
void WaitMouse();

// ---- Maths ----
float Abs(float x);
float Sqrt(float x);
float SinDegrees(float angle);
float CosDegrees(float angle);
float TanDegrees(float angle);
float SinhDegrees(float angle);
float CoshDegrees(float angle);
float TanhDegrees(float angle);
float AcosDegrees(float x);
float AsinDegrees(float x);
float AtanDegrees(float x);
float Atan2Degrees(float a, float b);
float Exp(float x);
float Ceil(float x);
float Floor(float x);
int32_t Truncate(float x);
float WrapAngle(float angle);
float CurveValue(float destination, float current, float speed);
float EaseAngle(float destination, float current, float speed);
float StepXByAngle(float x, float angle, float step);
float StepYByAngle(float y, float angle, float step);
float StepZByAngle(float z, float angle, float step);

// ---- Text queries ----
const char* LastKeyChar();
const char* CommandLine();
const char* DateText();
const char* TimeText();
const char* DirectXVersion();
