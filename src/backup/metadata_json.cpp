// The sidecar's JSON form: a writer that produces the layout byte for byte and a strict
// reader built on the SAX interface, so that duplicate members and deep nesting are caught.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/metadata.h"
#include "backup/metadata_layout.h"
#include "common/json_text.h"
#include "common/utf8.h"

namespace {

constexpr FileTimeCount kNanosPerSecond = 1'000'000'000;
// Counts objects and arrays together, skipped ones included; the 129th open level is refused.
constexpr std::size_t kMaxDepth = 128;

// Receives the parser's events and keeps only what a sidecar may hold.
class SidecarReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Filled while events arrive, so it is complete only when the parse succeeded.
    BackupMetadata result;
    std::string error;

    // All scalar events end in scalar(), which checks the kind against what the last key asked
    // for. The parser reports negative integers through number_integer and fractions through
    // number_float; both become "other", so a size of -1 or 5.0 is refused.
    bool null() override { return scalar(Value::null, {}, 0); }
    bool boolean(bool) override { return scalar(Value::other, {}, 0); }
    bool number_integer(number_integer_t) override { return scalar(Value::other, {}, 0); }
    bool number_unsigned(number_unsigned_t n) override { return scalar(Value::unsigned_number, {}, n); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Value::other, {}, 0); }
    bool string(string_t& s) override { return scalar(Value::text, s, 0); }
    bool binary(binary_t&) override { return scalar(Value::other, {}, 0); }

    bool start_object(std::size_t) override {
        // Depth is counted before the skip test because end_object lowers it for skipped objects
        // too.
        if (++depth_ > kMaxDepth) return fail("nesting too deep");
        if (skipping()) return true;
        Frame frame;
        switch (expect_) {
        case Expect::root: frame = Frame::top; break;
        case Expect::files: frame = Frame::files; break;
        case Expect::file_entry:
            frame = Frame::entry;
            // Entries share one set of fields, so flags and values are cleared here; otherwise a
            // second file without "size" would pass on the first file's flag.
            has_size_ = has_modified_ = false;
            entry_ = {};
            break;
        case Expect::modified:
            frame = Frame::modified;
            has_secs_ = has_nanos_ = false;
            break;
        default: return fail("unexpected object");
        }
        frames_.push_back(frame);
        // Inside an object the next event is a key or the end; key() sets the new expectation.
        expect_ = Expect::nothing;
        return true;
    }

    bool key(string_t& k) override {
        // Keys inside a skipped value must not change the state. Past this line frames_ is not
        // empty, since an object that is not skipped has pushed its frame.
        if (skip_depth_ > 0) return true;
        switch (frames_.back()) {
        case Frame::top:
            if (k == "timestamp") return member(has_timestamp_, Expect::timestamp, k);
            if (k == "backup_type") return member(has_type_, Expect::backup_type, k);
            if (k == "files") return member(has_files_, Expect::files, k);
            if (k == "base_backup") return member(has_base_, Expect::base_backup, k);
            // Unknown members are tolerated here and in a file entry, and their values skipped
            // whole, but an unknown member of "modified" is an error.
            expect_ = Expect::skip;
            return true;
        case Frame::files:
            // Kept until the entry closes, because the map is filled only once size and modified
            // are both known.
            entry_key_ = std::move(k);
            expect_ = Expect::file_entry;
            return true;
        case Frame::entry:
            if (k == "size") return member(has_size_, Expect::size, k);
            if (k == "modified") return member(has_modified_, Expect::modified, k);
            expect_ = Expect::skip;
            return true;
        case Frame::modified:
            if (k == "secs_since_epoch") return member(has_secs_, Expect::secs, k);
            if (k == "nanos_since_epoch") return member(has_nanos_, Expect::nanos, k);
            return fail("unknown member " + k + " in modified");
        }
        return fail("unexpected member");
    }

    bool end_object() override {
        --depth_;
        // A skipped object pushed no frame, so popping one here would remove the enclosing known
        // object.
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        const Frame frame = frames_.back();
        frames_.pop_back();
        switch (frame) {
        case Frame::top:
            // base_backup is not required: leaving it out gives the same empty value as null.
            if (!has_timestamp_ || !has_type_ || !has_files_) return fail("missing timestamp, backup_type or files");
            break;
        case Frame::files:
            break;
        case Frame::entry:
            if (!has_size_ || !has_modified_) return fail("file entry without size or modified");
            // A key given twice in "files" keeps its last entry.
            result.files.insert_or_assign(std::move(entry_key_), entry_);
            break;
        case Frame::modified: {
            if (!has_secs_ || !has_nanos_) return fail("modified needs secs_since_epoch and nanos_since_epoch");
            // The seconds are converted before multiplying, because a 64-bit product would wrap
            // from 18446744074 seconds on. Nanoseconds may exceed one second and carry over: 5 and
            // 1500000000 give 6.5 seconds after the epoch.
            entry_.modified = FileTime(FileTime::duration(FileTimeCount{secs_} * kNanosPerSecond + nanos_));
            break;
        }
        }
        return true;
    }

    bool start_array(std::size_t) override {
        if (++depth_ > kMaxDepth) return fail("nesting too deep");
        // No known member holds an array, so one is accepted only as part of a skipped value.
        if (skipping()) return true;
        return fail("unexpected array");
    }

    bool end_array() override {
        --depth_;
        if (skip_depth_ > 0) --skip_depth_;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // The first error is kept, as in fail(); returning false stops the parser.
        if (error.empty()) error = e.what();
        return false;
    }

private:
    // Expect says what the next value must be, Frame which known object is open, and Value what
    // kind of scalar arrived.
    enum class Expect { root, timestamp, backup_type, files, base_backup, file_entry, size, modified, secs, nanos, skip, nothing };
    enum class Frame { top, files, entry, modified };
    enum class Value { null, text, unsigned_number, other };

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    // Marks a known member as seen and sets what its value must be. The flag rises at the key, so
    // a repeat is refused whatever its value.
    bool member(bool& seen, Expect next, const std::string& name) {
        if (seen) return fail("duplicate member " + name);
        seen = true;
        expect_ = next;
        return true;
    }

    // A container opens: true when it belongs to a value being skipped.
    bool skipping() {
        // For a skipped member "x": [{"y": 1}] the depth goes 1, 2, 1, 0; at 0 the enclosing
        // object's keys count again.
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        if (expect_ == Expect::skip) {
            skip_depth_ = 1;
            expect_ = Expect::nothing;
            return true;
        }
        return false;
    }

    bool scalar(Value kind, const std::string& text, std::uint64_t number) {
        if (skip_depth_ > 0) return true;
        // The expectation is used up by one value. Scalars where an object belongs, such as
        // "files": null or a bare number as the whole document, reach the default case and fail.
        const Expect expect = std::exchange(expect_, Expect::nothing);
        switch (expect) {
        case Expect::skip:
            return true;
        case Expect::timestamp:
            if (kind != Value::text) return fail("timestamp is no string");
            result.timestamp = text;
            return true;
        case Expect::backup_type:
            // Only these two spellings are accepted, case included; they are the ones
            // serialize_metadata writes.
            if (kind == Value::text && text == "Full") result.backup_type = BackupMode::Full;
            else if (kind == Value::text && text == "Incremental") result.backup_type = BackupMode::Incremental;
            else return fail("unknown backup_type");
            return true;
        case Expect::base_backup:
            if (kind == Value::null) result.base_backup.reset();
            else if (kind == Value::text) result.base_backup = text;
            else return fail("base_backup is neither null nor a string");
            return true;
        case Expect::size:
            if (kind != Value::unsigned_number) return fail("size is no unsigned integer");
            entry_.size = number;
            return true;
        case Expect::secs:
            if (kind != Value::unsigned_number) return fail("secs_since_epoch is no unsigned integer");
            secs_ = number;
            return true;
        case Expect::nanos:
            // The limit is that of 32 bits, not one second, so 1500000000 is accepted.
            if (kind != Value::unsigned_number || number > std::numeric_limits<std::uint32_t>::max())
                return fail("nanos_since_epoch is no 32-bit unsigned integer");
            nanos_ = number;
            return true;
        default:
            return fail("unexpected value");
        }
    }

    Expect expect_ = Expect::root;
    // Holds the open known objects, outermost first; skipped containers are counted in skip_depth_
    // instead.
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::size_t skip_depth_ = 0;
    bool has_timestamp_ = false, has_type_ = false, has_files_ = false, has_base_ = false;
    std::string entry_key_;
    FileMetadata entry_;
    bool has_size_ = false, has_modified_ = false, has_secs_ = false, has_nanos_ = false;
    std::uint64_t secs_ = 0, nanos_ = 0;
};

}  // namespace

// Spacing and member order must stay in step with parse_metadata_layout: a text it does not match
// still reads, but through the slower strict reader. Files appear in the map's iteration order,
// which is unspecified.
std::expected<std::string, std::string> serialize_metadata(const BackupMetadata& metadata) {
    std::string out = "{\n  \"timestamp\": ";
    append_json_string(out, metadata.timestamp);
    out += ",\n  \"backup_type\": ";
    out += metadata.backup_type == BackupMode::Incremental ? "\"Incremental\"" : "\"Full\"";
    out += ",\n  \"files\": ";
    if (metadata.files.empty()) {
        out += "{}";
    } else {
        out += "{";
        bool first = true;
        for (const auto& [key, file] : metadata.files) {
            // One bad key or time fails the whole sidecar, and the partial text is dropped.
            if (!is_valid_utf8(key)) return std::unexpected("path contains invalid UTF-8 characters");
            const FileTimeCount ns = file.modified.time_since_epoch().count();
            // sidecar_holds refuses negative times as well; testing here first gives them their
            // own message.
            if (ns < 0) return std::unexpected("SystemTime must be later than UNIX_EPOCH");
            if (!sidecar_holds(file.modified)) return std::unexpected("modification time beyond what the sidecar holds");
            out += first ? "\n    " : ",\n    ";
            first = false;
            append_json_string(out, key);
            out += ": {\n      \"size\": " + std::to_string(file.size);
            // A count of 1700000000123456789 is written as 1700000000 seconds and 123456789
            // nanoseconds.
            out += ",\n      \"modified\": {\n        \"secs_since_epoch\": " + std::to_string(static_cast<std::uint64_t>(ns / kNanosPerSecond));
            out += ",\n        \"nanos_since_epoch\": " + std::to_string(static_cast<std::uint64_t>(ns % kNanosPerSecond));
            out += "\n      }\n    }";
        }
        out += "\n  }";
    }
    out += ",\n  \"base_backup\": ";
    if (metadata.base_backup)
        append_json_string(out, *metadata.base_backup);
    else
        out += "null";
    out += "\n}";
    return out;
}

bool sidecar_holds(FileTime time) {
    const FileTimeCount ns = time.time_since_epoch().count();
    // Dividing, instead of multiplying the limit, compares whole seconds: the last representable
    // second is accepted with any nanosecond part.
    return ns >= 0 && ns / kNanosPerSecond <= FileTimeCount{std::numeric_limits<std::uint64_t>::max()};
}

std::expected<BackupMetadata, std::string> parse_metadata(std::string_view text) {
    // Sidecars are mostly ASCII: only what follows the first other byte needs the full check.
    const auto other = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Cutting at the first non-ASCII byte cannot split a character, since all bytes before it are
    // complete ones. A pure ASCII text leaves an empty rest.
    if (!is_valid_utf8(text.substr(static_cast<std::size_t>(other - text.begin())))) return std::unexpected("not UTF-8");
    // The JSON parser would pass over a byte order mark; a sidecar never has one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("byte order mark");
    // An empty result means only that the layout was not recognised, so the strict reader decides
    // whether the text is valid.
    if (auto quick = parse_metadata_layout(text)) return std::move(*quick);
    SidecarReader reader;
    bool parsed = false;
    try {
        // The final true makes anything but white space after the document an error.
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    // The reader's own message is preferred; the general one covers a failure that recorded none.
    if (!parsed) return std::unexpected(reader.error.empty() ? std::string("invalid JSON") : reader.error);
    return std::move(reader.result);
}

std::expected<BackupMetadata, std::string> read_metadata(const std::filesystem::path& file) {
    std::string text;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::unexpected("cannot open the file");
        // In pieces, not character by character: a sidecar of many files is large.
        std::vector<char> piece(1 << 16);
        // The last read usually comes up short and sets the fail state, yet its bytes count, hence
        // the gcount test. A file of 70000 bytes gives 65536, then 4464, then 0, which ends the
        // loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        // The loop also ends on a read error; bad() tells that from the normal end of the file, so
        // a truncated text is not parsed.
        if (in.bad()) return std::unexpected("cannot read the file");
    } catch (const std::exception& e) {
        // The stream library reports some read errors (a folder's name) by throwing.
        return std::unexpected(std::string(e.what()));
    }
    return parse_metadata(text);
}
