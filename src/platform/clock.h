// The local clock: broken-down local time of a moment.
#pragma once

#include <ctime>

std::tm local_tm(std::time_t t);
