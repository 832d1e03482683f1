// A quick reader for sidecars in exactly the layout save_metadata writes. Incremental runs
// read the whole chain before they walk the source, and for large sources the general JSON
// reader is a good share of the run. Anything this reader does not recognise (other white
// space, \u escapes, numbers out of range, unknown members) is left to the strict reader,
// so the two always agree on what a text means.
#include "backup/metadata_layout.h"

#include <limits>

namespace {

constexpr FileTimeCount kNanos = 1'000'000'000;

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool literal(std::string_view expected) {
        if (text_.substr(pos_, expected.size()) != expected) return false;
        pos_ += expected.size();
        return true;
    }

    bool at_end() const { return pos_ == text_.size(); }

    // A string with the escapes the writer uses by name; \u escapes are left to the strict reader.
    bool string(std::string& out) {
        if (!literal("\"")) return false;
        out.clear();
        for (;;) {
            std::size_t stop = pos_;
            while (stop < text_.size() && text_[stop] != '"' && text_[stop] != '\\') {
                if (static_cast<unsigned char>(text_[stop]) < 0x20) return false;
                ++stop;
            }
            if (stop == text_.size()) return false;
            out.append(text_.substr(pos_, stop - pos_));
            pos_ = stop + 1;
            if (text_[stop] == '"') return true;
            if (pos_ == text_.size()) return false;
            switch (text_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: return false;
            }
        }
    }

    // An unsigned integer as JSON writes it: no sign, no leading zero, within 64 bits.
    bool number(std::uint64_t& out) {
        const std::size_t start = pos_;
        out = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            const unsigned digit = static_cast<unsigned>(text_[pos_] - '0');
            if (out > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
            out = out * 10 + digit;
            ++pos_;
        }
        const std::size_t length = pos_ - start;
        if (length == 0 || (length > 1 && text_[start] == '0')) return false;
        // A fraction or exponent makes it no integer.
        return pos_ == text_.size() || (text_[pos_] != '.' && text_[pos_] != 'e' && text_[pos_] != 'E');
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool file_entry(Cursor& in, FileMetadata& entry) {
    std::uint64_t size = 0, secs = 0, nanos = 0;
    if (!in.literal(": {\n      \"size\": ") || !in.number(size) ||
        !in.literal(",\n      \"modified\": {\n        \"secs_since_epoch\": ") || !in.number(secs) ||
        !in.literal(",\n        \"nanos_since_epoch\": ") || !in.number(nanos) || !in.literal("\n      }\n    }"))
        return false;
    if (nanos > std::numeric_limits<std::uint32_t>::max()) return false;
    entry.size = size;
    entry.modified = FileTime(FileTime::duration(FileTimeCount{secs} * kNanos + nanos));
    return true;
}

}  // namespace

std::optional<BackupMetadata> parse_metadata_layout(std::string_view text) {
    Cursor in(text);
    BackupMetadata out;
    std::string type;
    if (!in.literal("{\n  \"timestamp\": ") || !in.string(out.timestamp) || !in.literal(",\n  \"backup_type\": ") ||
        !in.string(type))
        return std::nullopt;
    if (type == "Full")
        out.backup_type = BackupMode::Full;
    else if (type == "Incremental")
        out.backup_type = BackupMode::Incremental;
    else
        return std::nullopt;
    if (!in.literal(",\n  \"files\": ")) return std::nullopt;
    if (!in.literal("{}")) {
        if (!in.literal("{")) return std::nullopt;
        std::string key;
        FileMetadata entry;
        do {
            if (!in.literal("\n    ") || !in.string(key) || !file_entry(in, entry)) return std::nullopt;
            // A key given twice keeps its last entry, as with the strict reader.
            out.files.insert_or_assign(std::move(key), entry);
        } while (in.literal(","));
        if (!in.literal("\n  }")) return std::nullopt;
    }
    if (!in.literal(",\n  \"base_backup\": ")) return std::nullopt;
    if (!in.literal("null")) {
        std::string base;
        if (!in.string(base)) return std::nullopt;
        out.base_backup = std::move(base);
    }
    if (!in.literal("\n}") || !in.at_end()) return std::nullopt;
    return out;
}
