#pragma once

/** A function whose products and sums are each rounded by themselves, as the literal algorithm
    has them, even where the compiler may fuse them (on ARM, which always has fused
    multiply-adds, GCC fuses by default and clang within a statement): the engine's per-sample
    path must put a level on the same side of a band edge as the literal algorithm on every
    processor, and the true-peak meter's loops must read alike whatever their block length.
    The attribute goes before the function, the `_HERE` part first in its body; nothing where the
    target has no fused multiply-add to contract into (x86-64's baseline), where the attribute
    would only keep GCC from inlining into the function. */
#if !(defined(__FP_FAST_FMA) || defined(__ARM_FEATURE_FMA) || defined(__aarch64__))
#define VANTOREL_SEPARATE_ROUNDING
#define VANTOREL_SEPARATE_ROUNDING_HERE
#elif defined(__clang__)
#define VANTOREL_SEPARATE_ROUNDING
#define VANTOREL_SEPARATE_ROUNDING_HERE _Pragma ("clang fp contract(off)")
#elif defined(__GNUC__)
#define VANTOREL_SEPARATE_ROUNDING __attribute__ ((optimize ("fp-contract=off")))
#define VANTOREL_SEPARATE_ROUNDING_HERE
#else
#define VANTOREL_SEPARATE_ROUNDING
#define VANTOREL_SEPARATE_ROUNDING_HERE
#endif
