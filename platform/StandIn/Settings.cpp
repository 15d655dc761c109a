#include "StandIn/Settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace StandIn {

namespace {

template <class Answer, std::size_t N>
bool readChoice(const char* name, const std::pair<const char*, Answer> (&choices)[N], Answer& answer,
                std::string* problem) {
    const char* value = std::getenv(name);
    if (!value) return true;
    for (const auto& [text, choice] : choices)
        if (std::string_view(value) == text) {
            answer = choice;
            return true;
        }
    std::string known;
    for (const auto& [text, choice] : choices) known += std::string(known.empty() ? "" : ", ") + text;
    *problem = std::string(name) + "=" + value + " is not a value it takes; use one of: " + known;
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
    if (!readChoice("STANDIN_EXTENSION_STATE", states, settings.extensionState, problem)) return std::nullopt;
    if (!readChoice("STANDIN_SHOW_PREFERENCES", preferences, settings.showPreferences, problem)) return std::nullopt;
    if (const char* version = std::getenv("STANDIN_OS_VERSION")) {
        auto parsed = parseVersion(version);
        if (!parsed) {
            *problem = std::string("STANDIN_OS_VERSION=") + version +
                       " is not a version; use numbers such as 12.6 or 13.0.0";
            return std::nullopt;
        }
        settings.osVersion = *parsed;
    }
    if (const char* trace = std::getenv("STANDIN_TRACE")) settings.tracePath = trace;
    return settings;
}

namespace {
const Settings*& replacementSettings() {
    static const Settings* replacement = nullptr;
    return replacement;
}
}  // namespace

void replaceSettings(const Settings* replacement) { replacementSettings() = replacement; }

const Settings& settings() {
    if (const Settings* replacement = replacementSettings()) return *replacement;
    static const Settings* current = [] {
        std::string problem;
        auto read = readSettings(&problem);
        if (!read) {
            std::fprintf(stderr, "Brindlo stand-in: %s\n", problem.c_str());
            std::exit(2);
        }
        return new Settings(*read);
    }();
    return *current;
}

}  // namespace StandIn
