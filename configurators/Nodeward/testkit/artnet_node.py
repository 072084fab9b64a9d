#!/usr/bin/python3
"""A small Art-Net node for Nodeward's network tests (test-only).

    artnet_node.py ADDRESS LONG_NAME LOG [REPORTED_ADDRESS]

Binds ADDRESS:6454 and the port's wildcard, answers each ArtPoll with one ArtPollReply sent back
to the poller, and writes one line per datagram to LOG: "poll <sender> <length>" or
"dmx <sender> <length> <port address> <slot 1> <slot 48> <slot 49>". "ready" once listening. The reply
names REPORTED_ADDRESS as the node's address when given (a node that reports an address no
class takes).
"""
import select
import socket
import struct
import sys


def poll_reply(address, long_name):
    reply = bytearray(239)
    reply[0:8] = b"Art-Net\x00"
    struct.pack_into("<H", reply, 8, 0x2100)
    reply[10:14] = socket.inet_aton(address)
    struct.pack_into("<H", reply, 14, 6454)
    reply[18] = 0  # NetSwitch
    reply[19] = 0  # SubSwitch
    reply[26:26 + 17] = b"Brevantor node\x00\x00\x00"
    name = long_name.encode("cp1252")[:63]
    reply[44:44 + len(name)] = name
    struct.pack_into(">H", reply, 172, 1)  # NumPorts
    reply[174] = 0x80  # port 0 outputs DMX512
    reply[190] = 1  # SwOut of port 0
    return bytes(reply)


def main():
    address, long_name, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
    reported = sys.argv[4] if len(sys.argv) > 4 else address
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind(("0.0.0.0", 6454))
    log = open(log_path, "a", buffering=1)
    log.write("ready\n")
    while True:
        select.select([sock], [], [])
        data, sender = sock.recvfrom(2048)
        if len(data) < 10 or data[0:8] != b"Art-Net\x00" or sender[0] == address:
            continue
        opcode = struct.unpack_from("<H", data, 8)[0]
        if opcode == 0x2000:
            log.write("poll %s %d\n" % (sender[0], len(data)))
            sock.sendto(poll_reply(reported, long_name), sender)
        elif opcode == 0x5000 and len(data) >= 18 + 49:
            port = data[14] | data[15] << 8
            log.write("dmx %s %d %d %d %d %d\n" % (sender[0], len(data), port, data[18], data[18 + 47], data[18 + 48]))


if __name__ == "__main__":
    main()
