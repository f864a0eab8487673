#!/usr/bin/env python3
"""Passes a ctest run's output through, and watches the kernel's own threads meanwhile.

    ctest ... | tests/stall_watch.py DIR

The tests wait on the kernel's threads: a pseudo-terminal's bytes are handed on by a kernel
worker, the loopback's packets by a core's softirq thread once it is woken. A busy machine whose
scheduler leaves those threads runnable but unrun holds every test that waits on them, however
long its window (seconds, and up to minutes on some kernels beside a session's lowest-priority
loops). This watch reads the time each of those threads spent runnable but waiting (the second
field of schedstat), every half second, on the cores this process may run on, and notes each
wait longer than a second with the moment it ended.

At the end it writes, in DIR:
  stalls.txt  each wait noted: end (s since the run began), seconds, thread, core;
  held.txt    the failed tests (ctest's number and name) whose run overlapped a wait noted,
              one per line;
  failed.txt  every failed test, likewise.
and, when it noted any, says so after the run's output. Its exit status is 0; the caller reads
ctest's own (set -o pipefail).
"""
import os
import re
import sys
import threading
import time

THRESHOLD = 1.0  # seconds: longer than any window the tests give an answer
PERIOD = 0.5

# "123/456 Test #789: Name ....***Failed   12.34 sec" (ctest's line for each test that ended)
ENDED = re.compile(r'^\s*\d+/\d+ Test\s+#(\d+): (\S+)\s+\.*\s*(\S.*?)\s+([0-9.]+) sec\s*$')


# The kernel threads a test's line can wait on: the workers (a pseudo-terminal's bytes, a tty's
# release, per-core work a drain waits for), each core's softirq thread (the loopback's packets
# once it has been woken), and the RCU threads (the grace periods that a close or an exit can wait
# for). Others, such as the memory scanners at nice 19, wait long on any busy machine and hold
# no test.
WATCHED = ('kworker/', 'ksoftirqd/', 'rcu_')


def kernel_threads():
    """Yields (pid, name) of every kernel thread the tests can wait on."""
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find('(') + 1:stat.rfind(')')]
        fields = stat[stat.rfind(')') + 2:].split()
        if fields[1] == '2' and name.startswith(WATCHED):  # kthreadd's child
            yield int(entry), name


class Watch:
    def __init__(self):
        self.start = time.monotonic()
        self.cores = os.sched_getaffinity(0)
        self.stalls = []  # (end, seconds, name, core)
        self.waited = {}  # pid -> run-queue wait (ns) at the last look
        self.stop = threading.Event()
        self.pids = []
        self.listed = 0.0

    def look(self):
        now = time.monotonic()
        if now - self.listed > 5:  # workers come and go; list them anew now and then
            self.pids = list(kernel_threads())
            self.listed = now
        for pid, name in self.pids:
            try:
                with open(f'/proc/{pid}/schedstat') as f:
                    waited = int(f.read().split()[1])
                with open(f'/proc/{pid}/stat') as f:
                    stat = f.read()
                core = int(stat[stat.rfind(')') + 2:].split()[36])
            except (OSError, ValueError, IndexError):
                continue
            before = self.waited.get(pid)
            self.waited[pid] = waited
            if before is None or core not in self.cores:
                continue
            seconds = (waited - before) / 1e9
            if seconds > THRESHOLD:
                self.stalls.append((now - self.start, seconds, name, core))

    def run(self):
        while not self.stop.wait(PERIOD):
            try:
                self.look()
            except Exception:  # a watch that fails must not fail the run it watches
                pass


def failed_status(status):
    """Whether ctest counts a test of this status as failed (a skipped or disabled one it does not)."""
    return status.startswith('***') and not ('Skipped' in status or 'Disabled' in status)


def overlaps(ended_at, duration, stalls):
    """Whether a test that ran for duration seconds up to ended_at was alive during a wait."""
    begun = ended_at - duration - PERIOD
    return any(end - seconds <= ended_at + PERIOD and end >= begun for end, seconds, _, _ in stalls)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: ctest ... | stall_watch.py DIR\n')
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    watch = Watch()
    watch.look()
    thread = threading.Thread(target=watch.run, daemon=True)
    thread.start()
    failed = []  # (number, name, ended_at, duration)
    for line in sys.stdin:
        sys.stdout.write(line)
        sys.stdout.flush()
        m = ENDED.match(line)
        if m and failed_status(m.group(3)):
            failed.append((m.group(1), m.group(2), time.monotonic() - watch.start, float(m.group(4))))
    watch.stop.set()
    thread.join()
    watch.look()
    stalls = watch.stalls
    with open(os.path.join(out_dir, 'stalls.txt'), 'w') as f:
        for end, seconds, name, core in stalls:
            f.write(f'{end:.1f} {seconds:.1f} {name} {core}\n')
    with open(os.path.join(out_dir, 'failed.txt'), 'w') as f:
        for number, name, _, _ in failed:
            f.write(f'{number} {name}\n')
    with open(os.path.join(out_dir, 'held.txt'), 'w') as f:
        for number, name, ended_at, duration in failed:
            if overlaps(ended_at, duration, stalls):
                f.write(f'{number} {name}\n')
    if stalls:
        worst = max(stalls, key=lambda s: s[1])
        print(f'-- the kernel held its own threads back {len(stalls)} times for more than '
              f'{THRESHOLD:.0f} s on this run\'s cores (the longest: {worst[2]} on core {worst[3]}, '
              f'{worst[1]:.1f} s, ending {worst[0]:.0f} s into the run): {out_dir}/stalls.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
