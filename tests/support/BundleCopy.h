// A copy of the built bundle in a temporary folder, for tests that break a part of it.
#pragma once

#include <filesystem>
#include <string>

class BundleCopy {
public:
    BundleCopy();
    ~BundleCopy();
    BundleCopy(const BundleCopy&) = delete;
    BundleCopy& operator=(const BundleCopy&) = delete;

    std::filesystem::path path() const { return bundle_; }
    std::filesystem::path program() const { return bundle_ / "Contents/MacOS/Brindlo"; }
    std::filesystem::path infoPlist() const { return bundle_ / "Contents/Info.plist"; }
    std::filesystem::path resources() const { return bundle_ / "Contents/Resources"; }

    void write(const std::filesystem::path& file, const std::string& content) const;
    // Replaces every `from` in `file` with `to`.
    void replace(const std::filesystem::path& file, const std::string& from, const std::string& to) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path bundle_;
};
