#pragma once
// The name under which the console and its engine find one object of the link.
//
// Both sides ask here, so that tests can run many consoles and engines side by side: when
// BREVANTOR_OBJECT_NAMESPACE is set, it is appended to every design name (for tests that share
// one runtime folder among many links). Unset, the design names stand as they are.
#include <cstdlib>
#include <string>

inline std::string EngineObjectName(const char* designName)
{
    const char* ns = std::getenv("BREVANTOR_OBJECT_NAMESPACE");
    if (!ns || !*ns)
        return designName;
    return std::string(designName) + "_" + ns;
}
