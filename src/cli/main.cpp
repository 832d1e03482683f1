// ostrivo-cli: the command-line companion of the window program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "version") == 0)) {
        std::printf("ostrivo-cli %s\n", OSTRIVO_VERSION);
        return 0;
    }
    std::printf("ostrivo-cli %s\n", OSTRIVO_VERSION);
    return 0;
}
