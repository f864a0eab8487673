# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# Stands in for zv-update in the modules' unit tests: writes the arguments it was given (one a
# line) to $FAKE_ZV_ARGV, then prints the lines of $FAKE_ZV_SCENARIO (a JSON file:
# {"stdout": [line, ...], "stderr": text, "exit": status}) and ends with that status.
import json
import os
import sys

with open(os.environ['FAKE_ZV_ARGV'], 'w') as argv_file:
    argv_file.write('\n'.join(sys.argv[1:]) + '\n')
with open(os.environ['FAKE_ZV_SCENARIO']) as scenario_file:
    scenario = json.load(scenario_file)
for line in scenario.get('stdout', []):
    sys.stdout.write((line if isinstance(line, str) else json.dumps(line)) + '\n')
sys.stderr.write(scenario.get('stderr', ''))
sys.exit(scenario.get('exit', 0))
