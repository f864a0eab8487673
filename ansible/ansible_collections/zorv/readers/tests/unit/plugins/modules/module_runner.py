# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# Runs a module of the collection in this process, as Ansible would run it on a host, over the
# fake zv-update of fake_zv_update.py.
import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# .../ansible/ansible_collections/zorv/readers/tests/unit/plugins/modules: the folder above
# ansible_collections makes the collection importable by its full name.
sys.path.insert(0, os.path.abspath(os.path.join(HERE, *(['..'] * 7))))

from ansible.module_utils import basic  # noqa: E402
from ansible.module_utils.common.text.converters import to_bytes  # noqa: E402


def result_line(reader, status, controllers=(), result=0, text='', rerun=False, **more):
    line = dict(event='result', reader=reader, status=status, result=result, text=text, rerun=rerun,
                controllers=[dict(c) for c in controllers], log=None,
                started='2026-12-16T05:56:12.345Z', ended='2026-12-16T05:56:14.345Z', seconds=2.0)
    line.update(more)
    return line


def controller(kind, before, to, now=None, outcome='untouched'):
    return dict(kind=kind, to=to, now=now, outcome=outcome, **{'from': before})


def summary_line(results, exit_status):
    statuses = {}
    for r in results:
        statuses[r['status']] = statuses.get(r['status'], 0) + 1
    return dict(event='summary', schema=4, readers=len(results), statuses=statuses, exit=exit_status)


def exit_of(results):
    statuses = set(r['status'] for r in results)
    # Only an interrupt cancels a reader, and it ends the run as the interrupt does.
    if 'cancelled' in statuses:
        return 130
    if statuses & {'failed', 'unreachable'}:
        return 1
    return 3 if 'refused' in statuses else 0


class ModuleTest(unittest.TestCase):
    """Each test gives the fake its scenario, runs a module and reads what it returned."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.argv_path = os.path.join(self.tmp, 'argv')
        self.scenario_path = os.path.join(self.tmp, 'scenario.json')
        self.fake = os.path.join(self.tmp, 'zv-update')
        # Run by this test's own Python, not whichever the PATH finds first.
        with open(os.path.join(HERE, 'fake_zv_update.py')) as source, open(self.fake, 'w') as fake:
            fake.write('#!' + sys.executable + '\n' + source.read())
        os.chmod(self.fake, 0o755)
        self.saved_env = dict(os.environ)
        os.environ['FAKE_ZV_ARGV'] = self.argv_path
        os.environ['FAKE_ZV_SCENARIO'] = self.scenario_path
        self.state_path = os.path.join(self.tmp, 'state.json')
        os.environ['FAKE_ZV_STATE'] = self.state_path

    def tearDown(self):
        os.environ.clear()
        os.environ.update(self.saved_env)
        shutil.rmtree(self.tmp)

    def scenario(self, results=None, exit_status=None, stdout=None, stderr='', summary=True, **more):
        """zv-update prints these result lines (and their summary), or exactly `stdout`; MORE
        goes to the fake as it is (rerun_list, wait_for_term)."""
        if stdout is None:
            results = list(results or [])
            if exit_status is None:
                exit_status = exit_of(results)
            stdout = [dict(event='start', reader=r['reader']) for r in results] + results
            if summary:
                stdout.append(summary_line(results, exit_status))
        with open(self.scenario_path, 'w') as handle:
            json.dump(dict(stdout=stdout, stderr=stderr, exit=exit_status or 0, **more), handle)
        # What an earlier run of the fake told is no word of the next one.
        if os.path.exists(self.state_path):
            os.remove(self.state_path)

    def fake_state(self):
        """What the fake told of itself ({} until it has)."""
        try:
            with open(self.state_path) as handle:
                return json.load(handle)
        except (IOError, OSError, ValueError):
            return {}

    def run_module(self, main, args, check_mode=False, diff=False):
        """The module's return value; `failed` is set when it failed."""
        payload = dict(args)
        payload.setdefault('executable', self.fake)
        payload['_ansible_check_mode'] = check_mode
        payload['_ansible_diff'] = diff
        basic._ANSIBLE_ARGS = to_bytes(json.dumps(dict(ANSIBLE_MODULE_ARGS=payload)))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            with self.assertRaises(SystemExit):
                main()
        return json.loads(out.getvalue())

    def arguments(self):
        """The arguments the fake zv-update was run with."""
        with open(self.argv_path) as handle:
            return handle.read().splitlines()
