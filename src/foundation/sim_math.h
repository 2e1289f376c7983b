// The simulation's transcendental functions. glibc picks different code for
// sinf, cosf, expf and every double function on processors with and without
// FMA, so their last bits differ between machines; SLEEF's portable scalar
// forms give the same bits everywhere. Everything that feeds physics, track
// data, computer drivers, race logic or replays takes them from here.
// sqrtf and the basic operations are exact and need no wrapper.
#pragma once
#include <sleef.h>

inline float sim_Sin(float x) { return Sleef_cinz_sinf1_u10purec(x); }
inline float sim_Cos(float x) { return Sleef_cinz_cosf1_u10purec(x); }
inline float sim_Tan(float x) { return Sleef_cinz_tanf1_u10purec(x); }
inline float sim_Asin(float x) { return Sleef_cinz_asinf1_u10purec(x); }
inline float sim_Acos(float x) { return Sleef_cinz_acosf1_u10purec(x); }
inline float sim_Atan(float x) { return Sleef_cinz_atanf1_u10purec(x); }
inline float sim_Atan2(float y, float x) { return Sleef_cinz_atan2f1_u10purec(y, x); }
inline float sim_Exp(float x) { return Sleef_cinz_expf1_u10purec(x); }
inline float sim_Log(float x) { return Sleef_cinz_logf1_u10purec(x); }
inline float sim_Pow(float x, float y) { return Sleef_cinz_powf1_u10purec(x, y); }
