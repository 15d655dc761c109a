/*
 * Gives a test its own copy of the built bundle in a fresh temporary folder, so files in it can be
 * rewritten without touching the build; the destructor deletes that folder. replace reads a file,
 * substitutes text and saves it through write.
 */
#include "BundleCopy.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

BundleCopy::BundleCopy() {
    char pattern[] = "/tmp/brindlo-bundle-XXXXXX";
    folder_ = mkdtemp(pattern);
    bundle_ = folder_ / "Brindlo.app";
    fs::copy(BRINDLO_BUNDLE_PATH, bundle_, fs::copy_options::recursive);
}

BundleCopy::~BundleCopy() {
    std::error_code error;
    fs::remove_all(folder_, error);
}

void BundleCopy::write(const fs::path& file, const std::string& content) const {
    std::ofstream(file, std::ios::trunc) << content;
}

void BundleCopy::replace(const fs::path& file, const std::string& from, const std::string& to) const {
    std::stringstream content;
    content << std::ifstream(file).rdbuf();
    std::string text = content.str();
    // Searching resumes just after the inserted text, so a `to` that contains `from`, like
    // "<script>…</script></head>" for "</head>", is not replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    write(file, text);
}
