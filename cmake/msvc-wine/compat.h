#pragma once
// Stands in for declarations that Visual Studio's C runtime headers have and the Wine
// headers used here (with libc++) lack. Only the MSVC-mode build under Wine includes it,
// forced in by toolchain.cmake; a real Visual Studio needs none of it.
// Double functions libc++ calls that the Wine math.h does not declare.
extern "C" double __cdecl erfc(double);
extern "C" double __cdecl nexttoward(double, long double);
extern "C" float __cdecl nexttowardf(float, long double);
// The long double functions libc++ expects: on Windows long double is double.
#define SHIM_L1(f) inline long double f##l(long double x) { return __builtin_##f((double)x); }
#define SHIM_L2(f) inline long double f##l(long double x, long double y) { return __builtin_##f((double)x, (double)y); }
SHIM_L1(acos) SHIM_L1(asin) SHIM_L1(atan) SHIM_L2(atan2) SHIM_L1(ceil) SHIM_L1(cos) SHIM_L1(cosh)
SHIM_L1(exp) SHIM_L1(fabs) SHIM_L1(floor) SHIM_L2(fmod) SHIM_L1(log) SHIM_L1(log10) SHIM_L2(pow)
SHIM_L1(sin) SHIM_L1(sinh) SHIM_L1(sqrt) SHIM_L1(tan) SHIM_L1(tanh)
inline long double frexpl(long double x, int* e) { return __builtin_frexp((double)x, e); }
inline long double ldexpl(long double x, int e) { return __builtin_ldexp((double)x, e); }
inline long double modfl(long double x, long double* i) { double d; double r = __builtin_modf((double)x, &d); *i = d; return r; }
SHIM_L1(acosh) SHIM_L1(asinh) SHIM_L1(atanh) SHIM_L1(cbrt) SHIM_L1(erf) SHIM_L1(erfc)
SHIM_L1(exp2) SHIM_L1(expm1) SHIM_L2(fdim) SHIM_L2(fmax) SHIM_L2(fmin) SHIM_L2(hypot)
SHIM_L1(lgamma) SHIM_L1(log1p) SHIM_L1(log2) SHIM_L1(logb) SHIM_L1(nearbyint) SHIM_L2(nextafter)
SHIM_L2(remainder) SHIM_L1(rint) SHIM_L1(round) SHIM_L1(tgamma) SHIM_L1(trunc)
extern "C" float __cdecl erfcf(float);
inline int ilogbl(long double x) { return __builtin_ilogb((double)x); }
inline long lrintl(long double x) { return __builtin_lrint((double)x); }
inline long long llrintl(long double x) { return __builtin_llrint((double)x); }
inline long lroundl(long double x) { return __builtin_lround((double)x); }
inline long long llroundl(long double x) { return __builtin_llround((double)x); }
inline long double fmal(long double x, long double y, long double z) { return __builtin_fma((double)x, (double)y, (double)z); }
inline long double nanl(const char* s) { return __builtin_nan(s); }
inline long double nexttowardl(long double x, long double y) { return nexttoward((double)x, y); }
inline long double remquol(long double x, long double y, int* q) { return __builtin_remquo((double)x, (double)y, q); }
inline long double scalbnl(long double x, int e) { return __builtin_scalbn((double)x, e); }
inline long double scalblnl(long double x, long e) { return __builtin_scalbln((double)x, e); }
inline long double copysignl(long double x, long double y) { return __builtin_copysign((double)x, (double)y); }
// <ctime> of libc++ names it; the UCRT's time.h has it.
struct timespec { long long tv_sec; long tv_nsec; };
// winbase.h has FileIdInfo but not its structure (winternl.h has the same as FILE_ID_INFORMATION).
typedef struct _FILE_ID_128 { unsigned char Identifier[16]; } FILE_ID_128;
typedef struct _FILE_ID_INFO { unsigned long long VolumeSerialNumber; FILE_ID_128 FileId; } FILE_ID_INFO;
