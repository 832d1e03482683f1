/*
 * Maps a numeric 7z method id to the short name used in error texts, and falls back to the number
 * itself for ids that have no name here.
 */
#include "archive/format.h"

#include <cstdio>

namespace sevenz {

std::string method_name(std::uint64_t id) {
    switch (id) {
        case method::copy: return "Copy";
        case method::lzma: return "LZMA";
        case method::lzma2: return "LZMA2";
        case method::bcj_x86: return "BCJ";
        case method::aes: return "7zAES (encryption)";
        case 0x03: return "Delta";
        case 0x0303011B: return "BCJ2";
        case 0x03030205: return "PPC";
        case 0x03030401: return "IA64";
        case 0x03030501: return "ARM";
        case 0x03030701: return "ARMT";
        case 0x03030805: return "SPARC";
        case 0x0A: return "ARM64";
        case 0x0B: return "RISCV";
        case 0x030401: return "PPMD";
        case 0x040108: return "Deflate";
        case 0x040109: return "Deflate64";
        case 0x040202: return "BZip2";
        default: break;
    }
    // The longest result is 9 characters of prefix, 16 hex digits and the terminator, 26 bytes in
    // all, so nothing is cut off.
    char buf[32];
    std::snprintf(buf, sizeof buf, "method 0x%llX", static_cast<unsigned long long>(id));
    return buf;
}

}  // namespace sevenz
