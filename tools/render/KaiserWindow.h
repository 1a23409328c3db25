#pragma once

/** Zeroth-order modified Bessel function of the first kind, for the Kaiser windows of the
    true-peak interpolators. */
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}
