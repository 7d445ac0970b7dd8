"""Common start of the web tests: the built programs from the command line, a host per test."""
import argparse
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "host"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
import host_process  # noqa: E402
from isolated_run import preload_env  # noqa: E402,F401

ARGS = None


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
