// The Win32 layer's test program. Started with --print-arguments it is the child of the command
// line tests instead: it prints what the host would hand to the app, one hex line per argument;
// started with --job-child, it is a child of the job object tests.

#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

// The child side of the job object tests.
int jobChildMain(int argc, char **argv);

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--job-child") == 0)
        return jobChildMain(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--print-arguments") == 0) {
        _setmode(_fileno(stdout), _O_BINARY);
        for (const std::string &argument : varnel::win32::commandLineArguments()) {
            std::printf("[");
            for (unsigned char byte : argument)
                std::printf("%02x", byte);
            std::printf("]\n");
        }
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
