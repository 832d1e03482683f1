/*
 * Turns one block's pack data into its decoded bytes through a chain of byte sources. open_folder
 * checks the coders, orders them from the one that reads the file to the one whose output leaves,
 * and stacks one source per coder, each later one owning the source before it. A read on the last
 * source pulls input through the chain from the archive, and errors come back the same way. The
 * sources defined here count down the size they were given, so input that ends too soon becomes an
 * error instead of a quiet end.
 */
#include "archive/folder_source.h"

#include <lzma.h>

#include <algorithm>
#include <vector>

#include "archive/format.h"
#include "archive/lzma_codec.h"

namespace sevenz {

namespace {

const std::string truncated = "compressed data ends early (archive truncated or damaged)";

// A range of the archive file, read in large steps.
class RangeSource : public ByteSource {
public:
    RangeSource(const InputFile& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), pos_(offset), end_(offset + size) {}
    // May deliver less than asked, since a single read_at is made and pos_ moves only by what it
    // returned. Callers have to loop.
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) override {
        const std::uint64_t left = end_ - pos_;
        if (left == 0 || out.empty()) return 0;
        out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size())));
        auto n = file_.read_at(pos_, out);
        if (!n) return std::unexpected(archive_error("cannot read archive", n.error()));
        // Bytes are still due here, so passing the 0 on would tell the caller that the range was
        // complete.
        if (*n == 0) return std::unexpected(archive_fault(truncated));
        pos_ += *n;
        return *n;
    }

private:
    const InputFile& file_;
    std::uint64_t pos_, end_;
};

// Exactly size bytes of the inner source (stored data).
class CopySource : public ByteSource {
public:
    CopySource(std::unique_ptr<ByteSource> in, std::uint64_t size) : in_(std::move(in)), left_(size) {}
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) override {
        if (left_ == 0 || out.empty()) return 0;
        // Caps the request at the stated size, so that inner bytes beyond it are never delivered.
        out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(left_, out.size())));
        auto n = in_->read(out);
        if (!n) return n;
        if (*n == 0) return std::unexpected(archive_fault(truncated));
        left_ -= *n;
        return *n;
    }

private:
    std::unique_ptr<ByteSource> in_;
    std::uint64_t left_;
};

// liblzma's raw decoder over the inner source, delivering exactly size bytes. With
// wrap_input the inner bytes are plain data for a filter: liblzma's BCJ filter only runs in
// front of an LZMA coder, so they reach it wrapped in stored LZMA2 chunks.
class LzmaSource : public ByteSource {
public:
    LzmaSource(std::unique_ptr<ByteSource> in, std::uint64_t size, bool wrap_input)
        : in_(std::move(in)), left_(size), wrap_(wrap_input), raw_(1 << 16) {}

    // Must succeed once before the first read. The callers keep the filter options on their stack,
    // as liblzma needs them only during this call.
    std::expected<void, ArchiveError> init(const lzma_filter* filters) {
        const lzma_ret ret = lzma_raw_decoder(stream_.get(), filters);
        if (ret != LZMA_OK) return std::unexpected(archive_fault(lzma_error_text(ret)));
        return {};
    }

    // Unlike the two sources above, this one fills out completely or fails; after the cap, a
    // successful read is short only when the block's stated size is reached.
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) override {
        if (left_ == 0 || out.empty()) return 0;
        out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(left_, out.size())));
        lzma_stream* s = stream_.get();
        s->next_out = out.data();
        s->avail_out = out.size();
        while (s->avail_out > 0) {
            // Refilling only when liblzma has consumed everything matters, because refill
            // overwrites the buffer that next_in points into.
            if (s->avail_in == 0 && !in_end_) {
                if (auto fed = refill(); !fed) return std::unexpected(fed.error());
            }
            // LZMA_FINISH tells liblzma that no input will follow. If it still wants some, it
            // makes no progress and reports LZMA_BUF_ERROR, which is how truncation is noticed
            // below.
            const lzma_ret ret = lzma_code(s, in_end_ ? LZMA_FINISH : LZMA_RUN);
            if (ret == LZMA_STREAM_END) {
                if (s->avail_out > 0) return std::unexpected(archive_fault("compressed data ends before its stated size"));
                break;
            }
            if (ret == LZMA_BUF_ERROR) return std::unexpected(archive_fault(truncated));
            if (ret != LZMA_OK) return std::unexpected(archive_fault(lzma_error_text(ret)));
        }
        // The loop is left without an error only when avail_out is 0, so the whole of out was
        // filled.
        left_ -= out.size();
        return out.size();
    }

private:
    std::expected<void, ArchiveError> refill() {
        auto n = in_->read(raw_);
        if (!n) return std::unexpected(n.error());
        in_end_ = *n == 0;
        lzma_stream* s = stream_.get();
        if (!wrap_) {
            s->next_in = raw_.data();
            s->avail_in = *n;
            return {};
        }
        wrapped_.clear();
        if (in_end_) {
            // A zero control byte ends an LZMA2 stream. The BCJ filter holds back the last few
            // bytes, which might begin a branch instruction, until it sees that end; without the
            // marker they would never come out.
            wrapped_.push_back(0x00);
        } else {
            // The flag marks the start of the stream, where LZMA2 demands a chunk that resets the
            // dictionary. Later chunks continue the same stream.
            append_stored_chunks(wrapped_, std::span(raw_.data(), *n), first_);
            first_ = false;
        }
        // Set only after the chunks are appended, since growing wrapped_ may move its memory.
        s->next_in = wrapped_.data();
        s->avail_in = wrapped_.size();
        return {};
    }

    std::unique_ptr<ByteSource> in_;
    std::uint64_t left_;
    bool wrap_;
    std::vector<std::uint8_t> raw_, wrapped_;
    bool in_end_ = false, first_ = true;
    LzmaStream stream_;
};

// The low bit picks a mantissa of 2 or 3 and the rest the shift: 24 gives 2 << 23, or 16 MiB, and
// 25 gives 3 << 23, or 24 MiB. The value 40 would shift out of 32 bits, so it is answered
// separately with the largest size.
std::expected<std::uint32_t, ArchiveError> lzma2_dict(const std::vector<std::uint8_t>& props) {
    if (props.size() != 1 || props[0] > 40) return std::unexpected(archive_fault("bad LZMA2 properties"));
    if (props[0] == 40) return 0xFFFFFFFFu;
    return (2u | (props[0] & 1u)) << (props[0] / 2 + 11);
}

std::expected<std::unique_ptr<ByteSource>, ArchiveError> lzma_source(std::unique_ptr<ByteSource> in,
                                                                     std::uint64_t size, lzma_vli id,
                                                                     lzma_options_lzma& opt) {
    auto src = std::make_unique<LzmaSource>(std::move(in), size, false);
    const lzma_filter filters[] = {{id, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (auto ok = src->init(filters); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<ByteSource>(std::move(src));
}

// x86 branch conversion undone by liblzma, over plain inner bytes.
std::expected<std::unique_ptr<ByteSource>, ArchiveError> bcj_source(std::unique_ptr<ByteSource> in,
                                                                  std::uint64_t size, std::uint32_t start) {
    lzma_options_bcj bcj{};
    bcj.start_offset = start;
    lzma_options_lzma lzma2{};
    lzma_lzma_preset(&lzma2, 0);
    // Stored chunks never refer back to earlier data, so this window need not depend on anything
    // in the archive.
    lzma2.dict_size = 1 << 20;
    auto src = std::make_unique<LzmaSource>(std::move(in), size, true);
    // liblzma lists filters in encoding order. When decoding, the LZMA2 entry unwraps the stored
    // chunks first and the x86 filter works on the result.
    const lzma_filter filters[] = {{LZMA_FILTER_X86, &bcj}, {LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (auto ok = src->init(filters); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<ByteSource>(std::move(src));
}

}  // namespace

// Fallback for sources with no memory of their own to lend: it reads into scratch_, which grows to
// 1 MiB at most. A caller asking for 64 MiB therefore gets a shorter span and must ask again.
std::expected<std::span<const std::uint8_t>, ArchiveError> ByteSource::view(std::size_t max) {
    const std::size_t want = std::min<std::size_t>(max, 1u << 20);
    if (scratch_.size() < want) scratch_.resize(want);
    auto n = read(std::span(scratch_.data(), want));
    if (!n) return std::unexpected(n.error());
    return std::span<const std::uint8_t>(scratch_.data(), *n);
}

// Decodes and drops the bytes, hence the return of n itself. Skipping 3.5 MiB through the default
// view takes at least four rounds.
std::expected<std::uint64_t, ArchiveError> ByteSource::skip(std::uint64_t n) {
    for (std::uint64_t left = n; left > 0;) {
        auto v = view(static_cast<std::size_t>(std::min<std::uint64_t>(left, 64u << 20)));
        if (!v) return std::unexpected(v.error());
        if (v->empty()) return std::unexpected(archive_fault("damaged archive: a block ends early"));
        left -= v->size();
    }
    return n;
}

std::expected<std::unique_ptr<ByteSource>, ArchiveError> open_folder(const InputFile& file, const Folder& folder,
                                                                     std::uint64_t pack_offset,
                                                                     std::uint64_t pack_size, unsigned threads) {
    // All coders are checked before any source is built. The one-in, one-out rule enforced here is
    // what lets the chain below treat stream numbers as coder numbers.
    for (const auto& c : folder.coders) {
        if (c.method == method::aes) return std::unexpected(archive_fault("encrypted archives are not supported (7zAES)"));
        const bool known = c.method == method::copy || c.method == method::lzma || c.method == method::lzma2 ||
                           c.method == method::bcj_x86;
        if (!known || c.in_streams != 1 || c.out_streams != 1)
            return std::unexpected(archive_fault("unsupported compression method: " + method_name(c.method)));
    }
    if (folder.packed_streams.size() != 1) return std::unexpected(archive_fault("unsupported coder arrangement"));
    // Each coder has one in and one out stream, so stream indexes are coder indexes; follow
    // the chain from the coder that reads the pack stream to the one whose output leaves.
    std::vector<std::size_t> chain;
    std::uint64_t coder = folder.packed_streams[0];
    for (;;) {
        // Stops a damaged header whose bind pairs form a loop, and also refuses a folder without
        // coders.
        if (chain.size() >= folder.coders.size() || std::find(chain.begin(), chain.end(), coder) != chain.end())
            return std::unexpected(archive_fault("damaged archive header (coder chain)"));
        chain.push_back(static_cast<std::size_t>(coder));
        // A pair holds the in stream first and the out stream that feeds it second. With BCJ as
        // coder 0, LZMA as coder 1, pair (0, 1) and pack stream 1, the chain becomes 1, 0.
        auto next = std::find_if(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                 [&](const auto& bp) { return bp.second == coder; });
        if (next == folder.bind_pairs.end()) break;
        coder = next->first;
    }
    // A shorter chain means some coder is not connected to the pack stream.
    if (chain.size() != folder.coders.size()) return std::unexpected(archive_fault("damaged archive header (coder chain)"));

    std::unique_ptr<ByteSource> src;
    for (std::size_t step = 0; step < chain.size(); ++step) {
        const Coder& c = folder.coders[chain[step]];
        // Size of this coder's own output, which for an inner coder is not necessarily the size of
        // the block.
        const std::uint64_t size = folder.unpack_sizes[chain[step]];
        if (c.method == method::lzma2) {
            auto dict = lzma2_dict(c.props);
            if (!dict) return std::unexpected(dict.error());
            // Our writer resets the dictionary every 32 to 64 MiB; smaller blocks gain nothing
            // from threads.
            if (step == 0 && threads > 1 && size >= (16u << 20)) {
                // Possible only as the first step, because this decoder reads the archive file
                // directly and cannot take another source as its input.
                src = make_parallel_lzma2(file, pack_offset, pack_size, *dict, size, threads);
                continue;
            }
            lzma_options_lzma opt{};
            lzma_lzma_preset(&opt, 0);
            opt.dict_size = std::max<std::uint32_t>(*dict, LZMA_DICT_SIZE_MIN);
            // The first step reads the pack range; each later one takes over the source built so
            // far.
            auto in = step == 0 ? std::make_unique<RangeSource>(file, pack_offset, pack_size) : std::move(src);
            auto s = lzma_source(std::move(in), size, LZMA_FILTER_LZMA2, opt);
            if (!s) return std::unexpected(s.error());
            src = std::move(*s);
            continue;
        }
        auto in = step == 0 ? std::make_unique<RangeSource>(file, pack_offset, pack_size) : std::move(src);
        if (c.method == method::copy) {
            src = std::make_unique<CopySource>(std::move(in), size);
        } else if (c.method == method::lzma) {
            // The first byte packs three numbers as (pb * 5 + lp) * 9 + lc, so 224 is the largest
            // valid value. For example, 93 gives lc 3, lp 0 and pb 2.
            if (c.props.size() != 5 || c.props[0] >= 9 * 5 * 5) return std::unexpected(archive_fault("bad LZMA properties"));
            lzma_options_lzma opt{};
            opt.lc = c.props[0] % 9;
            opt.lp = (c.props[0] / 9) % 5;
            opt.pb = c.props[0] / 45;
            // liblzma's own limit, tighter than the format's: a first byte of 8 means lc 8, which
            // passes the check above but is refused here.
            if (opt.lc + opt.lp > 4) return std::unexpected(archive_fault("unsupported LZMA properties"));
            std::uint32_t dict = 0;
            for (int i = 0; i < 4; ++i) dict |= std::uint32_t{c.props[static_cast<std::size_t>(1 + i)]} << (8 * i);
            // The header may state less than liblzma's minimum, even 0. A window larger than
            // needed decodes to the same bytes.
            opt.dict_size = std::max<std::uint32_t>(dict, LZMA_DICT_SIZE_MIN);
            // With the size given as well, streams decode whether or not they carry an end marker.
            opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            lzma_set_ext_size(opt, size);
            auto s = lzma_source(std::move(in), size, LZMA_FILTER_LZMA1EXT, opt);
            if (!s) return std::unexpected(s.error());
            src = std::move(*s);
        } else {  // x86 branch converter
            // Without properties the conversion counts addresses from 0; four bytes give another
            // start, lowest byte first.
            std::uint32_t start = 0;
            if (c.props.size() == 4)
                for (int i = 0; i < 4; ++i) start |= std::uint32_t{c.props[static_cast<std::size_t>(i)]} << (8 * i);
            else if (!c.props.empty())
                return std::unexpected(archive_fault("bad BCJ properties"));
            auto s = bcj_source(std::move(in), size, start);
            if (!s) return std::unexpected(s.error());
            src = std::move(*s);
        }
    }
    // Never null, since the chain has at least one coder and each step either sets src or returns
    // an error.
    return src;
}

}  // namespace sevenz
