/*
 * Converts to local time without the shared buffer of localtime.
 */
#include "platform/clock.h"

#include <time.h>

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
