#include "archive/disk_reservation.h"

#include <algorithm>

namespace sevenz {

namespace {

// How far ahead of the data space is set aside, and files below which it is not worth a call.
constexpr std::uint64_t stretch = 64u << 20;
constexpr std::uint64_t min_size = 4u << 20;

}  // namespace

void DiskReservation::before_writing(std::uint64_t n) {
    written_ += n;
    if (!working_ || size_ < min_size || written_ <= reserved_) return;
    reserved_ = std::min(size_, written_ + stretch);
    working_ = file_.reserve(reserved_).has_value();
}

}  // namespace sevenz
