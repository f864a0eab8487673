#!/usr/bin/env python3
"""The stall watch: which of ctest's lines are failed tests, which failures overlapped a wait of
the kernel's threads, and that the run's output passes through unchanged."""
import os
import subprocess
import sys
import tempfile
import unittest

TESTS = os.path.join(os.environ.get('ZV_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..')), 'tests')
SCRIPT = os.path.join(TESTS, 'stall_watch.py')
sys.path.insert(0, TESTS)
import stall_watch as watch  # noqa: E402  (found through the path set just above)


class EndedLines(unittest.TestCase):
    def test_each_kind_of_line(self):
        cases = [
            ('  49/2555 Test  #167: Cli.TheEndOfARun ......***Failed   59.98 sec', ('167', 'Cli.TheEndOfARun', '***Failed', '59.98')),
            ('110/2555 Test #1033: Transports/Late/serial ...***Timeout 130.91 sec', ('1033', 'Transports/Late/serial', '***Timeout', '130.91')),
            ('1/9 Test #1255: ReaderWait.A ...............   Passed    5.82 sec', ('1255', 'ReaderWait.A', 'Passed', '5.82')),
            ('3/9 Test #12: Name_with.dots/and_slashes ***Exception: SegFault  0.10 sec', ('12', 'Name_with.dots/and_slashes', '***Exception: SegFault', '0.10')),
            ('7/9 Test #13: AVeryLongNameThatLeavesNoDots ***Not Run   0.00 sec', ('13', 'AVeryLongNameThatLeavesNoDots', '***Not Run', '0.00')),
        ]
        for line, groups in cases:
            with self.subTest(line=line):
                m = watch.ENDED.match(line)
                self.assertIsNotNone(m)
                self.assertEqual(m.groups(), groups)
        for line in ['    Start 1258: ReaderWait.A', '[  FAILED  ] Cli.X (1200 ms)', '100% tests passed, 0 tests failed out of 9',
                     'Total Test time (real) =   9.46 sec']:
            with self.subTest(line=line):
                self.assertIsNone(watch.ENDED.match(line))

    def test_a_failure_is_held_only_if_a_wait_fell_within_its_run(self):
        # stalls: (end, seconds, thread, core); a test ended at 100 s after running 10 s
        cases = [
            ([], False),
            ([(95.0, 2.0, 'kworker/5:1', 5)], True),           # within
            ([(89.0, 3.0, 'ksoftirqd/5', 5)], False),          # ended before the test began
            ([(91.0, 3.0, 'ksoftirqd/5', 5)], True),           # ended as it began
            ([(180.0, 85.0, 'kworker/u32:3', 4)], True),       # began within, ended after
            ([(110.0, 2.0, 'kworker/4:2', 4)], False),         # began after it ended
            ([(120.0, 40.0, 'kworker/4:2', 4)], True),        # began before it, ended after
        ]
        for stalls, held in cases:
            with self.subTest(stalls=stalls):
                self.assertEqual(watch.overlaps(100.0, 10.0, stalls), held)


class Run(unittest.TestCase):
    def test_output_passes_through_and_failures_are_listed(self):
        # A skipped or disabled test is no failure to ctest, and would keep a held run from its rerun.
        lines = ('Test project /b\n'
                 '    Start 1: A\n'
                 '1/5 Test #1: A ........   Passed    0.10 sec\n'
                 '2/5 Test #2: B ........***Failed    0.20 sec\n'
                 'what B said\n'
                 '3/5 Test #3: C ........***Timeout   0.30 sec\n'
                 '4/5 Test #4: D ........***Skipped   0.72 sec\n'
                 '5/5 Test #5: E ........***Not Run (Disabled)   0.00 sec\n')
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, 'watch')
            run = subprocess.run([sys.executable, SCRIPT, out], input=lines, capture_output=True, text=True,
                                 timeout=30, check=False)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertTrue(run.stdout.startswith(lines), run.stdout)
            with open(os.path.join(out, 'failed.txt'), encoding='utf-8') as f:
                self.assertEqual(f.read(), '2 B\n3 C\n')
            for name in ('held.txt', 'stalls.txt'):
                self.assertTrue(os.path.exists(os.path.join(out, name)), name)


if __name__ == '__main__':
    unittest.main()
