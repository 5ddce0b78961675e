// Order statistics of measured times for the benchmarks' counters.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace rh::bench {

// The p-quantile (0..1) by nearest rank.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

inline double Max(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Milliseconds taken by fn().
template <class F>
double TimeMs(F&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace rh::bench
