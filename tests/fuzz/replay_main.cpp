// A driver for builds without libFuzzer: runs every file named on the
// command line once through the target, as the regression replay of its
// corpus and of the crash reproducers found so far.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // Read everything first: initialising moves into a fresh folder.
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        inputs.emplace_back(argv[i], std::string(std::istreambuf_iterator<char>(in), {}));
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const auto& [name, data] : inputs) {
        std::fprintf(stderr, "Running: %s\n", name.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    std::fprintf(stderr, "Replayed %zu inputs\n", inputs.size());
    return 0;
}
