// Disk space set aside for a large file ahead of its data, a stretch at a time. The data
// then lands in few extents, and a file renamed over an old one need not be written out
// by the file system at the rename (which it does for data it has not placed yet). The
// reservation runs only a stretch ahead of what was written, so a size that an archive
// declares but its data does not back sets aside no more than one stretch.
#pragma once

#include <cstdint>

#include "platform/output_file.h"

namespace sevenz {

class DiskReservation {
public:
    DiskReservation(OutputFile& file, std::uint64_t size) : file_(file), size_(size) {}
    // Called before n more bytes are written; failures only end the reserving.
    void before_writing(std::uint64_t n);

private:
    OutputFile& file_;
    std::uint64_t size_;
    std::uint64_t written_ = 0, reserved_ = 0;
    bool working_ = true;
};

}  // namespace sevenz
