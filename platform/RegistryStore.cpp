#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

// Store file format (text, one record per line, '\n' line ends):
//
//   brevantor-registry 1
//   key <path>
//   value <name> <type> <data>
//   ...
//   end <checksum>
//
// <path> and <name> are escaped: bytes 0x00..0x20, '%' and 0x7F..0xFF are written %XX, so no
// field holds a space. A value belongs to the key line above it; the hive's root is "key " with
// an empty path. <type> is sz, expand_sz, dword or binary; <data> is the escaped text (sz,
// expand_sz), the decimal number (dword) or lower-case hex pairs (binary). <checksum> is the
// FNV-1a 64 hash, 16 hex digits, of every byte before the end line, so a file cut short or
// edited by hand is told apart from a good one.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/LastError.h"

#ifndef BREVANTOR_INSTALL_PREFIX
#define BREVANTOR_INSTALL_PREFIX "/usr/local"
#endif

namespace platform {
namespace {

constexpr const char* HEADER_LINE = "brevantor-registry 1";
constexpr std::size_t MAX_STORE_SIZE = 16u << 20;
// What one value can be: its name, and its data in bytes. A store line is never longer than the
// longest value line ("value", the name and text data escaped at three bytes a byte, the type
// word), so a longer line is refused before it is split.
constexpr std::size_t MAX_VALUE_NAME_SIZE = 16383;
constexpr std::size_t MAX_VALUE_DATA_SIZE = 1u << 20;
constexpr std::size_t MAX_KEY_PATH_SIZE = 32767;
constexpr std::size_t MAX_LINE_SIZE =
    std::max(3 * MAX_KEY_PATH_SIZE + 4, 3 * (MAX_VALUE_NAME_SIZE + MAX_VALUE_DATA_SIZE) + 24);

std::atomic<bool> g_machineWritesAllowed{false};

struct NamedValue {
    std::string name;
    RegValue value;
};

struct Key {
    std::string path;  // as first created
    std::vector<NamedValue> values;
};

// Folded key path -> key. Folding makes lookups case-insensitive while the stored names keep
// the case they were created with.
using Hive = std::map<std::string, Key>;

// Lower case of a Windows-1252 letter; other bytes unchanged.
char FoldByte(char ch)
{
    auto b = static_cast<uint8_t>(ch);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 0x20);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A:
        return static_cast<char>(0x9A);  // S caron
    case 0x8C:
        return static_cast<char>(0x9C);  // OE
    case 0x8E:
        return static_cast<char>(0x9E);  // Z caron
    case 0x9F:
        return static_cast<char>(0xFF);  // Y diaeresis
    default:
        return ch;
    }
}

std::string Fold(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), FoldByte);
    return out;
}

// Key paths name the same key with or without surrounding backslashes.
std::string TrimKey(const std::string& key)
{
    std::size_t b = key.find_first_not_of('\\');
    if (b == std::string::npos)
        return {};
    std::size_t e = key.find_last_not_of('\\');
    return key.substr(b, e - b + 1);
}

uint64_t Fnv1a(const char* p, std::size_t n)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<uint8_t>(p[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Escape(const std::string& text)
{
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto b = static_cast<uint8_t>(ch);
        if (b <= 0x20 || b == '%' || b >= 0x7F) {
            out += '%';
            out += HEX[b >> 4];
            out += HEX[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool IsWellFormed(const RegValue& v)
{
    return v.type != RegType::Dword || v.data.size() == 4;
}

std::string EncodeData(const RegValue& v)
{
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        return Escape(std::string(v.data.begin(), v.data.end()));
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

bool DecodeData(RegType type, const std::string& text, RegValue& out)
{
    out.type = type;
    switch (type) {
    case RegType::String:
    case RegType::ExpandString: {
        std::string s;
        if (!Unescape(text, s))
            return false;
        out.data.assign(s.begin(), s.end());
        return true;
    }
    case RegType::Dword: {
        if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
        if (v > 0xFFFFFFFFull)
            return false;
        out = RegValue::FromDword(static_cast<uint32_t>(v));
        return true;
    }
    case RegType::Binary:
        return ParseHexBytes(text, out.data);
    }
    return false;
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t sp = line.find(' ', start);
        fields.push_back(line.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos)
            return fields;
        start = sp + 1;
    }
}

std::string Serialize(const Hive& hive)
{
    std::string out = std::string(HEADER_LINE) + "\n";
    for (const auto& [folded, key] : hive) {
        out += "key " + Escape(key.path) + "\n";
        for (const NamedValue& v : key.values)
            out += "value " + Escape(v.name) + " " + RegTypeName(v.value.type) + " " + EncodeData(v.value) + "\n";
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(out.data(), out.size())));
    return out + end;
}

// Parses a whole store; on failure says where in why.
bool Parse(const std::string& text, Hive& hive, std::string& why)
{
    hive.clear();
    if (text.empty())  // made by hand with touch: an empty store
        return true;
    std::size_t pos = 0;
    int lineNo = 0;
    Key* current = nullptr;
    // The folded value names of each key so far: a name given twice in one key (a hand-made store)
    // would be read from its first line and come back from its second once deleted.
    std::map<std::string, std::set<std::string>> names;
    std::set<std::string>* currentNames = nullptr;
    bool ended = false;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        ++lineNo;
        auto fail = [&](const char* what) {
            why = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (nl == std::string::npos)
            return fail("cut short (no line end)");
        if (ended)
            return fail("text after the end line");
        // The line is judged by its length and its keyword before any of it is copied or split,
        // so that a damaged store cannot make the reader build huge copies of it.
        if (nl - pos > MAX_LINE_SIZE)
            return fail("line longer than any setting can be");
        const std::string_view rest(text.data() + pos, nl - pos);
        const std::size_t lineStart = pos;
        pos = nl + 1;
        if (lineNo == 1) {
            if (rest != HEADER_LINE)
                return fail("not a Brevantor settings store");
            continue;
        }
        const std::size_t spaces = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ' '));
        const bool known = (rest.substr(0, 4) == "key " && spaces == 1) ||
                           (rest.substr(0, 6) == "value " && spaces == 3) ||
                           (rest.substr(0, 4) == "end " && spaces == 1);
        if (!known)
            return fail("unknown line");
        const std::string line(rest);
        std::vector<std::string> f = SplitFields(line);
        if (f[0] == "key" && f.size() == 2) {
            std::string path;
            if (!Unescape(f[1], path))
                return fail("bad key name");
            path = TrimKey(path);
            Key& k = hive[Fold(path)];
            if (k.path.empty())
                k.path = path;
            current = &k;
            currentNames = &names[Fold(path)];
        } else if (f[0] == "value" && f.size() == 4) {
            NamedValue v;
            RegType type;
            if (!current)
                return fail("value before any key");
            if (!Unescape(f[1], v.name))
                return fail("bad value name");
            if (!ParseRegTypeName(f[2], type))
                return fail("unknown value type");
            if (!DecodeData(type, f[3], v.value))
                return fail("bad value data");
            if (!currentNames->insert(Fold(v.name)).second)
                return fail("value named twice in its key");
            current->values.push_back(std::move(v));
        } else if (f[0] == "end" && f.size() == 2) {
            char expected[17];
            std::snprintf(expected, sizeof expected, "%016llx",
                          static_cast<unsigned long long>(Fnv1a(text.data(), lineStart)));
            if (f[1] != expected)
                return fail("checksum does not match");
            ended = true;
        } else {
            return fail("unknown line");
        }
    }
    if (!ended) {
        why = "cut short (no end line)";
        return false;
    }
    return true;
}

bool HasFile(RegHive hive)
{
    return hive == RegHive::CurrentUser || hive == RegHive::LocalMachine;
}

// Loads a hive file; a missing file is an empty hive. A damaged one is reported on stderr and
// fails: the caller then neither trusts nor overwrites it.
bool LoadHive(const std::string& path, Hive& hive)
{
    hive.clear();
    std::string text;
    if (!ReadWholeFile(path, text, MAX_STORE_SIZE)) {
        if (LastError().code == ENOENT)
            return true;
        std::fprintf(stderr, "settings store %s cannot be read: %s\n", path.c_str(), LastErrorText().c_str());
        return false;
    }
    std::string why;
    if (!Parse(text, hive, why)) {
        std::fprintf(stderr, "settings store %s is damaged (%s); it is left as it is\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// The user part's folders are the user's alone (0700); the machine part's, made by the install
// step, are readable by every user of the machine (0755), who all read its settings.
bool MakeParentFolders(const std::string& path, mode_t mode)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
            return FailErrno("mkdir", folder);
    }
    return true;
}

Key* FindKey(Hive& hive, const std::string& key)
{
    auto it = hive.find(Fold(TrimKey(key)));
    return it == hive.end() ? nullptr : &it->second;
}

NamedValue* FindValue(Key& key, const std::string& name)
{
    const std::string folded = Fold(name);
    for (NamedValue& v : key.values)
        if (Fold(v.name) == folded)
            return &v;
    return nullptr;
}

RegResult ReadHive(RegHive which, Hive& hive)
{
    if (!HasFile(which))
        return RegResult::NoKey;
    return LoadHive(RegistryStore::HivePath(which), hive) ? RegResult::Ok : RegResult::IoError;
}

// Read, change and write back one hive under its exclusive lock. The lock lives on a side file:
// the store file itself is replaced by every write, so a lock on it would guard nothing.
RegResult ChangeHive(RegHive which, const std::function<RegResult(Hive&)>& change)
{
    if (!HasFile(which))
        return RegResult::NoKey;
    if (which == RegHive::LocalMachine && !g_machineWritesAllowed.load())
        return RegResult::AccessDenied;
    const std::string path = RegistryStore::HivePath(which);
    if (path.empty() || !MakeParentFolders(path, which == RegHive::LocalMachine ? 0755 : 0700))
        return RegResult::IoError;
    int lockFd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd < 0) {
        FailErrno("open", path + ".lock");
        return errno == EACCES ? RegResult::AccessDenied : RegResult::IoError;
    }
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return RegResult::IoError;
        }
    }
    // Under the lock no other write is under way: a temporary file beside the store was left by a
    // writer killed mid-write.
    RemoveLeftTemporaryFiles(path);
    Hive hive;
    const bool loaded = LoadHive(path, hive);
    const std::string before = loaded ? Serialize(hive) : std::string();
    RegResult result = loaded ? change(hive) : RegResult::IoError;
    const std::string text = result == RegResult::Ok ? Serialize(hive) : std::string();
    if (result == RegResult::Ok && text != before) {  // a key that already exists costs no write
        if (!WriteFileAtomically(path, text.data(), text.size()))
            result = errno == EACCES ? RegResult::AccessDenied : RegResult::IoError;
    }
    close(lockFd);  // drops the lock
    return result;
}

std::string EnvPath(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

}  // namespace

const char* RegTypeName(RegType t)
{
    switch (t) {
    case RegType::String:
        return "sz";
    case RegType::ExpandString:
        return "expand_sz";
    case RegType::Binary:
        return "binary";
    case RegType::Dword:
        return "dword";
    }
    return "?";
}

bool ParseRegTypeName(const std::string& word, RegType& t)
{
    for (RegType c : {RegType::String, RegType::ExpandString, RegType::Binary, RegType::Dword})
        if (word == RegTypeName(c)) {
            t = c;
            return true;
        }
    return false;
}

RegValue RegValue::FromString(const std::string& s, RegType t)
{
    RegValue v;
    v.type = t;
    v.data.assign(s.begin(), s.end());
    return v;
}

RegValue RegValue::FromDword(uint32_t value)
{
    RegValue v;
    v.type = RegType::Dword;
    v.data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 24)};
    return v;
}

RegValue RegValue::FromBinary(std::vector<uint8_t> bytes)
{
    RegValue v;
    v.type = RegType::Binary;
    v.data = std::move(bytes);
    return v;
}

std::string RegValue::AsString() const
{
    std::string s(data.begin(), data.end());
    // A terminator written by a foreign tool is not part of the text.
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

uint32_t RegValue::AsDword() const
{
    if (data.size() < 4)
        return 0;
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

std::string RegistryStore::HivePath(RegHive hive)
{
    if (hive == RegHive::LocalMachine) {
        std::string forced = EnvPath("BREVANTOR_MACHINE_REG");
        return forced.empty() ? std::string(BREVANTOR_INSTALL_PREFIX) + "/etc/brevantor/machine.reg" : forced;
    }
    if (hive == RegHive::CurrentUser) {
        std::string forced = EnvPath("BREVANTOR_USER_REG");
        if (!forced.empty())
            return forced;
        std::string config = EnvPath("XDG_CONFIG_HOME");
        if (config.empty()) {
            std::string home = EnvPath("HOME");
            if (home.empty())
                return {};
            config = home + "/.config";
        }
        return config + "/brevantor/user.reg";
    }
    return {};
}

bool RegistryStore::KeyExists(RegHive which, const std::string& key)
{
    Hive hive;
    if (ReadHive(which, hive) != RegResult::Ok)
        return false;
    return TrimKey(key).empty() || FindKey(hive, key) != nullptr;
}

RegResult RegistryStore::CreateKey(RegHive which, const std::string& key)
{
    if (TrimKey(key).size() > MAX_KEY_PATH_SIZE) {
        FailBecause("create", "key", "a key path longer than the store holds");
        return RegResult::IoError;
    }
    return ChangeHive(which, [&](Hive& hive) {
        // Every parent of a key exists, as in the system registry.
        const std::string path = TrimKey(key);
        for (std::size_t cut = path.find('\\');; cut = path.find('\\', cut + 1)) {
            std::string part = path.substr(0, cut);
            if (!part.empty() && part.back() != '\\') {
                Key& k = hive[Fold(part)];
                if (k.path.empty())
                    k.path = part;
            }
            if (cut == std::string::npos)
                break;
        }
        return RegResult::Ok;
    });
}

RegResult RegistryStore::ReadValue(RegHive which, const std::string& key, const std::string& name, RegValue& out)
{
    Hive hive;
    if (RegResult r = ReadHive(which, hive); r != RegResult::Ok)
        return r;
    Key* k = FindKey(hive, key);
    if (!k) {
        if (!TrimKey(key).empty())
            return RegResult::NoKey;
        return RegResult::NoValue;
    }
    NamedValue* v = FindValue(*k, name);
    if (!v)
        return RegResult::NoValue;
    out = v->value;
    return RegResult::Ok;
}

RegResult RegistryStore::WriteValue(RegHive which, const std::string& key, const std::string& name, const RegValue& v)
{
    if (!IsWellFormed(v))
        return RegResult::IoError;
    // Larger names or data would make a line the store's reader refuses.
    if (name.size() > MAX_VALUE_NAME_SIZE || v.data.size() > MAX_VALUE_DATA_SIZE ||
        TrimKey(key).size() > MAX_KEY_PATH_SIZE) {
        FailBecause("write", name, "a value name or data larger than the store holds");
        return RegResult::IoError;
    }
    return ChangeHive(which, [&](Hive& hive) {
        Key* k = FindKey(hive, key);
        if (!k && !TrimKey(key).empty())
            return RegResult::NoKey;
        if (!k)
            k = &hive[""];
        if (NamedValue* existing = FindValue(*k, name))
            existing->value = v;
        else
            k->values.push_back({name, v});
        return RegResult::Ok;
    });
}

RegResult RegistryStore::DeleteValue(RegHive which, const std::string& key, const std::string& name)
{
    return ChangeHive(which, [&](Hive& hive) {
        Key* k = FindKey(hive, key);
        if (!k)
            return TrimKey(key).empty() ? RegResult::NoValue : RegResult::NoKey;
        const std::string folded = Fold(name);
        auto it = std::find_if(k->values.begin(), k->values.end(),
                               [&](const NamedValue& v) { return Fold(v.name) == folded; });
        if (it == k->values.end())
            return RegResult::NoValue;
        k->values.erase(it);
        return RegResult::Ok;
    });
}

RegResult RegistryStore::DeleteKey(RegHive which, const std::string& key)
{
    const std::string folded = Fold(TrimKey(key));
    if (folded.empty())
        return RegResult::AccessDenied;  // the hive's root stays
    return ChangeHive(which, [&](Hive& hive) {
        auto it = hive.find(folded);
        if (it == hive.end())
            return RegResult::NoKey;
        // The key goes with everything below it (an uninstaller removes whole trees).
        const std::string prefix = folded + "\\";
        hive.erase(it);
        for (auto sub = hive.lower_bound(prefix);
             sub != hive.end() && sub->first.compare(0, prefix.size(), prefix) == 0;)
            sub = hive.erase(sub);
        return RegResult::Ok;
    });
}

std::vector<std::string> RegistryStore::ListValues(RegHive which, const std::string& key)
{
    Hive hive;
    std::vector<std::string> names;
    if (ReadHive(which, hive) != RegResult::Ok)
        return names;
    if (Key* k = FindKey(hive, key))
        for (const NamedValue& v : k->values)
            names.push_back(v.name);
    return names;
}

void RegistryStore::AllowMachineWrites(bool allow)
{
    g_machineWritesAllowed.store(allow);
}

bool ParseRegistryText(const std::string& text, std::vector<RegStoreKey>& keys, std::string& why)
{
    keys.clear();
    Hive hive;
    if (!Parse(text, hive, why))
        return false;
    for (const auto& [folded, key] : hive) {
        RegStoreKey& out = keys.emplace_back();
        out.path = key.path;
        for (const NamedValue& v : key.values)
            out.values.emplace_back(v.name, v.value);
    }
    return true;
}

std::string RegistryTextOf(const std::vector<RegStoreKey>& keys)
{
    Hive hive;
    for (const RegStoreKey& key : keys) {
        const std::string path = TrimKey(key.path);
        Key& k = hive[Fold(path)];
        if (k.path.empty())
            k.path = path;
        for (const auto& [name, value] : key.values)
            k.values.push_back({name, value});
    }
    return Serialize(hive);
}

}  // namespace platform
