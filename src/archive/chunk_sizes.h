// How a block's stream is cut into chunks for the coders' threads. Chunks are of the usual
// size until the bytes still expected fit in one more round of the threads; those are
// shared out so that the threads finish together, instead of one coding the last chunk
// alone while the others wait (in up to three rounds of shrinking shares where whole
// rounds came before); a few bytes beyond whole rounds go to the last round's chunks. On
// a block shorter than a chunk every thread gets a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sevenz {

class ChunkSizes {
public:
    // expected: the block's size as far as known beforehand (0: unknown). The stream may
    // turn out shorter or longer; chunks beyond the expected end are of the usual size.
    ChunkSizes(std::size_t chunk_size, unsigned threads, std::uint64_t expected);
    // The capacity of the next chunk, in stream order.
    std::size_t next();
    // The chunk last handed out was one byte throughout, coded on the reader's thread: it
    // took none of the coders' time, and the next chunk gets its place in the plan. (A
    // sparse file's holes are not in the expected size either.)
    void pass_over();

private:
    std::size_t chunk_size_;
    std::uint64_t full_ = 0;          // chunks of the usual size before the last round
    std::vector<std::size_t> last_;  // the last round's chunks; its last takes the rest
    std::uint64_t given_ = 0;        // chunks handed out so far
};

}  // namespace sevenz
