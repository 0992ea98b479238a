// The DOSPC_* settings: one table says of each what it takes, the Settings record is filled
// from the environment (or from a test's replacements), and a start with a value the PC
// does not take, or with a DOSPC_ name it does not know, ends with one line saying so.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/machine.h"

extern char** environ;

Settings settings;

namespace {

enum SettingKind : uint8_t {
    SettingWord,      // one of `words`
    SettingNumber,    // a whole number from `least` to `most`
    SettingVersion,   // MAJOR or MAJOR.MINOR, the major from `least` to `most`, the minor 0 to 99
    SettingFaults,    // OPERATION:N, comma-separated, the operation one of `words`, N from `least` to `most`
    SettingAnyText,   // taken as it is here; the key script is read by the front ends
};

struct SettingRule {
    const char* name;          // without the DOSPC_ prefix
    SettingKind kind;
    const char* words;         // the words taken, separated by spaces
    uint64_t least, most;
    const char* description;   // the subject of the line that refuses a value
    std::string Settings::*field;
};

// Every setting the PC has. A refused value is answered with the description and what
// the kind and the words or range take, so a new adapter or amount is one word here.
const SettingRule rules[] = {
    {"DISPLAY", SettingWord, "sdl terminal headless web", 0, 0, "the display", &Settings::display},
    {"TERMINAL_GRAPHICS", SettingWord, "auto sixel kitty blocks", 0, 0, "the terminal graphics mode",
     &Settings::terminalGraphics},
    {"ADAPTER", SettingWord, "vga ega ega-mono mcga cga hercules mda svga", 0, 0, "the video adapter",
     &Settings::adapter},
    {"VIDEO_KB", SettingWord, "4 16 64 128 256 512 1024 2048 4096", 0, 0, "the video memory in KB", &Settings::videoKb},
    // Up to just under 4 GB, so that the arena's size in bytes fits 32 bits.
    {"MEMORY_KB", SettingNumber, "", 0, 4194240, "the DOS memory in KB", &Settings::memoryKb},
    {"MOUSE", SettingWord, "0 1", 0, 0, "the mouse driver", &Settings::mouse},
    {"DOS_VERSION", SettingVersion, "", 1, 9, "the DOS version", &Settings::dosVersion},
    {"KEYS", SettingAnyText, "", 0, 0, "the key script", &Settings::keys},
    {"FAULT", SettingFaults, "read write open", 1, 2147483647, "the device faults", &Settings::fault},
    {"DISK_BYTES", SettingNumber, "", 0, 9223372036854775807u, "the disk space in bytes", &Settings::diskBytes},
};

constexpr char prefix[] = "DOSPC_";
constexpr size_t prefixLength = sizeof prefix - 1;

std::map<std::string, std::string> testOverrides;

std::string Setting(const char* name) {
    auto overridden = testOverrides.find(name);
    if (overridden != testOverrides.end()) return overridden->second;
    const char* value = getenv((std::string(prefix) + name).c_str());
    return value ? value : "";
}

// 1 when `word` is one of the space-separated `words`.
int IsOneOf(const std::string& word, const char* words) {
    size_t length = word.size();
    for (const char* at = words; *at;) {
        const char* end = strchr(at, ' ');
        if (!end) end = at + strlen(at);
        if (static_cast<size_t>(end - at) == length && memcmp(at, word.data(), length) == 0) return 1;
        at = *end ? end + 1 : end;
    }
    return 0;
}

// The space-separated words, each followed by `after`, as a list: "a, b or c".
std::string ListWords(const char* words, const char* after = "") {
    std::string list;
    for (const char* at = words; *at;) {
        const char* end = strchr(at, ' ');
        if (!end) end = at + strlen(at);
        if (!list.empty()) list += *end ? ", " : " or ";
        list.append(at, end).append(after);
        at = *end ? end + 1 : end;
    }
    return list;
}

// Digits only, at most `most`; the number in *number.
int ReadWhole(const std::string& text, uint64_t least, uint64_t most, uint64_t* number) {
    if (text.empty() || text.size() > 19) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    *number = value;
    return value >= least && value <= most;
}

int AcceptsValue(const SettingRule& rule, const std::string& value) {
    uint64_t number = 0;
    switch (rule.kind) {
    case SettingWord: return IsOneOf(value, rule.words);
    case SettingNumber: return ReadWhole(value, rule.least, rule.most, &number);
    case SettingVersion: {
        size_t dot = value.find('.');
        if (dot == std::string::npos) return ReadWhole(value, rule.least, rule.most, &number);
        std::string minor = value.substr(dot + 1);
        return ReadWhole(value.substr(0, dot), rule.least, rule.most, &number) && minor.size() <= 2 &&
               ReadWhole(minor, 0, 99, &number);
    }
    case SettingFaults:
        for (size_t at = 0;;) {
            size_t end = value.find(',', at);
            std::string item = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t colon = item.find(':');
            if (colon == std::string::npos || !IsOneOf(item.substr(0, colon), rule.words) ||
                !ReadWhole(item.substr(colon + 1), rule.least, rule.most, &number))
                return 0;
            if (end == std::string::npos) return 1;
            at = end + 1;
        }
    case SettingAnyText: return 1;
    }
    return 0;
}

// What the rule takes, after its description: "is one of vga, ega or cga".
std::string DescribeAccepted(const SettingRule& rule) {
    char range[96];
    switch (rule.kind) {
    case SettingWord: return "is " + ListWords(rule.words);
    case SettingNumber:
        snprintf(range, sizeof range, "is a whole number from %" PRIu64 " to %" PRIu64, rule.least, rule.most);
        return range;
    case SettingVersion:
        snprintf(range, sizeof range, "is MAJOR.MINOR from %" PRIu64 ".0 to %" PRIu64 ".99, such as 6.22 or 3.1",
                 rule.least, rule.most);
        return range;
    case SettingFaults:
        snprintf(range, sizeof range, " (N from %" PRIu64 " to %" PRIu64 "), comma-separated", rule.least, rule.most);
        return "are " + ListWords(rule.words, ":N") + range;
    case SettingAnyText: return "is taken as it is";
    }
    return "";
}

// "DOSPC_NAME=VALUE", each part quoted as messages quote names.
std::string QuoteAssignment(const char* name, const char* value) {
    char quotedName[1024], quotedValue[1024];
    DosQuoteName(name, quotedName, sizeof quotedName);
    DosQuoteName(value, quotedValue, sizeof quotedValue);
    return std::string(quotedName) + "=" + quotedValue;
}

std::string programName;   // what the line that refuses a setting starts with

}  // namespace

void ReadSettings() {
    settings = Settings{};
    for (const SettingRule& rule : rules) {
        std::string value = Setting(rule.name);
        if (!value.empty()) settings.*rule.field = value;
    }
}

void ReplaceSetting(const char* name, const char* value) { testOverrides[name] = value; }

void ForgetReplacedSettings() { testOverrides.clear(); }

// An empty value is no value: the setting keeps its default, as when it is not there.
void CheckSettings(const char* program) {
    programName = program;
    std::string names;
    for (const SettingRule& rule : rules) names += std::string(names.empty() ? "" : " ") + prefix + rule.name;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (strncmp(*entry, prefix, prefixLength) != 0) continue;
        const char* equals = strchr(*entry, '=');
        std::string name(*entry, equals ? static_cast<size_t>(equals - *entry) : strlen(*entry));
        const char* value = equals ? equals + 1 : "";
        const SettingRule* known = nullptr;
        for (const SettingRule& rule : rules)
            if (name.compare(prefixLength, std::string::npos, rule.name) == 0) known = &rule;
        if (!known)
            RefuseSetting(name.c_str(), value, ("no such setting; the settings are " + ListWords(names.c_str())).c_str());
        if (value[0] != 0 && !AcceptsValue(*known, value))
            RefuseSetting(name.c_str(), value, (std::string(known->description) + " " + DescribeAccepted(*known)).c_str());
    }
}

void RefuseSetting(const char* name, const char* value, const char* reason) {
    std::string line = (programName.empty() ? std::string(program_invocation_short_name) : programName) + ": " +
                       QuoteAssignment(name, value) + ": " + reason + "\n";
    fputs(line.c_str(), stderr);
    fflush(stderr);
    exit(1);
}
