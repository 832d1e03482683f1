/*
 * Breaks a time_t into local calendar fields with localtime_s.
 */
#include "platform/clock.h"

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}
