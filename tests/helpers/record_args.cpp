// A stand-in for the desktop's opener: writes the arguments it was started
// with to the file named by $KB_RECORD_ARGS (each followed by a NUL byte),
// then exits with $KB_RECORD_EXIT (default 0).

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* out = std::getenv("KB_RECORD_ARGS");
    if (!out) return 2;
    std::string tmp = std::string(out) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 2;
    for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, f);
    std::fclose(f);
    std::rename(tmp.c_str(), out); // the file appears whole
    const char* code = std::getenv("KB_RECORD_EXIT");
    return code ? std::atoi(code) : 0;
}
