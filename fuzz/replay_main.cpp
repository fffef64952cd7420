// Feeds every file of the folders named on the command line to the fuzz
// target's entry point once, in name order: the committed corpus becomes an
// ordinary test in every build, without libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char *argv[])
{
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const auto &file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
            // A null pointer for an empty input would be fine for libFuzzer's
            // contract, but not for every reader's view constructor.
            static const std::uint8_t nothing = 0;
            LLVMFuzzerTestOneInput(
                bytes.empty() ? &nothing : reinterpret_cast<const std::uint8_t *>(bytes.data()),
                bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    // An empty or missing corpus would pass without trying anything.
    return replayed > 0 ? 0 : 1;
}
