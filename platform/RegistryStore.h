#pragma once
// The file-backed stand-in for the system registry, in two parts:
//   machine part: <install prefix>/etc/brevantor/machine.reg (BREVANTOR_MACHINE_REG overrides),
//                 read-only for the console;
//   user part:    $XDG_CONFIG_HOME/brevantor/user.reg (BREVANTOR_USER_REG overrides).
// Keys and value names compare without case; values are typed. Every write takes an exclusive
// flock, writes a temporary file, fsyncs and renames, so a killed writer never damages the store.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class RegHive { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

enum class RegType : uint32_t { String = 1, ExpandString = 2, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::String;
    std::vector<uint8_t> data;  // String/ExpandString: 8-bit text without terminator; Dword: 4 bytes LE

    static RegValue FromString(const std::string& s, RegType t = RegType::String);
    static RegValue FromDword(uint32_t v);
    static RegValue FromBinary(std::vector<uint8_t> bytes);
    std::string AsString() const;
    uint32_t AsDword() const;
};

// The word for a type in the store file and on bvreg's command line: sz, expand_sz, binary, dword.
const char* RegTypeName(RegType t);
// The type a word names; false for any other word.
bool ParseRegTypeName(const std::string& word, RegType& t);

// IoError also covers a damaged store file (reported on stderr, never overwritten) and a dword
// value whose data is not 4 bytes.
enum class RegResult { Ok, NoKey, NoValue, AccessDenied, IoError };

class RegistryStore {
public:
    // The file behind a hive (HKCU and HKLM have files; the others have none and always fail).
    static std::string HivePath(RegHive hive);

    static bool KeyExists(RegHive hive, const std::string& key);
    // Creates the key and its missing parents; Ok when it already exists.
    static RegResult CreateKey(RegHive hive, const std::string& key);
    static RegResult ReadValue(RegHive hive, const std::string& key, const std::string& name, RegValue& out);
    // Fails with NoKey when the key does not exist (never creates it).
    static RegResult WriteValue(RegHive hive, const std::string& key, const std::string& name, const RegValue& v);
    static RegResult DeleteValue(RegHive hive, const std::string& key, const std::string& name);
    // Deletes the key with every key below it; the hive's root cannot be deleted.
    static RegResult DeleteKey(RegHive hive, const std::string& key);
    static std::vector<std::string> ListValues(RegHive hive, const std::string& key);

    // Writes to the machine part are refused unless this is set (the installer and tests).
    static void AllowMachineWrites(bool allow);
};

// One key of a store file's text: its path as first written and its values in file order.
struct RegStoreKey {
    std::string path;
    std::vector<std::pair<std::string, RegValue>> values;
};

// Reads a store file's whole text exactly as the store reads its files: true with the keys in
// store order, or false with the reason (line and fault) in why. For the store's fuzz target.
bool ParseRegistryText(const std::string& text, std::vector<RegStoreKey>& keys, std::string& why);
// The text the store writes for these keys (keys whose paths fold alike are one key).
std::string RegistryTextOf(const std::vector<RegStoreKey>& keys);

}  // namespace platform
