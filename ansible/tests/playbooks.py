#!/usr/bin/env python3
"""Runs the collection's playbooks with ansible-playbook against simulated readers on loopback.

    playbooks.py [--bin DIR] [--installed-collection] [--keep]

DIR holds zv-update and zv-reader-sim; without it, those on the PATH, as a package installs
them, and the modules run zv-update by their default, the one on the PATH. The collection is
the one beside this folder, or with --installed-collection the one Ansible finds on its own
(as the package installs it). Three runs side by side, each with hosts of its own on the local
connection:
  - tests/updates.yml (site-a .. site-d): check mode changes no reader (and, in a loop,
    shows each reader's change in diff mode); the first run is changed and every reader runs
    the new version; a second run is not changed; a host with an unreachable reader fails,
    names it and lists it to run again, while the others finish; a file signed by a trusted
    key (minisign) but older than what its reader runs is refused, and taken with allow_older;
  - site-update.yml as it ships, a site rehearsal in waves [1, 2, 1] (wave-1 .. wave-4), each
    host with a reader of type 44 and one of type 84 (whose bootloader's version the reader does
    not tell) and a file for each (zorv_firmware_files):
    0. a reader that never answers stops the whole rollout at the check, and the check, run on
       every host, sends no reader a firmware frame;
    1. with it answering: wave 1's zv-update is killed (SIGKILL) as its type-44 reader restarts
       after its ACC reset, which takes a while; the in-play rerun waits for that reader, finishes
       the host, and the rollout goes on; wave 2's second host has a reader that refuses every
       upload and one killed in the middle of its update (gone for good: the rerun names it as
       not back after its wait), so the host fails after its rerun, the rollout stops after
       wave 2, and the fourth host's readers receive no firmware frame; the list to run again of
       wave 2's second host lies in a folder nobody made (the module makes it, mode 0700);
    2. with those faults lifted, the playbook fed back with each host's list to run again runs
       those two readers and nothing else;
    3. the playbook run again as it was finishes the site: the fourth host's readers are
       updated, the others are not changed (the type-84 bootloaders judged by the host's
       history of installs), and no host keeps a list to run again;
    4. a last run changes no host and sends no reader a firmware frame;
    5. another hall's rollout (three type-84 readers, one at a time) is stopped on the
       controller (SIGINT to the playbook's processes, as Ctrl-C, but not to the module, which
       runs on the host, where the end of its connection tells it) while its first reader's
       bootloader is being written: the host's zv-update finishes that reader and starts no
       other, and the hall's list to run again names the other two;
    6. that list fed back updates those two and leaves the first alone;
  - site-update.yml with inventory.example.yml as it ships, as a site's first run (beside the
    others): its hosts and variables, its paths under a folder of each host's own, simulated
    readers in place of its readers; every reader is updated, the log folder it names (which
    nothing made before) is made, and no list to run again is left.
Each assertion on a reader is against the simulated reader's own record: the commands it
received and, when it stops, the flash it holds and the version it runs.
Exit status 0 when both behave so. --keep leaves the work folder (inventories, the playbooks'
output, the simulated readers' logs) and names it.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ANSIBLE_DIR = os.path.dirname(HERE)
SOURCE_DIR = os.path.dirname(ANSIBLE_DIR)
FIRMWARE_DIR = os.path.join(SOURCE_DIR, 'data', 'firmware')
# The simulated readers and zv-update run their waits at this scale; every answer a peer owes
# still has about a second of real time.
TIME_SCALE = '0.35'


class Kind(object):
    """A reader type of a rehearsal: what its readers run, and the file that updates them."""

    def __init__(self, reader_type, controller, old, new, firmware):
        self.reader_type = reader_type
        self.controller = controller
        self.old = old
        self.new = new
        self.firmware = os.path.join(FIRMWARE_DIR, firmware)


# Type 44 over TCP/IP: ACC 1.8.3 -> 2.0.0.
RM44 = Kind(44, 'acc', '1.8.3', '2.0.0', 'rm44-acc-2.0.0.ulvo.fw.xml')
# Type 84 over TCP/IP: ACC 1.8.3 -> 1.9.0 and its bootloader, whose version it does not tell.
RM84 = Kind(84, 'acc', '1.8.3', '1.9.0', 'rm84-acc-bl-1.9.0.ulvo.fw.xml')
# A reader that answers nothing at all.
NEVER_ANSWERS = '*:noanswer@1x0'
# The firmware frames a reader takes before it is killed in the middle of its update.
KILLED_AFTER_FRAMES = 6
# A reader that refuses every upload (status 0x84: the update fails, nothing is written).
REFUSES_UPLOADS = '0x0F/acc/upload:status:0x84@1x0'
# A reader whose bootloader takes its upload slowly: 30 packets from the fourth on are each
# answered half a second (real time) late, well within a packet's time-out. The Ctrl-C given at
# its third packet then reaches the host's zv-update while that upload runs, however long a busy
# machine takes to end the controller's processes (its packets alone go by in a second or two).
BOOTLOADER_UPLOADS_SLOWLY = '0x0F/bl/upload:late:1430@4x30'
# A reader that takes a while to restart (program ms, scaled as every wait: 7 s of real time),
# well within its ACC's reboot wait: a rerun that comes at once finds it still restarting.
RESTARTS_SLOWLY_MS = 20000


def fail(text):
    print('FAIL: ' + text)
    sys.exit(1)


def find_program(name, bin_dir):
    path = os.path.join(bin_dir, name) if bin_dir else shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        fail('%s not found%s' % (name, ' in ' + bin_dir if bin_dir else ' on the PATH'))
    return path


class Reader(object):
    """One simulated reader, a zv-reader-sim process of its own that logs every command it
    receives (--log) and, when it stops, the flash its controllers hold and what they run."""

    def __init__(self, sim, work, name, kind, faults=(), port=0, device_id=None, killed_after=None, boot_ms=None,
                 version=None, bus_address=None):
        self.sim = sim
        self.work = work
        # On a pseudo-terminal at this bus address, where it is given; else over TCP/IP.
        self.bus_address = bus_address
        self.pty = None
        self.name = name
        self.kind = kind
        self.port = port
        # A reader keeps its boot time and what it runs when it is mended and started again.
        self.boot_ms = boot_ms
        self.version = version or kind.old
        # A reader keeps its device id when it is mended and started again, as a real one does.
        self.device_id = device_id
        self.runs = 0
        self.process = None
        self.log_path = None
        self.killer = None
        self.killed = False
        self.holder = None  # the port, held while the reader is gone
        self.start(faults, killed_after)

    def start(self, faults=(), killed_after=None):
        """Starts the reader; killed_after: the number of firmware frames after which its
        process is killed (SIGKILL), as a reader that loses its power in its update."""
        self.runs += 1
        if self.holder is not None:
            self.holder.close()
            self.holder = None
        self.log_path = os.path.join(self.work, '%s.%d.log' % (self.name, self.runs))
        args = [self.sim, '--tcp', str(self.port)] if self.bus_address is None else \
            [self.sim, '--pty', '--bus-address', str(self.bus_address), '--baud', '921600']
        args += ['--type', str(self.kind.reader_type), '--log',
                 '--version', '%s=%s' % (self.kind.controller, self.version)]
        if self.boot_ms is not None:
            args += ['--boot-ms', str(self.boot_ms)]
        if self.device_id is not None:
            args += ['--device-id', str(self.device_id)]
        for fault in faults:
            args += ['--fault', fault]
        with open(self.log_path, 'w') as log:
            self.process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            match = re.search(r'^tcp 127\.0\.0\.1:(\d+)\n', self.text(), re.M)
            serial = re.search(r'^pty (\S+)\n', self.text(), re.M)
            if serial and self.bus_address is not None:
                self.pty = serial.group(1)
                return
            if match:
                self.port = int(match.group(1))
                if killed_after is not None:
                    self.killer = threading.Thread(target=self.kill_after, args=(self.process, killed_after))
                    self.killer.start()
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        fail('the simulated reader %s did not start: %s' % (self.name, self.text()))

    def kill_after(self, process, frames):
        while process.poll() is None:
            if self.firmware_frames() >= frames:
                process.kill()
                process.wait()
                # Its address stays its own while it is gone, as a real reader's does: another
                # program's reader on this machine must not take the port a rerun waits on (a
                # bound socket that does not listen refuses every connection).
                self.holder = socket.socket()
                self.holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                try:
                    self.holder.bind(('127.0.0.1', self.port))
                except OSError:
                    pass
                self.killed = True
                return
            time.sleep(0.01)

    @property
    def address(self):
        if self.pty is not None:
            return 'serial:%s@%d' % (self.pty, self.bus_address)
        return 'tcp:127.0.0.1:%d' % self.port

    def text(self):
        with open(self.log_path, errors='replace') as log:
            return log.read()

    def mark(self):
        """Where the record stands now, for frames() to count from."""
        return (self.runs, len(self.text()))

    def firmware_frames(self, since=None, target_function=''):
        """The firmware-transfer frames (0x0F) the reader received, since a mark(); only those
        whose data begins with `target_function` ('02 04': the ACC's reset) where it is given."""
        text = self.text()
        if since is not None and since[0] == self.runs:
            text = text[since[1]:]
        start = r'\[' + re.escape(target_function) + ' ' if target_function else ''
        return len(re.findall(r'^#\d+ \S+ \S+ adr \d+ cmd 0x0F ' + start, text, re.M))

    def stop(self):
        """Stops the reader; what its controllers run then, by the flash report: {ctrl: version}
        (the flash report of a killed reader tells nothing)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.killer is not None:
            self.killer.join()
            self.killer = None
        return dict(re.findall(r'^flash (\w+): \d+ bytes, crc 0x[0-9A-F]+, running (\S+)$', self.text(), re.M))

    def bootloader_crc(self):
        """The CRC of what the stopped reader's bootloader flash holds, by its flash report."""
        match = re.search(r'^flash bl: \d+ bytes, crc (0x[0-9A-F]+)', self.text(), re.M)
        return match.group(1) if match else None

    def restart(self, faults=()):
        """The reader again on its port, without the faults it had (as one mended on site)."""
        self.stop()
        self.start(faults)


# The firmware frames of a reader's ACC reset and of its bootloader's upload (their data's first
# bytes: target, function).
ACC_RESET = '02 04'
BL_UPLOAD = '04 03'


def zv_update_processes(address):
    """The zv-update processes that run the reader at `address` (named with --reader=ADDRESS, as
    the modules name it), and not for a check."""
    pids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as handle:
                args = handle.read().decode('utf-8', 'replace').split('\0')
        except (IOError, OSError):
            continue
        if os.path.basename(args[0]) == 'zv-update' and '--reader=' + address in args and '--check' not in args:
            pids.append(int(entry))
    return pids


class ZvUpdateKiller(object):
    """Kills (SIGKILL) the zv-update that runs a reader, once the reader has received a given
    firmware frame: a host's zv-update killed in the middle of a wave, as by an operator's
    kill -9 or the kernel's OOM killer."""

    def __init__(self, reader, target_function):
        self.killed = False
        self.reader = reader
        self.thread = threading.Thread(target=self.run, args=(target_function,))
        self.thread.daemon = True
        self.thread.start()

    def run(self, target_function):
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            if self.reader.firmware_frames(target_function=target_function) > 0:
                for pid in zv_update_processes(self.reader.address):
                    try:
                        os.kill(pid, signal.SIGKILL)
                        self.killed = True
                    except OSError:
                        pass
                return
            time.sleep(0.01)


def own_process_group():
    """In the child: a process group of its own, with SIGINT as a terminal leaves it."""
    os.setpgrp()
    # SIGINT as a terminal leaves it to the programs it starts: a script that runs these tests in
    # the background (a non-interactive shell's `&`) has it ignored, and the playbook would
    # inherit that and never see the Ctrl-C of interrupt().
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Playbook(object):
    """One ansible-playbook run; its output goes to WORK/NAME.out. It runs in a process group of
    its own, whose processes interrupt() finds as Ctrl-C on the controller's terminal does.
    Not in a session of its own: with autogroup scheduling a session is a scheduling group of its
    own, and a kernel that shares a core between groups by their load left the playbook's group
    all but without a core beside test.sh's, whose builds and any lowest-priority work took it
    (a 14-s playbook took minutes). In test.sh's session the builds' niceness holds for it too."""

    def __init__(self, args, inventory, work, env, name):
        self.name = name
        self.started = time.monotonic()
        self.seconds = None
        self.out_path = os.path.join(work, name + '.out')
        with open(self.out_path, 'w') as out:
            # Its stdin is not the terminal's: a process group in the terminal's session but not
            # in its foreground would be stopped on reading or setting it.
            self.process = subprocess.Popen(['ansible-playbook', '-i', inventory] + args,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                            env=env, cwd=work, preexec_fn=own_process_group)
        # Its time is taken when it ends, whenever its result is read.
        self.waiter = threading.Thread(target=self.time_the_end)
        self.waiter.start()

    def time_the_end(self):
        self.process.wait()
        self.seconds = time.monotonic() - self.started

    def interrupt(self):
        """Ctrl-C on the controller: SIGINT to the playbook's processes (its process group), but
        not to a module at work and what it started, which run on a host and which the
        controller's terminal never reaches (with the local connection they would be in the
        group); the module sees its connection end as the controller's processes go."""
        parents, groups, modules = {}, {}, set()
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open('/proc/%s/stat' % entry) as handle:
                    fields = handle.read().rsplit(')', 1)[1].split()
                with open('/proc/%s/cmdline' % entry, 'rb') as handle:
                    if b'AnsiballZ_' in handle.read():
                        modules.add(int(entry))
            except (IOError, OSError, IndexError, ValueError):
                continue
            parents[int(entry)] = int(fields[1])
            groups[int(entry)] = int(fields[2])

        def on_the_host(pid):
            # A module, or a process it started (its zv-update).
            while pid > 1:
                if pid in modules:
                    return True
                pid = parents.get(pid, 0)
            return False

        for pid, group in groups.items():
            if group == self.process.pid and not on_the_host(pid):
                try:
                    os.kill(pid, signal.SIGINT)
                except OSError:
                    pass

    def wait(self):
        self.waiter.join(600)
        if self.process.poll() is None:
            self.process.kill()
        rc = self.process.wait()
        self.waiter.join()
        with open(self.out_path) as out:
            return rc, out.read()


def free_port():
    """A loopback port nobody listens on (taken from the system, then let go)."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def write_json(work, name, data):
    path = os.path.join(work, name)
    with open(path, 'w') as handle:
        json.dump(data, handle)
    return path


def recap(output):
    """The PLAY RECAP counters by host."""
    hosts = {}
    for match in re.finditer(r'^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$', output, re.M):
        hosts[match.group(1)] = dict((k, int(v)) for k, v in re.findall(r'(\w+)=(\d+)', match.group(2)))
    return hosts


def expect_recap(problems, output, expected):
    """Each host's counters hold the expected values (a host expected as None is not there)."""
    counts = recap(output)
    for host, values in expected.items():
        if values is None:
            if host in counts:
                problems.append('%s is in the recap: %s' % (host, counts[host]))
            continue
        shown = counts.get(host, {})
        if any(shown.get(k) != v for k, v in values.items()):
            problems.append('%s: %s, expected %s' % (host, shown, values))


def signed_copy(work, path):
    """A copy of the firmware file at `path` in `work`, signed with minisign by a key made for it;
    the copy's path and the public key's."""
    copies, public = signed_copies(work, [path])
    return copies[0], public


def signed_copies(work, paths):
    """Copies of the firmware files at `paths` in `work`, each signed with minisign by one key made
    for them; the copies' paths and the public key's."""
    minisign = shutil.which('minisign')
    if not minisign:
        fail('minisign not found (apt-get install minisign)')
    os.makedirs(work, exist_ok=True)
    public, secret = os.path.join(work, 'site.pub'), os.path.join(work, 'site.key')
    copies = [os.path.join(work, os.path.basename(path)) for path in paths]
    runs = [[minisign, '-G', '-W', '-p', public, '-s', secret]]
    for path, signed in zip(paths, copies):
        shutil.copyfile(path, signed)
        runs.append([minisign, '-S', '-s', secret, '-m', signed])
    for args in runs:
        run = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
        if run.returncode != 0:
            fail('%s: %s' % (' '.join(args), run.stderr or run.stdout))
    return copies, public


class UpdatesTest(object):
    """tests/updates.yml: the modules' behaviour on a few hosts."""

    def __init__(self, sim, work, env, executable):
        self.readers = [Reader(sim, work, 'updates-%d' % i, RM44) for i in range(5)]
        # A reader that runs a newer ACC than the file carries.
        self.newer = Reader(sim, work, 'updates-newer', RM44, version='2.1.0')
        signed, public = signed_copy(work, RM44.firmware)
        ab = [r.address for r in self.readers[:4]]
        live = self.readers[4].address
        self.dead = 'tcp:127.0.0.1:%d' % free_port()
        c_list = os.path.join(work, 'site-c.txt')
        with open(c_list, 'w') as handle:
            handle.write('# site-c\n%s\n%s\n' % (live, self.dead))
        inventory = write_json(work, 'updates.json', {'all': {
            'hosts': {
                'site-a': {'zorv_readers': ab[:2]},
                'site-b': {'zorv_readers': ab[2:]},
                'site-c': {'zorv_readers_file': c_list, 'zorv_live_reader': live},
                'site-d': {'zorv_newer_reader': self.newer.address, 'zorv_signed_file': signed,
                           'zorv_site_key': public},
            },
            'vars': {'ansible_connection': 'local', 'zorv_executable': executable, 'zorv_firmware_file': RM44.firmware,
                     'zorv_new_acc': RM44.new, 'zorv_dead_reader': self.dead, 'zorv_work': work},
        }})
        self.run = Playbook([os.path.join(HERE, 'updates.yml')], inventory, work, env, 'updates')

    def check(self):
        rc, output = self.run.wait()
        problems = []
        # A failed host makes ansible-playbook end with 2; every assertion ran on the others.
        if rc != 2:
            problems.append('exit status %d, expected 2 (site-c fails)' % rc)
        expect_recap(problems, output, {'site-a': {'failed': 0}, 'site-b': {'failed': 0}, 'site-c': {'failed': 1},
                                        'site-d': {'failed': 0, 'ignored': 1}, 'localhost': {'failed': 0}})
        # The check in a loop and the first update both show each reader's change (diff: true).
        for reader in self.readers[:4]:
            shown = output.count('--- before: %s (before)\n' % reader.address)
            if shown != 2:
                problems.append('diff mode showed %s %d times, expected 2 (the check in a loop and the update)'
                                % (reader.address, shown))
        for reader in self.readers + [self.newer]:
            runs = reader.stop()
            if runs.get('acc') != RM44.new:
                problems.append('%s runs ACC %s by its own flash, expected %s'
                                % (reader.address, runs.get('acc'), RM44.new))
        if problems:
            return ['updates.yml: ' + '; '.join(problems) + '\noutput:\n' + output]
        return []


class ExampleRehearsal(object):
    """site-update.yml with the example inventory as it ships (inventory.example.yml), as a site's
    first run: its hosts and every variable it sets, each path under a folder of the host's own (as
    each host is a machine of its own) and made by nothing but what the inventory names: the
    firmware files (the project's, signed by the key it trusts), the key file, hall-1's list of
    readers. Nothing makes the log folder or the rerun list's folder before the playbook. Simulated
    readers stand in for its readers: hall-1's list names two (types 84 and 44), hall-2's three as
    it has them, two over TCP/IP and one on a serial line at bus address 3 (a pseudo-terminal).
    Every host is to update every reader, its log folder made (mode 0700), and keep no list."""

    def __init__(self, sim, work, env, executable):
        import yaml
        with open(os.path.join(ANSIBLE_DIR, 'inventory.example.yml')) as handle:
            example = yaml.safe_load(handle)
        group = example['zorv_reader_hosts']
        self.work = work
        self.roots = dict((host, os.path.join(work, 'example', host)) for host in group['hosts'])
        signed, public = signed_copies(os.path.join(work, 'example-signing'), [RM84.firmware, RM44.firmware])
        self.readers = {}
        hosts = {}
        for host, values in group['hosts'].items():
            host_vars = dict(group['vars'])
            host_vars.update(values)
            if 'zorv_readers_file' in host_vars:
                kinds = [(RM84, None), (RM44, None)]
            else:
                kinds = [(RM84 if r.startswith('tcp:') and i == 0 else RM44, self.bus_address_of(r))
                         for i, r in enumerate(host_vars['zorv_readers'])]
            self.readers[host] = [Reader(sim, work, 'example-%s-%d' % (host.split('.')[0], i), kind,
                                         bus_address=bus) for i, (kind, bus) in enumerate(kinds)]
            addresses = [r.address for r in self.readers[host]]
            for name, value in list(host_vars.items()):
                host_vars[name] = self.rerooted(host, value)
            if 'zorv_readers_file' in host_vars:
                self.write(host_vars['zorv_readers_file'], ''.join(a + '\n' for a in addresses))
            else:
                host_vars['zorv_readers'] = addresses
            # The example names the project's files.
            for path in host_vars['zorv_firmware_files']:
                firmware = dict((os.path.basename(f), f) for f in signed)[os.path.basename(path)]
                self.copy(firmware, path)
                self.copy(firmware + '.minisig', path + '.minisig')
            for key in host_vars['zorv_trusted_keys']:
                self.copy(public, key)
            self.write(host_vars['zorv_key_file'], '00112233445566778899AABBCCDDEEFF\n', 0o600)
            host_vars.update(ansible_connection='local', zorv_executable=executable)
            hosts[host] = host_vars
        self.host_vars = hosts
        inventory = write_json(work, 'example.json', {'zorv_reader_hosts': {'hosts': hosts}})
        self.run = Playbook([os.path.join(ANSIBLE_DIR, 'site-update.yml')], inventory, work, env, 'example')

    @staticmethod
    def bus_address_of(address):
        match = re.match(r'^serial:.*@(\d+)$', address)
        return int(match.group(1)) if match else None

    def rerooted(self, host, value):
        """A path of the inventory under the host's folder; lists of them too."""
        if isinstance(value, list):
            return [self.rerooted(host, v) for v in value]
        if isinstance(value, str) and value.startswith('/'):
            return os.path.join(self.roots[host], value.lstrip('/'))
        return value

    @staticmethod
    def write(path, text, mode=0o644):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as handle:
            handle.write(text)
        os.chmod(path, mode)

    @staticmethod
    def copy(source, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(source, path)

    def all_readers(self):
        return [r for host in sorted(self.readers) for r in self.readers[host]]

    def check(self):
        rc, output = self.run.wait()
        problems = []
        if rc != 0:
            problems.append('exit status %d, expected 0' % rc)
        # Changed by the check (it would write) and by the update.
        expect_recap(problems, output, dict((host, {'failed': 0, 'changed': 2}) for host in self.readers))
        for host, values in sorted(self.host_vars.items()):
            folder = values['zorv_log_dir']
            if not os.path.isdir(folder) or stat.S_IMODE(os.stat(folder).st_mode) != 0o700:
                problems.append('%s: the log folder %s was not made for its user alone' % (host, folder))
            if os.path.exists(values['zorv_rerun_file']):
                problems.append('%s: a list to run again is left: %s' % (host, values['zorv_rerun_file']))
        for reader in self.all_readers():
            runs = reader.stop()
            if runs.get(reader.kind.controller) != reader.kind.new:
                problems.append('%s runs %s %s by its own flash, expected %s' % (
                    reader.address, reader.kind.controller.upper(), runs.get(reader.kind.controller),
                    reader.kind.new))
        if problems:
            return ['inventory.example.yml: ' + '; '.join(problems) + '\noutput:\n' + output]
        return []


class SiteRehearsal(object):
    """site-update.yml as it ships, on four hosts in waves [1, 2, 1], each with a reader of type
    44 and one of type 84 and both files."""

    WAVES = '{"zorv_waves": [1, 2, 1]}'

    def __init__(self, sim, work, env, executable):
        self.work = work
        self.env = env
        ids = iter(range(0x5E000001, 0x5E000100))

        def reader(name, kind, faults=(), killed_after=None, boot_ms=None):
            return Reader(sim, work, name, kind, faults, device_id=next(ids), killed_after=killed_after,
                          boot_ms=boot_ms)

        self.hosts = {
            # wave-1-b restarts slowly: once its ACC reset went out, the host's zv-update is
            # killed (wave-1-a somewhere in its update), and wave-1-b is still restarting when
            # the in-play rerun comes.
            'wave-1': [reader('wave-1-a', RM84), reader('wave-1-b', RM44, boot_ms=RESTARTS_SLOWLY_MS)],
            'wave-2': [reader('wave-2-a', RM44), reader('wave-2-b', RM84)],
            'wave-3': [reader('wave-3-a', RM44, [REFUSES_UPLOADS]),
                       reader('wave-3-b', RM84, killed_after=KILLED_AFTER_FRAMES)],
            'wave-4': [reader('wave-4-a', RM44), reader('wave-4-b', RM84, [NEVER_ANSWERS])],
        }
        hosts = {}
        for host, readers in sorted(self.hosts.items()):
            values = {'zorv_rerun_file': self.rerun_file(host),
                      'zorv_firmware_files': sorted(set(r.kind.firmware for r in readers))}
            if host == 'wave-2':
                # One host names its readers in a file of its own, which the list to run again
                # (an extra variable) replaces.
                values['zorv_readers_file'] = os.path.join(work, host + '.readers')
                with open(values['zorv_readers_file'], 'w') as handle:
                    handle.write(''.join(r.address + '\n' for r in readers))
            else:
                values['zorv_readers'] = [r.address for r in readers]
            hosts[host] = values
        self.inventory = write_json(work, 'site.json', {'zorv_reader_hosts': {
            'hosts': hosts,
            'vars': {'ansible_connection': 'local', 'zorv_executable': executable, 'zorv_log_dir': work},
        }})
        self.killer = ZvUpdateKiller(self.hosts['wave-1'][1], ACC_RESET)
        # A hall whose rollout is stopped on the controller, one reader after the other.
        self.hall = [reader('hall-5-a', RM84, faults=[BOOTLOADER_UPLOADS_SLOWLY])] + \
            [reader('hall-5-%s' % n, RM84) for n in 'bc']
        self.hall_inventory = write_json(work, 'hall.json', {'zorv_reader_hosts': {
            'hosts': {'hall-5': {'zorv_readers': [r.address for r in self.hall], 'zorv_jobs': 1,
                                 'zorv_firmware_file': RM84.firmware, 'zorv_rerun_file': self.rerun_file('hall-5')}},
            'vars': {'ansible_connection': 'local', 'zorv_executable': executable, 'zorv_log_dir': work},
        }})
        self.problems = []
        self.output = ''
        self.times = []

    def rerun_file(self, host):
        # wave-3's list lies in a folder nobody made: the module makes it.
        if host == 'wave-3':
            return os.path.join(self.work, 'not-made', 'state', host + '.rerun')
        return os.path.join(self.work, host + '.rerun')

    def readers(self):
        return [r for host in sorted(self.hosts) for r in self.hosts[host]] + self.hall

    def start_playbook(self, name, extra=(), inventory=None):
        args = [os.path.join(ANSIBLE_DIR, 'site-update.yml'), '-e', self.WAVES]
        for value in extra:
            args += ['-e', value]
        return Playbook(args, inventory or self.inventory, self.work, self.env, name)

    def ended(self, name, run):
        rc, output = run.wait()
        self.times.append('%s %.0f s' % (name, run.seconds))
        self.output += '\n== %s\n%s' % (name, output)
        return rc, output

    def playbook(self, name, extra=(), inventory=None):
        return self.ended(name, self.start_playbook(name, extra, inventory))

    def expect(self, phase, condition, text):
        if not condition:
            self.problems.append('%s: %s' % (phase, text))

    def expect_recap(self, phase, output, expected):
        problems = []
        expect_recap(problems, output, expected)
        self.problems += ['%s: %s' % (phase, p) for p in problems]

    def expect_frames(self, phase, marks, written):
        """The readers in `written` received firmware frames since `marks`, and no other did."""
        for reader in self.readers():
            frames = reader.firmware_frames(marks[reader.name] if marks else None)
            if reader in written:
                self.expect(phase, frames > 0, '%s was not updated' % reader.address)
            else:
                self.expect(phase, frames == 0, '%s received %d firmware frames' % (reader.address, frames))

    def marks(self):
        return dict((r.name, r.mark()) for r in self.readers())

    def rerun_lists(self):
        """The readers on each host's list to run again, by host (a host without a list is not there)."""
        lists = {}
        for host in sorted(self.hosts) + ['hall-5']:
            if os.path.exists(self.rerun_file(host)):
                with open(self.rerun_file(host)) as handle:
                    lists[host] = [line.strip() for line in handle if line.strip() and not line.startswith('#')]
        return lists

    def run(self):
        refusing, killed = self.hosts['wave-3']
        silent = self.hosts['wave-4'][1]
        everyone = dict((host, {'changed': 0, 'failed': 0}) for host in self.hosts)

        # 0. The check on every host; a reader that never answers stops the rollout there.
        rc, output = self.playbook('site-0-check')
        self.expect('check', rc == 2, 'exit status %d, expected 2 (wave-4 has a reader that never answers)' % rc)
        # Changed: the check says the update would change the host's readers.
        would_change = {'changed': 1, 'failed': 0}
        self.expect_recap('check', output, {'wave-1': would_change, 'wave-2': would_change, 'wave-3': would_change,
                                            'wave-4': {'failed': 1}})
        self.expect('check', not re.search(r'^PLAY \[Update the readers in waves of hosts\]', output, re.M),
                    'the update started after a failed check')
        self.expect_frames('check', None, [])
        self.expect('check', silent.address in output, 'the reader that never answers is not named')

        # 1. It answers now. The waves: wave-1's zv-update is killed as its type-84 reader
        # restarts, and the in-play rerun waits for that reader and finishes the host; wave 2
        # fails, so the rollout stops before wave 3.
        silent.restart()
        rc, output = self.playbook('site-1-stops')
        self.expect('stops', rc == 2, 'exit status %d, expected 2 (wave-3 fails)' % rc)
        self.expect('stops', self.killer.killed, "wave-1's zv-update was not killed as its reader restarted")
        self.expect_recap('stops', output, {'wave-1': {'failed': 0, 'ignored': 1}, 'wave-2': {'failed': 0},
                                            'wave-3': {'failed': 1}, 'wave-4': {'failed': 0}})
        self.expect('stops', len(re.findall(r'^PLAY \[Update the readers in waves of hosts\]', output, re.M)) == 2,
                    'the update did not stop after its second wave')
        # wave 4 was checked, never updated: not one frame that changes a reader.
        self.expect_frames('stops', None, [r for host in ('wave-1', 'wave-2', 'wave-3') for r in self.hosts[host]])
        self.expect('stops', killed.killed, '%s was not killed in its update' % killed.address)
        # The reader that is gone is named as not back, waited for as long as its file's
        # controllers take to restart.
        self.expect('stops', re.search(re.escape(killed.address) + r': unreachable \(-?\d+\) The Reader did not '
                                       r'answer within \d+ s', output),
                    '%s is not named as a reader that did not come back' % killed.address)
        self.expect('stops', self.rerun_lists() == {'wave-3': [refusing.address, killed.address]},
                    'lists to run again %s, expected only wave-3 with %s and %s'
                    % (self.rerun_lists(), refusing.address, killed.address))
        folder = os.path.dirname(self.rerun_file('wave-3'))
        self.expect('stops', os.path.isdir(folder) and stat.S_IMODE(os.stat(folder).st_mode) == 0o700,
                    'the folder of the list to run again, %s, was not made for its user alone' % folder)

        # 2. The faults lifted, the lists fed back: only the readers on wave-3's list are run.
        refusing.restart()
        killed.restart()
        marks = self.marks()
        rc, output = self.playbook('site-2-feeds-back', ['zorv_readers_file={{ zorv_rerun_file }}'])
        self.expect('feeds back', rc == 0, 'exit status %d' % rc)
        self.expect_frames('feeds back', marks, [refusing, killed])
        self.expect('feeds back', self.rerun_lists() == {}, 'lists left: %s' % self.rerun_lists())

        # 3. The playbook again as it was: the rest of the site, and no change where it is done
        # (a type-84 bootloader by the host's history of installs).
        marks = self.marks()
        rc, output = self.playbook('site-3-finishes')
        self.expect('finishes', rc == 0, 'exit status %d' % rc)
        # wave-4: its check says it would change, and its update does.
        self.expect_recap('finishes', output, dict(everyone, **{'wave-4': {'failed': 0, 'changed': 2}}))
        self.expect_frames('finishes', marks, self.hosts['wave-4'])
        self.expect('finishes', self.rerun_lists() == {}, 'lists left: %s' % self.rerun_lists())

        # 4. Once more: nothing changes anywhere.
        marks = self.marks()
        rc, output = self.playbook('site-4-no-change')
        self.expect('no change', rc == 0, 'exit status %d' % rc)
        self.expect_recap('no change', output, everyone)
        self.expect_frames('no change', marks, [])

        # 5. Another hall's rollout, stopped on the controller (Ctrl-C) while its first reader's
        # bootloader is being written: the host's zv-update finishes that reader and starts no
        # other; the list to run again names the two it did not reach.
        first, second, third = self.hall
        marks = self.marks()
        run = self.start_playbook('site-5-ctrl-c', inventory=self.hall_inventory)
        deadline = time.monotonic() + 300
        while first.firmware_frames(marks[first.name], BL_UPLOAD) < 3 and run.process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.01)
        run.interrupt()
        output = self.ended('site-5-ctrl-c', run)[1]
        # Nothing of the playbook runs after the Ctrl-C: the wave said before what a stop does,
        # naming the host's list to run again.
        self.expect('ctrl-c', re.search(r"A stop from here on \(Ctrl-C on the controller.*lets each host's "
                                        r"zv-update finish what a reader needs whole.*hall-5: "
                                        + re.escape(self.rerun_file('hall-5')), output),
                    'the output does not say what a stop does and where the list to run again is')
        # The host's zv-update ends by itself, once the bootloader is whole.
        deadline = time.monotonic() + 120
        while any(zv_update_processes(r.address) for r in self.hall) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.expect('ctrl-c', not any(zv_update_processes(r.address) for r in self.hall),
                    "the host's zv-update did not end after the stop")
        self.expect_frames('ctrl-c', marks, [first])
        self.expect('ctrl-c', self.rerun_lists().get('hall-5') == [second.address, third.address],
                    'the list to run again holds %s, expected %s and %s'
                    % (self.rerun_lists().get('hall-5'), second.address, third.address))

        # 6. The list fed back: the two readers are updated, the first is left alone.
        marks = self.marks()
        rc, output = self.playbook('site-6-resumes', ['zorv_readers_file={{ zorv_rerun_file }}'],
                                   inventory=self.hall_inventory)
        self.expect('resumes', rc == 0, 'exit status %d' % rc)
        self.expect_frames('resumes', marks, [second, third])
        self.expect('resumes', 'hall-5' not in self.rerun_lists(), 'a list is left: %s' % self.rerun_lists())

    def check(self):
        bootloaders = set()
        for reader in self.readers():
            runs = reader.stop()
            self.expect('at the end', runs.get(reader.kind.controller) == reader.kind.new,
                        '%s runs %s %s by its own flash, expected %s' % (
                            reader.address, reader.kind.controller.upper(), runs.get(reader.kind.controller),
                            reader.kind.new))
            if reader.kind is RM84:
                bootloaders.add(reader.bootloader_crc())
        # Every type-84 reader's bootloader holds one image, the file's.
        self.expect('at the end', len(bootloaders) == 1 and None not in bootloaders,
                    'the bootloaders hold %s' % sorted(str(b) for b in bootloaders))
        if self.problems:
            return ['site-update.yml: ' + '; '.join(self.problems) + '\noutput:' + self.output]
        return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--bin', help='the folder of zv-update and zv-reader-sim')
    parser.add_argument('--installed-collection', action='store_true',
                        help='use the collection Ansible finds on its default path')
    parser.add_argument('--keep', action='store_true', help='keep the work folder')
    options = parser.parse_args()
    bin_dir = os.path.abspath(options.bin) if options.bin else None
    zv_update = find_program('zv-update', bin_dir)
    executable = zv_update if bin_dir else 'zv-update'
    sim = find_program('zv-reader-sim', bin_dir)
    if not shutil.which('ansible-playbook'):
        fail('ansible-playbook not found (apt-get install ansible-core)')

    work = tempfile.mkdtemp(prefix='zv-playbooks-')
    # zv-update's history of installs is the run's own, never the host's (for root,
    # /var/lib/zv-update).
    env = dict(os.environ, ZV_TIME_SCALE=TIME_SCALE, ZV_HISTORY_DB=os.path.join(work, 'history.sqlite'),
               ANSIBLE_HOME=os.path.join(work, 'ansible-home'), ANSIBLE_LOCAL_TEMP=os.path.join(work, 'tmp'),
               ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_FORCE_COLOR='0',
               ANSIBLE_CONFIG=os.path.join(work, 'ansible.cfg'), ANSIBLE_PYTHON_INTERPRETER='auto_silent')
    for name in ('ANSIBLE_COLLECTIONS_PATH', 'ANSIBLE_COLLECTIONS_PATHS'):
        env.pop(name, None)
    if not options.installed_collection:
        env['ANSIBLE_COLLECTIONS_PATH'] = ANSIBLE_DIR
    with open(env['ANSIBLE_CONFIG'], 'w') as cfg:
        cfg.write('[defaults]\n')
    tests = []
    try:
        updates = UpdatesTest(sim, work, env, executable)
        tests.append(updates)
        example = ExampleRehearsal(sim, work, env, executable)
        tests.append(example)
        site = SiteRehearsal(sim, work, env, executable)
        tests.append(site)
        # The rehearsal's runs one after the other, while updates.yml runs beside them.
        site.run()
        failures = []
        for test in tests:
            failures += test.check()
        for failure in failures:
            print('FAIL: ' + failure)
        if failures:
            return 1
        print('playbooks: updates.yml (%.0f s), site-update.yml with the example inventory (%.0f s) and '
              'site-update.yml (%s) behaved as expected'
              % (updates.run.seconds, example.run.seconds, ', '.join(site.times)))
        return 0
    finally:
        for test in tests:
            if isinstance(test, UpdatesTest):
                readers = test.readers + [test.newer]
            elif isinstance(test, ExampleRehearsal):
                readers = test.all_readers()
            else:
                readers = test.readers()
            for reader in readers:
                reader.stop()
        if options.keep:
            print('work folder: ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
