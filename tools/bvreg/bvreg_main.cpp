// bvreg: reads and writes the console's settings store for installers, the uninstaller and tests.
//
//   bvreg read       KEY NAME             print the value (text, decimal dword, or hex bytes)
//   bvreg type       KEY NAME             print its type: sz, expand_sz, dword or binary
//   bvreg write      KEY NAME TYPE DATA   set a value, creating the key when missing
//   bvreg delete     KEY NAME             remove a value
//   bvreg create-key KEY
//   bvreg delete-key KEY                  remove a key and everything below it
//   bvreg list       KEY                  one line per value: NAME TYPE
//
// Names and texts are printed with their control characters and NULs shown as \xNN.
//
// KEY begins with its hive: HKEY_CURRENT_USER (HKCU) or HKEY_LOCAL_MACHINE (HKLM), then a
// backslash and the key path. Texts on the command line and on output are UTF-8; the store keeps
// them in Windows-1252. DATA of a dword is decimal or 0x-prefixed hex; of a binary, hex pairs.
//
// Exit codes: 0 done, 1 no such key or value, 2 bad command line, 3 access denied,
// 4 the store cannot be read or written (a damaged store is also reported on stderr).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

using namespace platform;

namespace {

enum ExitCode { EXIT_DONE = 0, EXIT_NOT_FOUND = 1, EXIT_USAGE = 2, EXIT_DENIED = 3, EXIT_STORE_ERROR = 4 };

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "bvreg: %s\n"
                 "usage: bvreg read|type|delete KEY NAME\n"
                 "       bvreg write KEY NAME sz|expand_sz|dword|binary DATA\n"
                 "       bvreg create-key|delete-key|list KEY\n"
                 "KEY: HKEY_CURRENT_USER\\path or HKEY_LOCAL_MACHINE\\path (HKCU, HKLM)\n",
                 why);
    return EXIT_USAGE;
}

bool SplitKey(const std::string& full, RegHive& hive, std::string& key)
{
    const std::size_t slash = full.find('\\');
    const std::string root = full.substr(0, slash);
    key = slash == std::string::npos ? std::string() : Utf8ToCp1252(full.substr(slash + 1));
    if (strcasecmp(root.c_str(), "HKEY_CURRENT_USER") == 0 || strcasecmp(root.c_str(), "HKCU") == 0)
        hive = RegHive::CurrentUser;
    else if (strcasecmp(root.c_str(), "HKEY_LOCAL_MACHINE") == 0 || strcasecmp(root.c_str(), "HKLM") == 0)
        hive = RegHive::LocalMachine;
    else
        return false;
    return true;
}

bool ParseDword(const std::string& text, uint32_t& out)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, text.rfind("0x", 0) == 0 ? 16 : 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool ParseValue(const std::string& typeName, const std::string& data, RegValue& out)
{
    RegType type;
    if (!ParseRegTypeName(typeName, type))
        return false;
    switch (type) {
    case RegType::String:
    case RegType::ExpandString:
        out = RegValue::FromString(Utf8ToCp1252(data), type);
        return true;
    case RegType::Dword: {
        uint32_t v = 0;
        if (!ParseDword(data, v))
            return false;
        out = RegValue::FromDword(v);
        return true;
    }
    case RegType::Binary: {
        std::vector<uint8_t> bytes;
        if (!ParseHexBytes(data, bytes))
            return false;
        out = RegValue::FromBinary(std::move(bytes));
        return true;
    }
    }
    return false;
}

// A stored text as UTF-8 for the terminal: control characters (C0, DEL, and the C1 controls that
// the unassigned Windows-1252 bytes stand for) and NULs are shown as \xNN, so that a name or value
// cannot drive the terminal (an escape sequence) or be cut short (a NUL).
std::string ForTerminal(const std::string& cp1252)
{
    auto isControl = [](unsigned char b) {
        return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    };
    std::string out;
    std::string run;
    for (const char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        if (!isControl(b)) {
            run += c;
            continue;
        }
        out += Cp1252ToUtf8(run);
        run.clear();
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
        out += escaped;
    }
    return out + Cp1252ToUtf8(run);
}

std::string FormatValue(const RegValue& v)
{
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        return ForTerminal(v.AsString());
    case RegType::Dword:
        return std::to_string(v.AsDword());
    case RegType::Binary: {
        std::string out;
        AppendHexBytes(out, v.data.data(), v.data.size());
        return out;
    }
    }
    return {};
}

int ExitFor(RegResult r, const std::string& what)
{
    switch (r) {
    case RegResult::Ok:
        return EXIT_DONE;
    case RegResult::NoKey:
        std::fprintf(stderr, "bvreg: no such key: %s\n", what.c_str());
        return EXIT_NOT_FOUND;
    case RegResult::NoValue:
        std::fprintf(stderr, "bvreg: no such value: %s\n", what.c_str());
        return EXIT_NOT_FOUND;
    case RegResult::AccessDenied:
        std::fprintf(stderr, "bvreg: access denied: %s\n", what.c_str());
        return EXIT_DENIED;
    case RegResult::IoError:
        std::fprintf(stderr, "bvreg: the store cannot be used: %s (%s)\n", what.c_str(), LastErrorText().c_str());
        return EXIT_STORE_ERROR;
    }
    return EXIT_STORE_ERROR;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage("missing command or key");
    const std::string command = argv[1];
    const std::string fullKey = argv[2];
    RegHive hive;
    std::string key;
    if (!SplitKey(fullKey, hive, key))
        return Usage("the key must begin with HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
    // This tool is the installer's and uninstaller's way into the machine part.
    RegistryStore::AllowMachineWrites(true);
    const std::string name = argc > 3 ? Utf8ToCp1252(argv[3]) : std::string();
    const std::string what = fullKey + (argc > 3 ? std::string(" ") + argv[3] : std::string());

    if ((command == "read" || command == "type") && argc == 4) {
        RegValue v;
        if (RegResult r = RegistryStore::ReadValue(hive, key, name, v); r != RegResult::Ok)
            return ExitFor(r, what);
        std::printf("%s\n", command == "read" ? FormatValue(v).c_str() : RegTypeName(v.type));
        return EXIT_DONE;
    }
    if (command == "write" && argc == 6) {
        RegValue v;
        if (!ParseValue(argv[4], argv[5], v))
            return Usage("the type must be sz, expand_sz, dword (decimal or 0x hex) or binary (hex pairs)");
        if (RegResult r = RegistryStore::CreateKey(hive, key); r != RegResult::Ok)
            return ExitFor(r, fullKey);
        return ExitFor(RegistryStore::WriteValue(hive, key, name, v), what);
    }
    if (command == "delete" && argc == 4)
        return ExitFor(RegistryStore::DeleteValue(hive, key, name), what);
    if (command == "create-key" && argc == 3)
        return ExitFor(RegistryStore::CreateKey(hive, key), what);
    if (command == "delete-key" && argc == 3)
        return ExitFor(RegistryStore::DeleteKey(hive, key), what);
    if (command == "list" && argc == 3) {
        // A missing key and a store that cannot be read are told apart.
        RegValue probe;
        if (RegResult r = RegistryStore::ReadValue(hive, key, "", probe); r != RegResult::Ok && r != RegResult::NoValue)
            return ExitFor(r, what);
        for (const std::string& n : RegistryStore::ListValues(hive, key)) {
            RegValue v;
            if (RegistryStore::ReadValue(hive, key, n, v) == RegResult::Ok)
                std::printf("%s %s\n", ForTerminal(n).c_str(), RegTypeName(v.type));
        }
        return EXIT_DONE;
    }
    return Usage("unknown command or wrong number of arguments");
}
