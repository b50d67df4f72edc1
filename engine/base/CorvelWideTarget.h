#pragma once
// Opens and closes a stretch of code compiled for the processor's 256-bit
// instructions, whichever compiler builds it; callers choose that code at
// run time through CorvelCpuHasAvx2.
#if defined(__clang__)
#define CORVEL_WIDE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define CORVEL_WIDE_END _Pragma("clang attribute pop")
#else
#define CORVEL_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define CORVEL_WIDE_END _Pragma("GCC pop_options")
#endif
