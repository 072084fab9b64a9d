#!/usr/bin/env python3
"""A scripted stand-in for the vendor's Ethernet-DMX nodes, for the node manager's tests.

    scripted_node.py SCRIPT LOG

SCRIPT is a JSON file: {"nodes": [node, ...]}. Each node answers as one device of any family:

    mac              "00:50:C2:00:00:0A"
    type             node type code (poll replies carry it big-endian at bytes 10-11)
    length           the poll reply's length (default: the family's own)
    firmware         byte 12 (a Datagate's format byte: 16 for the newer layouts)
    aux              byte 13 (ODE: the active plug-in)
    name             the name text, written where the family keeps it
    port_direction, protocol, universe, refresh      ODE fields (bytes 47, 48, 49, 26)
    merge            24 bytes, hex (ODE bytes 59-82)
    detour           8 bytes, hex (ODE bytes 59-66)
    extended         3 bytes, hex (ODE bytes 83-85)
    firmware_major   a format-16 Datagate's byte 14 (aux is byte 13, the minor number)
    own_address      "a.b.c.d": a 320-byte Datagate reply carries it at 316-319
    wing             a Wing's settings block, hex (its first 101 bytes; bytes 28-128 of its reply)
    ignore           what the node does not take from a configuration packet: "wing" (a Wing's
                     mode and settings block), "name", "universe", "protocol", "port_direction" (an
                     ODE's fields); "profile_polls": a node that leaves every
                     poll for its MAC unanswered (a Datagate's profile polls, any node's own poll);
                     "activate": a Datagate that keeps its active profile when told to activate another
    broadcast_answers  answers only this many broadcast polls in all, then no more (a node that
                     a discovery lists from its first reply alone)
    profiles         a Datagate's ten profiles, 289 bytes each, hex (default all zero)
    active_profile   a Datagate's active profile, the one a broadcast poll's reply carries
                     (default port_direction)
    reply_profile    a Datagate answers every profile poll with this profile number instead
    reply_hex        the whole poll reply, as given (overrides everything above)
    reply_delay_ms   waits before every answer
    silent           true: never answers a poll
    silent_after_config  true: answers no poll once it took a node settings packet
    recovery_state   answers a firmware request (ESFF) for its MAC with a recovery reply
    in_recovery      answers firmware blocks of the recovery form (zero MAC) too
    reject_blocks    block numbers it rejects (ESFN) once each, then acknowledges (a block comes
                     to both ports: the node answers the copy to 3333); or {"7": 2}: a count of
                     rejections per block
    silent_blocks    block numbers it never answers
    silent_from      a block number: from it on the node answers no block of that upload (the next
                     upload, from block 0, is answered again)
    power_on_after_ms  recovery-form blocks stay unanswered until this long after the first one came
                     (the node is switched on then)

The flash: a node that took block 0 but not the last block of an upload (kind 2) answers polls as
needing its firmware (an ODE with protocol 4, types 13 and 17-25 with active plug-in 0) and takes
recovery-form blocks, until an upload ends whole. Each whole upload is a line "image MAC HEX" in
LOG: the data of its blocks in order, 256 bytes each.

Configuration packets (ESCP) for a node's MAC change what its later replies say: name, port
direction, protocol and universe, extended settings, refresh code, plug-in and its settings,
a Datagate's profile, a Wing's mode and settings. Every datagram taken and sent is one JSON line
in LOG, its fields split by tabs: "in PORT a.b.c.d:port HEX" or "out PORT a.b.c.d:port HEX";
"ready" once both ports are bound. A reset (ESZZ) for a node's MAC after a node settings packet
that named another address moves the namespace's address to it (the old one deleted, the new one
added; a line "moved OLD NEW" in LOG), as the node comes up again at its new address. Replies go back to the sender's address and port from the port they came to.
"""
import json
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

SHORT_NAME = {10, 12, 14, 15, 21, 22}
LONG_NAME = {13, 17, 18, 19, 20, 23, 24, 25}


def mac_bytes(text):
    return bytes(int(p, 16) for p in text.replace("-", ":").split(":"))


class Node:
    def __init__(self, spec):
        self.mac = mac_bytes(spec["mac"])
        self.type = spec["type"]
        self.firmware = spec.get("firmware", 1)
        self.aux = spec.get("aux", 0)
        self.name = spec.get("name", "Node").encode("latin-1")
        self.port_direction = spec.get("port_direction", 0)
        self.protocol = spec.get("protocol", 0)
        self.universe = spec.get("universe", 0)
        self.refresh = spec.get("refresh", 0)
        self.merge = bytes.fromhex(spec.get("merge", "00" * 24))
        self.detour = bytes.fromhex(spec.get("detour", "00" * 8))
        self.extended = bytes.fromhex(spec.get("extended", "000000"))
        self.own_address = spec.get("own_address")
        self.firmware_major = spec.get("firmware_major", 0)
        self.profiles = [bytes.fromhex(h) for h in spec.get("profiles", [])]
        self.profiles += [bytes(289)] * (10 - len(self.profiles))
        self.active_profile = spec.get("active_profile", self.port_direction)
        self.reply_profile = spec.get("reply_profile")
        self.wing = (bytes.fromhex(spec.get("wing", "")) + bytes(101))[:101]
        self.ignore = set(spec.get("ignore", []))
        self.length = spec.get("length")
        self.reply_hex = spec.get("reply_hex")
        self.delay = spec.get("reply_delay_ms", 0) / 1000.0
        self.silent = spec.get("silent", False)
        self.silent_after_config = spec.get("silent_after_config", False)
        self.configured_address = None
        self.broadcast_answers = spec.get("broadcast_answers")
        self.recovery_state = spec.get("recovery_state")
        self.in_recovery = spec.get("in_recovery", False)
        rejects = spec.get("reject_blocks", [])
        if isinstance(rejects, dict):
            self.reject = {int(k): v for k, v in rejects.items()}
        else:
            self.reject = {b: 1 for b in rejects}
        self.silent_blocks = set(spec.get("silent_blocks", []))
        self.silent_from = spec.get("silent_from")
        self.silenced = False
        self.power_on_after = spec.get("power_on_after_ms")
        self.first_recovery_block = None
        self.mid_transfer = False
        self.received = {}

    def flash(self, block, kind, data):
        """Keeps a block of the upload; an upload whole from block 0 to its last block ends it."""
        if block == 0:
            self.received = {}
            self.mid_transfer = True
        self.received[block] = bytes(data)
        if kind == 2 and self.mid_transfer and all(b in self.received for b in range(block + 1)):
            self.mid_transfer = False
            if self.protocol == 4:
                self.protocol = 0
            return b"".join(self.received[b] for b in range(block + 1))
        return None

    def needs_update(self):
        return self.mid_transfer

    def default_length(self):
        t = self.type
        if t in (4, 11):
            return 86
        if 6 <= t <= 9:
            return 129
        if t == 5:
            return 320 if self.firmware == 16 else 317
        if t in SHORT_NAME:
            return 29
        return 37

    def poll_reply(self, profile_index=None):
        if self.reply_hex:
            return bytes.fromhex(self.reply_hex)
        r = bytearray(max(self.length or self.default_length(), 320))
        r[0:4] = b"ESPR"
        r[4:10] = self.mac
        r[10:12] = struct.pack(">H", self.type)
        r[12] = self.firmware
        r[13] = self.aux
        t = self.type
        if self.needs_update() and (t == 13 or 17 <= t <= 25):
            r[13] = 0
        if t in (4, 11):
            r[26] = self.refresh
            r[27:27 + min(len(self.name), 19)] = self.name[:19]
            r[47], r[48], r[49] = self.port_direction, 4 if self.needs_update() else self.protocol, self.universe
            if self.aux == 2:
                r[59:83] = self.merge
            elif self.aux == 3:
                r[59:67] = self.detour
            r[83:86] = self.extended
        elif t == 5:
            if profile_index is None:
                direction = self.active_profile
            else:
                direction = profile_index if self.reply_profile is None else self.reply_profile
            profile = self.profiles[direction] if direction < len(self.profiles) else bytes(289)
            if self.firmware == 16:
                r[14] = self.firmware_major
                r[15:15 + min(len(self.name), 10)] = self.name[:10]
                r[26] = direction
                r[27:316] = profile
                if self.own_address:
                    r[316:320] = bytes(int(p) for p in self.own_address.split("."))
            else:
                r[14:14 + min(len(self.name), 12)] = self.name[:12]
                r[27] = direction
                r[28:317] = profile
        elif 6 <= t <= 9:
            r[14:14 + min(len(self.name), 10)] = self.name[:10]
            r[25] = self.universe
            r[27] = self.port_direction
            r[28:129] = self.wing
        else:
            room = 15 if t in SHORT_NAME else 23
            r[14:14 + min(len(self.name), room - 1)] = self.name[:room - 1]
        return bytes(r[: self.length or self.default_length()])

    def configure(self, p):
        """Applies a configuration packet meant for this node."""
        section = p[18] if len(p) > 18 else None
        body = p[19:]
        if len(p) == 131:  # Wing settings
            if "wing" not in self.ignore:
                self.port_direction = p[19]
                self.wing = bytes(p[30:131])
            if "name" not in self.ignore:
                self.name = p[20:30].split(b"\0")[0]
        elif len(p) == 319:  # Datagate profile: activate (0), store (1), backup server (2)
            number = p[29]
            if section == 1:
                if "name" not in self.ignore:
                    self.name = p[19:29].split(b"\0")[0]
                if number < len(self.profiles):
                    self.profiles[number] = bytes(p[30:319])
            elif section == 0:
                if "activate" not in self.ignore:
                    self.active_profile = number
            elif section == 2:
                self.own_address = ".".join(str(b) for b in p[19:23])
        elif len(p) in (42, 45) and section in (1, 5):
            if "name" not in self.ignore:
                self.name = body[:20].split(b"\0")[0]
            for field, at in (("port_direction", 39), ("protocol", 40), ("universe", 41)):
                if field not in self.ignore:
                    setattr(self, field, p[at])
            self.configured_address = ".".join(str(b) for b in p[6:10])
            if self.silent_after_config:
                self.silent = True
            if len(p) == 45:
                self.extended = bytes(p[42:45])
        elif len(p) == 20 and section == 4:
            self.refresh = p[19]
        elif len(p) == 43 and section == 2:
            self.aux = 2
            self.merge = bytes(p[19:43])
        elif len(p) == 27 and section == 3:
            self.aux = 3
            self.detour = bytes(p[19:27])
        elif len(p) == 19:
            self.aux = section


class ScriptedNodes:
    def __init__(self, script, log):
        self.nodes = [Node(n) for n in script["nodes"]]
        self.log = log
        self.sockets = {}
        for port in (3330, 3333):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.bind(("0.0.0.0", port))
            self.sockets[port] = s
        self.write("ready")

    def write(self, *fields):
        self.log.write("\t".join(str(f) for f in fields) + "\n")
        self.log.flush()

    def send(self, port, to, node, data):
        if node.delay:
            time.sleep(node.delay)
        self.sockets[port].sendto(data, to)
        self.write("out", port, "%s:%d" % to, data.hex())

    def run(self):
        while True:
            ready, _, _ = select.select(list(self.sockets.values()), [], [])
            for s in ready:
                data, sender = s.recvfrom(4096)
                port = s.getsockname()[1]
                self.write("in", port, "%s:%d" % sender, data.hex())
                self.take(port, sender, data)

    def take(self, port, sender, p):
        magic = p[:4]
        if magic == b"ESPP" and len(p) >= 5:
            kind = p[4]
            for node in self.nodes:
                if node.silent:
                    continue
                if kind == 2:
                    if len(p) == 13 and p[7:13] == node.mac and "profile_polls" not in node.ignore:
                        self.send(port, sender, node, node.poll_reply(p[6]))
                elif node.broadcast_answers is None or node.broadcast_answers > 0:
                    if node.broadcast_answers is not None:
                        node.broadcast_answers -= 1
                    self.send(port, sender, node, node.poll_reply())
        elif magic == b"ESCP" and len(p) >= 19:
            for node in self.nodes:
                if p[10:16] == node.mac:
                    node.configure(p)
        elif magic == b"ESZZ" and len(p) >= 10:
            for node in self.nodes:
                if p[4:10] == node.mac and node.configured_address:
                    self.move_to(node.configured_address)
                    node.configured_address = None
        elif magic == b"ESFF" and len(p) == 12:
            for node in self.nodes:
                if p[4:10] == node.mac and node.recovery_state is not None:
                    reply = b"ESFR" + node.mac + struct.pack(">H", node.type) + bytes([0, node.recovery_state])
                    self.send(port, sender, node, reply)
        elif magic == b"ESFP" and len(p) == 271 and port == 3333:
            # Each block comes to both ports; the node answers the first copy only.
            block = p[13] | p[14] << 8
            kind = p[12]
            recovery = p[6:12] == bytes(6)
            for node in self.nodes:
                if not (p[6:12] == node.mac or (recovery and (node.in_recovery or node.needs_update()))):
                    continue
                self.take_block(port, sender, node, block, kind, recovery, p[15:271])

    def move_to(self, address):
        """Puts address in place of the namespace's own on the interface that holds it (the old one
        goes first: deleting a primary address takes its secondaries with it)."""
        ip = shutil.which("ip") or "/usr/sbin/ip"
        shown = subprocess.run([ip, "-o", "-4", "address", "show"], capture_output=True, text=True).stdout
        for line in shown.splitlines():
            fields = line.split()
            if len(fields) < 4 or fields[1] == "lo":
                continue
            old, prefix = fields[3].split("/")
            if old == address:
                return
            for verb, which in (("del", old), ("add", address)):
                done = subprocess.run([ip, "address", verb, "%s/%s" % (which, prefix), "dev", fields[1]],
                                      capture_output=True, text=True)
                if done.returncode != 0:
                    self.write("move-failed", verb, which, done.stderr.strip())
            self.write("moved", old, address)
            return

    def take_block(self, port, sender, node, block, kind, recovery, data):
        if block in node.silent_blocks:
            return
        if recovery and node.power_on_after is not None:
            now = time.monotonic()
            if node.first_recovery_block is None:
                node.first_recovery_block = now
            if now - node.first_recovery_block < node.power_on_after / 1000.0:
                return
        if node.silent_from is not None:
            if block == 0 and node.silenced:
                node.silent_from = None  # the next upload is answered again
            elif block >= node.silent_from:
                node.silenced = True
                return
        answer = b"ESFA"
        if node.reject.get(block, 0) > 0:
            node.reject[block] -= 1
            answer = b"ESFN"
        else:
            image = node.flash(block, kind, data)
            if image is not None:
                self.write("image", ":".join("%02X" % b for b in node.mac), image.hex())
        self.send(port, sender, node, answer + node.mac + struct.pack("<H", block))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: scripted_node.py SCRIPT LOG\n")
        return 64
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(sys.argv[1]) as f:
        script = json.load(f)
    with open(sys.argv[2], "a") as log:
        ScriptedNodes(script, log).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
