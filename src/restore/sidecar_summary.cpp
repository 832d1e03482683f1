// The archive list's sidecar reader: it stops as soon as it has the time and the kind,
// which a sidecar names before its file list, so a sidecar of 100,000 files costs about
// as much as an empty one.
#include <fstream>
#include <nlohmann/json.hpp>

#include "restore/archive_list.h"

namespace {

// Receives the parser's events and keeps two top-level fields. depth_ counts the open objects and
// arrays, and wanted_ remembers which field the last top-level key announced. A callback that
// returns false stops the parse, both on success and on failure, so the caller has to look at
// failed and complete() afterwards.
class SummaryReader : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return value(nullptr); }
    bool boolean(bool) override { return value(nullptr); }
    bool number_integer(number_integer_t) override { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& text) override { return value(&text); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        // Keys count at depth 1 alone; a "timestamp" inside a nested object leaves wanted_ as it
        // was.
        if (depth_ == 1) wanted_ = k == "timestamp" ? Field::timestamp : k == "backup_type" ? Field::backup_type : Field::none;
        return true;
    }
    // Does not set failed: the parse can break only before both fields are known, so complete() is
    // still false then.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool complete() const { return has_timestamp_ && has_type_; }
    SidecarSummary summary;
    bool failed = false;

private:
    enum class Field { none, timestamp, backup_type };

    bool open(bool object) {
        // The root has to be an object; a root array fails here and a bare root value fails in
        // value().
        if (depth_ == 0 && !object) return fail();
        // An object or array in place of a wanted value drops the wish, so that field stays unset
        // unless its key comes again.
        if (depth_ == 1) wanted_ = Field::none;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    // text is null for anything that is not a string, which fails the read if it stands where a
    // wanted field's value belongs.
    bool value(const string_t* text) {
        if (depth_ == 0) return fail();
        if (depth_ != 1 || wanted_ == Field::none) return true;
        if (!text) return fail();
        if (wanted_ == Field::timestamp) {
            summary.timestamp = *text;
            has_timestamp_ = true;
        } else if (*text == "Full" || *text == "Incremental") {
            summary.backup_type = *text == "Full" ? BackupMode::Full : BackupMode::Incremental;
            has_type_ = true;
        } else {
            return fail();
        }
        wanted_ = Field::none;
        return !complete();  // ends the parse once both are known
    }
    bool fail() {
        failed = true;
        return false;
    }

    int depth_ = 0;
    Field wanted_ = Field::none;
    bool has_timestamp_ = false, has_type_ = false;
};

}  // namespace

std::optional<SidecarSummary> read_sidecar_summary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    SummaryReader reader;
    try {
        // The result is ignored because it is false both for a broken file and for the early stop
        // once the two fields are known.
        nlohmann::json::sax_parse(in, &reader, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (reader.failed || !reader.complete()) return std::nullopt;
    return reader.summary;
}

SidecarReader light_sidecar_reader() { return read_sidecar_summary; }
