#!/usr/bin/env python3
"""Runs scripts/xvfb-run.sh: the server it starts, its display and its exit codes."""
import os
import subprocess
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb-run.sh")


def run(*arguments, timeout=120):
    return subprocess.run(["bash", SCRIPT, *arguments], capture_output=True, text=True, timeout=timeout)


class XvfbRunTest(unittest.TestCase):
    def test_the_server_keeps_its_state_between_one_client_and_the_next(self):
        # A server that resets when its last client leaves clears the root window's properties, and
        # turns away a client that connects while it resets. The mark set by the first client must
        # still be there for the second.
        result = run("sh", "-c", "xprop -root -f VELTO_MARK 8s -set VELTO_MARK kept && xprop -root VELTO_MARK")
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual('VELTO_MARK(STRING) = "kept"', result.stdout.strip())

    def test_runs_started_together_each_get_a_server_of_their_own(self):
        # Each run reads its display and sets a mark of its own; a run that found another's server
        # would see that run's mark (or be turned away without its cookie).
        script = ('xprop -root VELTO_OWNER 2>/dev/null | grep -q STRING && exit 3; '
                  'xprop -root -f VELTO_OWNER 8s -set VELTO_OWNER "$1" && sleep 1 && '
                  'xprop -root VELTO_OWNER && echo "$DISPLAY"')
        runs = [subprocess.Popen(["bash", SCRIPT, "sh", "-c", script, "sh", f"run{index}"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for index in range(4)]
        displays = set()
        for index, process in enumerate(runs):
            out, err = process.communicate(timeout=120)
            self.assertEqual(0, process.returncode, err)
            lines = out.strip().splitlines()
            self.assertEqual(f'VELTO_OWNER(STRING) = "run{index}"', lines[0])
            displays.add(lines[1])
        self.assertEqual(4, len(displays))

    def test_exit_codes(self):
        cases = [
            (["sh", "-c", "exit 7"], 7, ""),
            (["-a", "-s", "-screen 0 640x480x24", "sh", "-c", "exit 0"], 0, ""),
            ([], 2, "usage: xvfb-run.sh"),
            (["-s"], 2, "-s needs the server's arguments"),
            (["-x", "true"], 2, "unknown option -x"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(code, result.returncode, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
