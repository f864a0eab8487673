#!/usr/bin/env python3
"""Runs the collection's playbooks with ansible-playbook against simulated readers on loopback.

    playbooks.py [--bin DIR] [--keep]

DIR holds zv-update and zv-reader-sim; without it, those on the PATH, as a package installs
them, and the modules run zv-update by their default, the one on the PATH. Two runs side by side, each with hosts of its own on the local connection:
  - tests/updates.yml (site-a, site-b, site-c): check mode changes no reader; the first run is
    changed and every reader runs the new version; a second run is not changed; a host with an
    unreachable reader fails, names it and lists it to run again, while the others finish;
  - site-update.yml, the example for a site (site-d, site-e): the check, two waves, and the
    rerun of a reader whose first update failed; afterwards every reader runs the new version.
Exit status 0 when both behave so. --keep leaves the work folder (inventories, the playbooks'
output, the simulated readers' logs) and names it.
"""
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ANSIBLE_DIR = os.path.dirname(HERE)
SOURCE_DIR = os.path.dirname(ANSIBLE_DIR)
# The simulated readers and zv-update run their waits at this scale; every answer a peer owes
# still has about a second of real time.
TIME_SCALE = '0.35'
FIRMWARE = 'rm44-acc-2.0.0.ulvo.fw.xml'  # type 44 over TCP/IP: ACC 1.8.3 -> 2.0.0
NEW_ACC = '2.0.0'


def fail(text):
    print('FAIL: ' + text)
    sys.exit(1)


def find_program(name, bin_dir):
    path = os.path.join(bin_dir, name) if bin_dir else shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        fail('%s not found%s' % (name, ' in ' + bin_dir if bin_dir else ' on the PATH'))
    return path


class Readers:
    """One zv-reader-sim process playing `count` type-44 readers on free TCP ports."""

    def __init__(self, sim, work, name, count, faults=()):
        args = [sim, '--tcp', '0', '--count', str(count), '--type', '44', '--version', 'acc=1.8.3']
        for fault in faults:
            args += ['--fault', fault]
        self.log = open(os.path.join(work, name + '.log'), 'w+')
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.addresses = []
        deadline = time.monotonic() + 10
        while len(self.addresses) < count and time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            match = re.match(r'^tcp (127\.0\.0\.1:\d+)$', line.strip())
            if match:
                self.addresses.append('tcp:' + match.group(1))
        if len(self.addresses) < count:
            self.stop()
            fail('the simulated readers did not start: ' + open(self.log.name).read())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def free_port():
    """A loopback port nobody listens on (taken from the system, then let go)."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def playbook(args, inventory, work, env, name):
    """Starts ansible-playbook; its output goes to WORK/NAME.out."""
    out = open(os.path.join(work, name + '.out'), 'w+')
    process = subprocess.Popen(['ansible-playbook', '-i', inventory] + args, stdout=out,
                               stderr=subprocess.STDOUT, env=env, cwd=work)
    return process, out


def recap(output):
    """The PLAY RECAP counters by host."""
    hosts = {}
    for match in re.finditer(r'^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$', output, re.M):
        hosts[match.group(1)] = dict((k, int(v)) for k, v in re.findall(r'(\w+)=(\d+)', match.group(2)))
    return hosts


def versions(zv_update, readers, env):
    """The ACC version each reader runs, as zv-update --info --json tells it."""
    run = subprocess.run([zv_update, '--json', '--quiet', '--info'] + ['--reader=' + r for r in readers],
                         capture_output=True, text=True, env=env, timeout=120)
    acc = {}
    for line in run.stdout.splitlines():
        event = json.loads(line)
        if event.get('event') == 'result':
            acc[event['reader']] = ((event.get('info') or {}).get('versions') or {}).get('ACC')
    return acc


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--bin', help='the folder of zv-update and zv-reader-sim')
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    options = parser.parse_args()
    bin_dir = os.path.abspath(options.bin) if options.bin else None
    zv_update = find_program('zv-update', bin_dir)
    executable = zv_update if bin_dir else 'zv-update'
    sim = find_program('zv-reader-sim', bin_dir)
    if not shutil.which('ansible-playbook'):
        fail('ansible-playbook not found (apt-get install ansible-core)')
    firmware = os.path.join(SOURCE_DIR, 'data', 'firmware', FIRMWARE)

    work = tempfile.mkdtemp(prefix='zv-playbooks-')
    env = dict(os.environ, ZV_TIME_SCALE=TIME_SCALE, ANSIBLE_COLLECTIONS_PATH=ANSIBLE_DIR,
               ANSIBLE_HOME=os.path.join(work, 'ansible-home'), ANSIBLE_LOCAL_TEMP=os.path.join(work, 'tmp'),
               ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_FORCE_COLOR='0',
               ANSIBLE_CONFIG=os.path.join(work, 'ansible.cfg'), ANSIBLE_PYTHON_INTERPRETER='auto_silent')
    with open(env['ANSIBLE_CONFIG'], 'w') as cfg:
        cfg.write('[defaults]\n')
    readers = []
    try:
        # -- updates.yml
        ab = Readers(sim, work, 'readers-ab', 4)
        c = Readers(sim, work, 'readers-c', 1)
        readers += [ab, c]
        dead = 'tcp:127.0.0.1:%d' % free_port()
        c_list = os.path.join(work, 'site-c.txt')
        with open(c_list, 'w') as handle:
            handle.write('# site-c\n%s\n%s\n' % (c.addresses[0], dead))
        inventory = {'all': {
            'hosts': {
                'site-a': {'zorv_readers': ab.addresses[:2]},
                'site-b': {'zorv_readers': ab.addresses[2:]},
                'site-c': {'zorv_readers_file': c_list, 'zorv_live_reader': c.addresses[0]},
            },
            'vars': {'ansible_connection': 'local', 'zorv_executable': executable, 'zorv_firmware_file': firmware,
                     'zorv_new_acc': NEW_ACC, 'zorv_dead_reader': dead, 'zorv_work': work},
        }}
        updates_inventory = os.path.join(work, 'updates.json')
        with open(updates_inventory, 'w') as handle:
            json.dump(inventory, handle)

        # -- site-update.yml: site-d's second reader drops the connection at its first upload
        d = Readers(sim, work, 'readers-d', 1)
        d_faulty = Readers(sim, work, 'readers-d-faulty', 1, faults=['0x0F/acc/upload:drop@1x1'])
        e = Readers(sim, work, 'readers-e', 2)
        readers += [d, d_faulty, e]
        e_list = os.path.join(work, 'site-e.txt')
        with open(e_list, 'w') as handle:
            handle.write('\n'.join(e.addresses) + '\n')
        site_readers = d.addresses + d_faulty.addresses + e.addresses
        inventory = {'zorv_reader_hosts': {
            'hosts': {
                'site-d': {'zorv_readers': d.addresses + d_faulty.addresses,
                           'zorv_rerun_file': os.path.join(work, 'site-d.rerun')},
                'site-e': {'zorv_readers_file': e_list},
            },
            'vars': {'ansible_connection': 'local', 'zorv_executable': executable, 'zorv_firmware_file': firmware,
                     'zorv_log_dir': work},
        }}
        site_inventory = os.path.join(work, 'site.json')
        with open(site_inventory, 'w') as handle:
            json.dump(inventory, handle)

        runs = [
            ('updates',) + playbook([os.path.join(HERE, 'updates.yml')], updates_inventory, work, env, 'updates'),
            ('site-update',) + playbook([os.path.join(ANSIBLE_DIR, 'site-update.yml'), '-e', '{"zorv_waves": [1, 1]}'],
                                        site_inventory, work, env, 'site-update'),
        ]
        failures = []
        outputs = {}
        for name, process, out in runs:
            try:
                rc = process.wait(600)
            except subprocess.TimeoutExpired:
                process.kill()
                rc = process.wait()
            out.seek(0)
            outputs[name] = (rc, out.read())

        rc, output = outputs['updates']
        counts = recap(output)
        # A failed host makes ansible-playbook end with 2; every assertion ran on the others.
        if rc != 2:
            failures.append('updates.yml: exit status %d, expected 2 (site-c fails)' % rc)
        for host, expected in (('site-a', 0), ('site-b', 0), ('site-c', 1), ('localhost', 0)):
            if host not in counts or counts[host].get('failed') != expected:
                failures.append('updates.yml: %s has %s, expected failed=%d' % (host, counts.get(host), expected))
        if failures:
            failures.append('updates.yml output:\n' + output)

        rc, output = outputs['site-update']
        counts = recap(output)
        problems = []
        if rc != 0:
            problems.append('exit status %d' % rc)
        if counts.get('site-d', {}).get('rescued') != 1 or counts.get('site-d', {}).get('failed') != 0:
            problems.append('site-d: %s, expected its failed reader run again (rescued=1, failed=0)'
                            % counts.get('site-d'))
        if counts.get('site-e', {}).get('failed') != 0:
            problems.append('site-e: %s' % counts.get('site-e'))
        if re.search(r'PLAY \[Update the readers in waves of hosts\]', output) is None or \
                len(re.findall(r'PLAY \[Update the readers in waves of hosts\]', output)) != 2:
            problems.append('the update did not run in two waves')
        acc = versions(zv_update, site_readers, env)
        if acc != dict((r, NEW_ACC) for r in site_readers):
            problems.append('the readers run %s, expected ACC %s everywhere' % (acc, NEW_ACC))
        rerun_file = os.path.join(work, 'site-d.rerun')
        if not os.path.exists(rerun_file) or open(rerun_file).read() != '':
            problems.append('site-d.rerun is not an empty list')
        if problems:
            failures.append('site-update.yml: ' + '; '.join(problems) + '\noutput:\n' + output)

        for failure in failures:
            print('FAIL: ' + failure)
        if failures:
            return 1
        print('playbooks: updates.yml and site-update.yml behaved as expected')
        return 0
    finally:
        for r in readers:
            r.stop()
        if options.keep:
            print('work folder: ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
