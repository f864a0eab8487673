#!/usr/bin/env python3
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
