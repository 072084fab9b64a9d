#pragma once
// What the show transfer takes from the raw port and the network service: addressing checks on a
// console datagram and the offer's checks (the subnet rule is the remote control's IsSameSubnet).
#include <cstddef>
#include <cstdint>
#include <string>

#include "netsvc/RawPacket.h"

// The text of a fixed field up to its NUL; false (and out empty) when the field holds no NUL.
bool TerminatedField(const char* field, std::size_t size, std::string& out);
// Dotted text of an IPv4 address in host order.
std::string HostOrderAddressText(uint32_t address);

// The packet names this console: its destination text is terminated and equals local (not empty).
bool AddressedTo(const RawPacket& packet, const char* local);

// The checks an offer passes before anything starts for it: addressed to local, its sender text
// terminated and equal to the datagram's source (host order), that source on the local subnet,
// and its show name terminated within its 80 bytes and usable as a show file's name. On success
// sender and name hold the two texts.
bool AcceptShowOffer(const RawPacket& packet, uint32_t source, const char* local, const char* mask, std::string& sender,
                     std::string& name);

// The transfer boxes' show name: cut to one line of the box, an ellipsis at its end.
std::string ShortenedTransferName(const std::string& name);
