// The device's unique identifier, the custom ID the statistics service knows the player by. It is
// made from the machine's id, which stays when the game is removed and installed again, so a
// reinstall finds its statistics; hashed with this game's own salt, so the service never learns
// the machine's id and other programs' identifiers cannot be matched with ours.
#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <fstream>
#include <iterator>

#include "runtime/base/log.h"
#include "runtime/online/stats_client.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view device_id_salt = "riffball device identifier, version 1:";

std::string hex(const unsigned char* bytes, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hex(digest.data(), length);
}

// The first line of `file`, without surrounding white space; empty when it cannot be read.
std::string first_line(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// Random hex digits from the kernel's cryptographic generator.
std::string random_hex() {
    std::array<unsigned char, 32> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return hex(bytes.data(), bytes.size());
}

}  // namespace

std::string make_device_id(const std::vector<fs::path>& machine_id_files, const fs::path& fallback_file) {
    for (const fs::path& file : machine_id_files) {
        const std::string machine_id = first_line(file);
        if (!machine_id.empty()) return sha256_hex(std::string(device_id_salt) + machine_id);
    }
    if (!fallback_file.empty()) {
        if (const std::string kept = first_line(fallback_file); kept.size() == 64)
            return sha256_hex(std::string(device_id_salt) + kept);
        const std::string made = random_hex();
        std::error_code ec;
        fs::create_directories(fallback_file.parent_path(), ec);
        std::ofstream out(fallback_file, std::ios::binary | std::ios::trunc);
        if (out << made << "\n") {
            log_warning("statistics: the machine has no readable machine id (/etc/machine-id); the device is known by ",
                        "a random identifier kept in ", fallback_file.string(),
                        ", so a reinstall that removes it starts over on the online boards");
            return sha256_hex(std::string(device_id_salt) + made);
        }
    }
    log_warning("statistics: the machine has no readable machine id (/etc/machine-id); the device is known by a ",
                "random identifier for this run only");
    return sha256_hex(std::string(device_id_salt) + random_hex());
}

std::string device_id_for_this_machine(const fs::path& data_dir) {
    return make_device_id({"/etc/machine-id", "/var/lib/dbus/machine-id"},
                          data_dir.empty() ? fs::path() : data_dir / "device-id");
}

}  // namespace rt
