#include "StandIn/Settings.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace StandIn {

// Example: a"b followed by a newline becomes "a\"b\n", written with the backslashes.
std::string quoted(std::string_view value) {
    constexpr std::size_t kLongest = 60;  // bytes of the quoted text, escapes as written
    std::string text = "\"";
    std::size_t at = 0;
    // `at` moves by the input bytes consumed, which can differ from the bytes written.
    auto escape = [&](const char* format, unsigned code, std::size_t length) {
        char written[16];
        std::snprintf(written, sizeof written, format, code);
        text += written;
        at += length;
    };
    // The limit is checked before each step, so the text can pass 60 bytes by up to one escape or
    // one UTF-8 sequence.
    while (at < value.size() && text.size() <= kLongest) {
        unsigned char byte = static_cast<unsigned char>(value[at]);
        if (byte == '"' || byte == '\\') {
            escape("\\%c", byte, 1);
        } else if (byte == '\n') {
            escape("\\n", 0, 1);
        } else if (byte == '\t') {
            escape("\\t", 0, 1);
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += static_cast<char>(byte);
            ++at;
        } else if (byte < 0x80) {
            escape("\\x%02x", byte, 1);  // the other control characters, escape and delete among them
        } else {
            gunichar character = g_utf8_get_char_validated(value.data() + at, static_cast<gssize>(value.size() - at));
            // GLib returns -1 for an invalid sequence and -2 for one cut off by the end; only the
            // lead byte is escaped, and the loop resumes at the next byte.
            if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
                escape("\\x%02x", byte, 1);  // not UTF-8
                continue;
            }
            // Safe to trust the lead byte's length, because the sequence has just been validated.
            std::size_t length = static_cast<std::size_t>(g_utf8_skip[byte]);
            GUnicodeType type = g_unichar_type(character);
            if (g_unichar_isgraph(character) && type != G_UNICODE_LINE_SEPARATOR &&
                type != G_UNICODE_PARAGRAPH_SEPARATOR) {
                text.append(value.substr(at, length));
                at += length;
            } else {
                // Invisible or controlling: line and paragraph separators, direction overrides.
                escape("\\u{%x}", character, length);
            }
        }
    }
    text += '"';
    // Example: 100 plain letters stop at 60 copied (text is 61 bytes), giving the quoted 60
    // letters followed by "... (100 bytes)".
    if (at < value.size()) text += "... (" + std::to_string(value.size()) + " bytes)";
    return text;
}

namespace {

template <class Answer, std::size_t N>
bool readChoice(const char* name, const std::pair<const char*, Answer> (&choices)[N], Answer& answer,
                std::string* problem) {
    const char* value = std::getenv(name);
    // Unset leaves the default answer untouched; a set but empty value matches nothing and is
    // reported.
    if (!value) return true;
    for (const auto& [text, choice] : choices)
        if (std::string_view(value) == text) {
            answer = choice;
            return true;
        }
    std::string known;
    // Lists the accepted words in table order, such as "ok, error, silent".
    for (const auto& [text, choice] : choices) known += std::string(known.empty() ? "" : ", ") + text;
    *problem = std::string(name) + "=" + quoted(value) + " is not a value it takes; use one of: " + known;
    return false;
}

// Opens the trace for appending. O_NONBLOCK: a FIFO that nothing reads fails here (ENXIO) instead
// of blocking, and a full pipe later loses a line instead of stopping the program.
bool openTrace(const char* path, int* descriptor, std::string* problem) {
    *descriptor = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (*descriptor >= 0) return true;
    // errno is saved before stat can overwrite it.
    int error = errno;
    struct stat status {};
    // ENXIO on a FIFO is what a non-blocking write open returns when no reader has it open.
    bool fifo = error == ENXIO && ::stat(path, &status) == 0 && S_ISFIFO(status.st_mode);
    *problem = std::string("STANDIN_TRACE=") + quoted(path) + " cannot be opened for appending: " +
               std::strerror(error) + (fifo ? " (a FIFO that nothing reads)" : "") +
               "; name a file it can append to";
    return false;
}

}  // namespace

std::optional<NSOperatingSystemVersion> parseVersion(const std::string& text) {
    long parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::string_view rest = text;
    while (count < 3) {
        long part = 0;
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), part);
        // from_chars accepts a minus sign, hence the negative check.
        if (error != std::errc() || end == rest.data() || part < 0) return std::nullopt;
        parts[count++] = part;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        if (rest.empty()) return NSOperatingSystemVersion{parts[0], parts[1], parts[2]};
        if (rest.front() != '.') return std::nullopt;
        rest.remove_prefix(1);
    }
    return std::nullopt;
}

std::optional<Settings> readSettings(std::string* problem) {
    static constexpr std::pair<const char*, ExtensionStateAnswer> states[] = {
        {"enabled", ExtensionStateAnswer::enabled}, {"disabled", ExtensionStateAnswer::disabled},
        {"error", ExtensionStateAnswer::error},     {"none", ExtensionStateAnswer::none},
        {"silent", ExtensionStateAnswer::silent}};
    static constexpr std::pair<const char*, ShowPreferencesAnswer> preferences[] = {
        {"ok", ShowPreferencesAnswer::ok}, {"error", ShowPreferencesAnswer::error},
        {"silent", ShowPreferencesAnswer::silent}};

    Settings settings;
    // Checked in order, and the first bad setting is the one reported; the trace is opened last,
    // so an earlier failure leaves no descriptor open.
    if (!readChoice("STANDIN_EXTENSION_STATE", states, settings.extensionState, problem)) return std::nullopt;
    if (!readChoice("STANDIN_SHOW_PREFERENCES", preferences, settings.showPreferences, problem)) return std::nullopt;
    if (const char* version = std::getenv("STANDIN_OS_VERSION")) {
        auto parsed = parseVersion(version);
        if (!parsed) {
            *problem = std::string("STANDIN_OS_VERSION=") + quoted(version) +
                       " is not a version; use numbers such as 12.6 or 13.0.0";
            return std::nullopt;
        }
        settings.osVersion = *parsed;
    }
    if (const char* trace = std::getenv("STANDIN_TRACE"); trace && *trace) {  // empty, as unset: no trace
        if (!openTrace(trace, &settings.traceDescriptor, problem)) return std::nullopt;
        settings.tracePath = trace;
    }
    return settings;
}

namespace {
const Settings*& replacementSettings() {
    static const Settings* replacement = nullptr;
    return replacement;
}
}  // namespace

// The pointer is not owned, so the caller keeps the replacement alive while it is in place.
void replaceSettings(const Settings* replacement) { replacementSettings() = replacement; }

const Settings& settings() {
    if (const Settings* replacement = replacementSettings()) return *replacement;
    // Runs once, on first use without a replacement; the heap copy is never deleted, so references
    // to it stay valid until the process ends.
    static const Settings* current = [] {
        std::string problem;
        auto read = readSettings(&problem);
        if (!read) {
            std::fprintf(stderr, "Brindlo stand-in: %s\n", problem.c_str());
            std::exit(2);
        }
        // The copy carries the trace descriptor, which stays open for the process's life.
        return new Settings(*read);
    }();
    return *current;
}

}  // namespace StandIn
