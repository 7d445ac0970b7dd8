"""Common start of the web tests: the built programs from the command line, a host per test."""
import argparse
import os
import pathlib
import sys
import unittest
from typing import NamedTuple

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "host"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
import host_process  # noqa: E402
from isolated_run import preload_env  # noqa: E402,F401

ARGS = None
TCP_LISTEN = "0A"  # the state column of /proc/net/tcp


class TcpSocket(NamedTuple):
    address: str  # local, as /proc/net/tcp or tcp6 shows it
    port: int  # local
    peer_port: int
    state: str
    receive_queue: int  # bytes not yet read by the process


def socket_inodes(pid):
    """Inodes of the sockets open in process `pid`."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:  # closed meanwhile
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def tcp_sockets(pid):
    """The TCP sockets open in process `pid`, as /proc/net/tcp and tcp6 show them."""
    inodes = socket_inodes(pid)
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[9] in inodes:
                    address, port = fields[1].rsplit(":", 1)
                    found.append(TcpSocket(address, int(port, 16), int(fields[2].rsplit(":", 1)[1], 16), fields[3],
                                           int(fields[4].split(":")[1], 16)))
    return found


def host(*args, options=()):
    """A web-host with the echo plug-in on a free port, on loopback unless `args` give an address."""
    return host_process.Host(ARGS.host, ARGS.plugin, args=args, options=options)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--no-handler", required=True)
    parser.add_argument("--undefined-symbol", required=True)
    parser.add_argument("--libc-fault", required=True, help='the libc-fault preload, or "-" where it is not built')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
