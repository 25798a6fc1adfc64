// A program for the external-program tests: writes the arguments it was given, one per line,
// NUL-separated, to the file named by ZORVEX_ARGV_OUT, through a temporary file and a rename so
// that the reader never sees half of it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* out = std::getenv("ZORVEX_ARGV_OUT");
    if (!out)
        return 2;
    const std::string temp = std::string(out) + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, f);
    std::fclose(f);
    return std::rename(temp.c_str(), out) == 0 ? 0 : 1;
}
