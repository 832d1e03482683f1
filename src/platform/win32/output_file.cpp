/*
 * Writes a file through one Win32 handle that the object owns, and hands failures back as error
 * codes instead of throwing. Both ways of creating a file go through one open helper and differ in
 * what they do with an existing file. Writes go to the handle's file pointer, which seeking moves
 * and truncating puts back. Moving an object leaves -1 behind, the mark for no handle, so the
 * handle is closed once, by close, by the destructor or by a move assignment. Writing and flushing
 * first ask for an injected fault, which lets a failure be provoked on purpose.
 */
#include "platform/output_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/win32/file_time.h"
#include "platform/win32/long_path.h"

namespace {

// Call this right after the failed function, before another API call replaces the thread's error
// code.
std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Readers may look at the file while it is written; delete sharing lets a finished part
// file be renamed by path while its handle is still open.
std::expected<OutputFile, std::error_code> open_with(const std::filesystem::path& path, DWORD disposition) {
    // Without FILE_SHARE_WRITE, nobody else can open the file for writing while this handle is
    // open.
    const HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    return OutputFile::adopt(reinterpret_cast<std::intptr_t>(h));
}

// Moves the file pointer and, if asked, reports where it ended up. An offset of 0 from
// FILE_CURRENT moves nothing and so just reads the position.
std::expected<void, std::error_code> move_to(HANDLE h, std::int64_t offset, DWORD from, std::int64_t* now = nullptr) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(h, to, &at, from)) return std::unexpected(last_error());
    if (now) *now = at.QuadPart;
    return {};
}

}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
    // CREATE_NEW fails when the name is already taken, so an existing file is never touched.
    return open_with(path, CREATE_NEW);
}

std::expected<OutputFile, std::error_code> OutputFile::create_or_truncate(const std::filesystem::path& path) {
    // Opening and then cutting, rather than CREATE_ALWAYS, keeps working on an existing
    // hidden or system file (CREATE_ALWAYS refuses those unless the attributes are repeated).
    auto file = open_with(path, OPEN_ALWAYS);
    if (!file) return file;
    // If the cut fails, the local file object closes the handle on return, but the file itself
    // stays on disk.
    if (auto cut = file->truncate(0); !cut) return std::unexpected(cut.error());
    return file;
}

// Takes over the handle: from here on the returned object closes it, and the caller must not.
OutputFile OutputFile::adopt(std::intptr_t native_handle) { return OutputFile(native_handle); }

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) CloseHandle(handle_of(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) CloseHandle(handle_of(handle_));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (handle_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (auto fault = injected_fault(FaultPoint::write)) return std::unexpected(*fault);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile counts in a DWORD, so large spans go out in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5. If a later piece fails, the earlier ones are already in the file.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data() + done, chunk, &written, nullptr))
            return std::unexpected(last_error());
        done += written;
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::seek(std::uint64_t offset) {
    return move_to(handle_of(handle_), static_cast<std::int64_t>(offset), FILE_BEGIN);
}

std::expected<void, std::error_code> OutputFile::truncate(std::uint64_t size) {
    // SetEndOfFile cuts at the file pointer; the position of the next write stays where it was.
    const HANDLE h = handle_of(handle_);
    std::int64_t position = 0;
    if (auto at = move_to(h, 0, FILE_CURRENT, &position); !at) return at;
    if (auto to = move_to(h, static_cast<std::int64_t>(size), FILE_BEGIN); !to) return to;
    const bool cut = SetEndOfFile(h);
    // Taken before the pointer is moved back, since that call could overwrite the code. It means
    // something only when cut is false.
    const auto err = last_error();
    // The pointer is restored even after a failed cut. If both steps fail, the error from
    // restoring is the one returned.
    if (auto back = move_to(h, position, FILE_BEGIN); !back) return back;
    if (!cut) return std::unexpected(err);
    return {};
}

std::expected<void, std::error_code> OutputFile::reserve(std::uint64_t size) {
    FILE_ALLOCATION_INFO info{};
    // This sets the space allocated on disk, not the file's length. An allocation below the
    // current length cuts the file, so the size must not be less than what is already written.
    info.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_of(handle_), FileAllocationInfo, &info, sizeof info))
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::sync() {
    if (auto fault = injected_fault(FaultPoint::fsync)) return std::unexpected(*fault);
    // WriteFile may leave data in the system's cache; this waits until it has been passed on to
    // the device.
    if (!FlushFileBuffers(handle_of(handle_))) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::set_times(std::optional<FileTime> modified,
                                                           std::optional<FileTime> accessed) {
    const FILETIME written = modified ? to_filetime(*modified) : FILETIME{};
    const FILETIME access = accessed ? to_filetime(*accessed) : FILETIME{};
    // A null pointer leaves that time as it is.
    if (!SetFileTime(handle_of(handle_), nullptr, accessed ? &access : nullptr, modified ? &written : nullptr))
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    if (handle_ < 0) return {};
    // The handle is given up before the result is known, so neither a second close nor the
    // destructor tries again after a failure. Call this rather than rely on the destructor when a
    // closing error matters, because the destructor drops it.
    if (!CloseHandle(handle_of(std::exchange(handle_, -1)))) return std::unexpected(last_error());
    return {};
}
