// Makes the show dialogs' text resources (texts/*.txt: UTF-8, CR LF) the Windows-1252 byte arrays
// the dialogs show, refusing a text with a lone line break or a character Windows-1252 lacks.
//
//   dialog_texts <text file> <resource number> <output .cpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/TextCodec.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialog_texts <text file> <resource number> <output .cpp>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string utf8 = read.str();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const bool lf = utf8[i] == '\n', cr = utf8[i] == '\r';
        if ((lf && (i == 0 || utf8[i - 1] != '\r')) || (cr && (i + 1 >= utf8.size() || utf8[i + 1] != '\n'))) {
            std::fprintf(stderr, "%s: a line break that is not CR LF at byte %zu\n", argv[1], i);
            return 1;
        }
    }
    const std::string text = platform::Utf8ToCp1252(utf8);
    if (platform::Cp1252ToUtf8(text) != utf8 || text.empty() || text.size() > 64000) {
        std::fprintf(stderr, "%s: not Windows-1252 text of 1 to 64,000 bytes\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << "// Generated from " << argv[1] << " by dialog_texts: do not edit.\n#include <cstddef>\n\n";
    out << "extern const unsigned char SHOW_DIALOG_TEXT_" << argv[2] << "[] = {";
    for (std::size_t i = 0; i < text.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(text[i])) << ",";
    out << "\n};\nextern const std::size_t SHOW_DIALOG_TEXT_" << argv[2] << "_SIZE = " << text.size() << ";\n";
    return out ? 0 : 1;
}
