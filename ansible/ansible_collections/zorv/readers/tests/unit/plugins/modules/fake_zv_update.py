# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# Stands in for zv-update in the modules' unit tests: writes the arguments it was given (one a
# line) to $FAKE_ZV_ARGV, then prints the lines of $FAKE_ZV_SCENARIO (a JSON file:
# {"stdout": [line, ...], "stderr": text, "exit": status}) and ends with that status.
# With "rerun_list" (a text) it writes that text to the file of its --rerun-list. With
# "wait_for_term" it first tells how it runs ({"pid", "pgid", "ppid"}, to $FAKE_ZV_STATE) and waits
# (at most 30 s) for SIGTERM, which it adds there ({"signal": "SIGTERM"}) before it prints.
import json
import os
import signal
import sys
import time

with open(os.environ['FAKE_ZV_ARGV'], 'w') as argv_file:
    argv_file.write('\n'.join(sys.argv[1:]) + '\n')
with open(os.environ['FAKE_ZV_SCENARIO']) as scenario_file:
    scenario = json.load(scenario_file)
state = {}


def tell(**more):
    state.update(more)
    with open(os.environ['FAKE_ZV_STATE'] + '.tmp', 'w') as state_file:
        json.dump(state, state_file)
    os.rename(os.environ['FAKE_ZV_STATE'] + '.tmp', os.environ['FAKE_ZV_STATE'])


if scenario.get('wait_for_term'):
    stopped = []
    signal.signal(signal.SIGTERM, lambda number, frame: stopped.append('SIGTERM'))
    tell(pid=os.getpid(), pgid=os.getpgrp(), ppid=os.getppid())
    end = time.time() + 30
    while not stopped and time.time() < end:
        time.sleep(0.01)
    tell(signal=stopped[0] if stopped else None)
if 'rerun_list' in scenario and '--rerun-list' in sys.argv:
    with open(sys.argv[sys.argv.index('--rerun-list') + 1], 'w') as rerun_file:
        rerun_file.write(scenario['rerun_list'])
for line in scenario.get('stdout', []):
    sys.stdout.write((line if isinstance(line, str) else json.dumps(line)) + '\n')
sys.stderr.write(scenario.get('stderr', ''))
sys.exit(scenario.get('exit', 0))
