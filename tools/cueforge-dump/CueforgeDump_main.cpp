// cueforge-dump: what libCueforge.so answers, code by code.
//
//   cueforge-dump [--lib <path of libCueforge.so>] [[standard:|presto:|congo:]code...]
//
// Without codes, every code of the three dialects (1 to 16, 101 to 116, 201 to 216). For each code,
// one line from the exports of its dialect, named before it or else told by the code (below 100 the
// standard dialect, below 200 AVAB Presto, else AVAB Congo):
//
//   <code> size=<size> body=<null|text> length=<bytes read> lines=<CR LF pairs> nul=<n> lone=<n>
//
// where the body is read for exactly size bytes, length is how many of them end with the last CR LF
// (the size itself for a well-formed text), nul counts NUL bytes and lone the CR or LF bytes outside
// a CR LF pair. Then the private header: "header length=<n> text=<text>", CR and LF shown
// as \r and \n. Exit 1 when the library or an export is missing.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cuetext/Cueforge.h"

namespace {

using SizeFunction = int (*)(int);
using BodyFunction = const char* (*)(int);
using HeaderFunction = int (*)(char*);

std::string DefaultLibraryPath(const char* argv0)
{
    std::string self = argv0;
    const std::size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/../lib/libCueforge.so";
}

std::string Shown(const char* text, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\r')
            out += "\\r";
        else if (text[i] == '\n')
            out += "\\n";
        else
            out += text[i];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string library = DefaultLibraryPath(argv[0]);
    struct Query {
        int dialect;
        int code;
    };
    std::vector<Query> codes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lib") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: cueforge-dump [--lib <libCueforge.so>] [[standard:|presto:|congo:]code...]\n");
            return 0;
        } else {
            const char* text = argv[i];
            int dialect = -1;
            const char* names[] = {"standard:", "presto:", "congo:"};
            for (int d = 0; d < 3; ++d)
                if (std::strncmp(text, names[d], std::strlen(names[d])) == 0) {
                    dialect = d;
                    text += std::strlen(names[d]);
                }
            char* end = nullptr;
            const long code = std::strtol(text, &end, 10);
            if (!*text || *end) {
                std::fprintf(stderr, "cueforge-dump: not a code: %s\n", argv[i]);
                return 2;
            }
            if (dialect < 0)
                dialect = code < 100 ? 0 : code < 200 ? 1 : 2;
            codes.push_back({dialect, static_cast<int>(code)});
        }
    }
    if (codes.empty())
        for (int dialect = 0; dialect < 3; ++dialect)
            for (int section = 1; section <= 16; ++section)
                codes.push_back({dialect, dialect * 100 + section});

    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cueforge-dump: %s\n", dlerror());
        return 1;
    }
    void* exports[8] = {};
    for (const CueforgeOrdinal& row : CueforgeOrdinals) {
        exports[row.ordinal] = dlsym(module, row.name);
        if (!exports[row.ordinal]) {
            std::fprintf(stderr, "cueforge-dump: %s has no export %s\n", library.c_str(), row.name);
            return 1;
        }
    }
    for (const auto& [dialect, code] : codes) {
        const auto size = reinterpret_cast<SizeFunction>(exports[1 + dialect * 2])(code);
        const char* body = reinterpret_cast<BodyFunction>(exports[2 + dialect * 2])(code);
        std::printf("%d size=%d body=%s", code, size, body ? "text" : "null");
        if (body && size > 0) {
            int lines = 0, nul = 0, lone = 0, length = 0;
            for (int i = 0; i < size; ++i) {
                if (body[i] == '\0')
                    ++nul;
                if (body[i] == '\r' && i + 1 < size && body[i + 1] == '\n') {
                    ++lines;
                    length = i + 2;
                } else if (body[i] == '\r' || (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')))
                    ++lone;
            }
            std::printf(" length=%d lines=%d nul=%d lone=%d", length, lines, nul, lone);
        }
        std::printf("\n");
    }
    char header[CUEFORGE_HEADER_CAPACITY] = {};
    const int length = reinterpret_cast<HeaderFunction>(exports[7])(header);
    std::printf("header length=%d text=%s\n", length, Shown(header, std::strlen(header)).c_str());
    dlclose(module);
    return 0;
}
