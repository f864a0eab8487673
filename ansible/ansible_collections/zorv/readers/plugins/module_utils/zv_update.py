# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)
# Shared by the modules of zorv.readers: the options that name readers, the command line of
# zv-update, and the reading of its JSON lines.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import json
import os
import select
import signal
import subprocess

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text

# Statuses of a reader's result line.
FAILING_STATUSES = ('failed', 'unreachable', 'refused', 'cancelled')
# Controller outcomes that wrote something to the reader.
WRITTEN_OUTCOMES = ('updated', 'incomplete', 'erased', 'not-running')

# zv-update's exit statuses that come with a summary line.
EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_REFUSED = 3
EXIT_INTERRUPTED = 130


def reader_argument_spec():
    """The options every module of the collection takes to name readers and run zv-update."""
    return dict(
        readers=dict(type='list', elements='str'),
        readers_file=dict(type='path'),
        jobs=dict(type='int'),
        # A path only: the key itself never passes through a module's arguments.
        key_file=dict(type='path', no_log=False),
        executable=dict(type='str', default='zv-update'),
    )


READER_MUTUALLY_EXCLUSIVE = [('readers', 'readers_file')]
READER_REQUIRED_ONE_OF = [('readers', 'readers_file')]


def check_reader_params(module, **more):
    """Fails the module on option values zv-update would refuse less clearly."""
    params = module.params
    if params.get('readers') is not None:
        if not params['readers']:
            module.fail_json(msg='readers is empty: name at least one reader', **more)
        for reader in params['readers']:
            if not reader or reader != reader.strip() or '\n' in reader or '\r' in reader:
                module.fail_json(msg='readers: %r is no reader address (tcp:HOST[:PORT], '
                                     'serial:DEVICE[@BUS] or usb:[ID])' % reader, **more)
    jobs = params.get('jobs')
    if jobs is not None and not 1 <= jobs <= 1024:
        module.fail_json(msg='jobs must be from 1 to 1024, not %d' % jobs, **more)


def reader_module(argument_spec, **more):
    """The module of the collection that takes ARGUMENT_SPEC: one of readers or readers_file,
    check mode supported, the reader options checked before zv-update runs. MORE is returned
    with every failure of the module itself (before zv-update ran)."""
    module = AnsibleModule(argument_spec=argument_spec,
                           mutually_exclusive=READER_MUTUALLY_EXCLUSIVE,
                           required_one_of=READER_REQUIRED_ONE_OF,
                           supports_check_mode=True)
    check_reader_params(module, **more)
    return module


def executable_path(module, **more):
    """The zv-update to run: a path as given, or a name looked up on the PATH. MORE is returned
    with the failure when there is none."""
    executable = module.params['executable']
    if os.sep in executable:
        if not (os.path.isfile(executable) and os.access(executable, os.X_OK)):
            module.fail_json(msg='executable %s is not a program that can be run' % executable, **more)
        return executable
    path = module.get_bin_path(executable)
    if not path:
        module.fail_json(msg='executable %s is not found on the PATH (%s)' % (executable, os.environ.get('PATH', '')),
                         **more)
    return path


def reader_arguments(params):
    """The arguments that name the readers, and the options shared by every action."""
    args = []
    if params.get('readers') is not None:
        for reader in params['readers']:
            # One argument with '=': an address is never taken for an option.
            args.append('--reader=' + reader)
    else:
        args.extend(['--readers', params['readers_file']])
    if params.get('jobs') is not None:
        args.extend(['--jobs', str(params['jobs'])])
    if params.get('key_file'):
        args.extend(['--key-file', params['key_file']])
    return args


def named_readers(params):
    """The readers as zv-update names them in its results, in their order; None where the list
    file cannot be read here (zv-update then says why)."""
    if params.get('readers') is not None:
        return list(params['readers'])
    try:
        with open(params['readers_file'], 'rb') as handle:
            data = handle.read(16 * 1024 * 1024)
    except (IOError, OSError):
        return None
    text = data.decode('utf-8', 'replace')
    if text.startswith(u'\ufeff'):
        text = text[1:]
    readers = []
    for line in text.split('\n'):
        line = line.split('#', 1)[0].strip()
        if line:
            readers.append(line)
    return readers


class Run(object):
    """One run of zv-update --json: its exit status, its result lines and its summary."""

    def __init__(self, rc, stdout, stderr, cmd):
        self.rc = rc
        # What stopped the run from the module's side (a signal to the module, the end of its
        # connection), or None.
        self.stopped = None
        self.stderr = stderr or ''
        self.cmd = cmd
        self.results = []
        self.summary = None
        self.unparsed = []
        for line in (stdout or '').splitlines():
            line = line.strip()
            if not line:
                continue
            try:
                event = json.loads(line)
            except ValueError:
                self.unparsed.append(line)
                continue
            if not isinstance(event, dict):
                self.unparsed.append(line)
            elif event.get('event') == 'result':
                self.results.append(event)
            elif event.get('event') == 'summary':
                self.summary = event

    def warnings(self):
        """zv-update's own warnings (a signature whose trusted comment names no file, a file in
        the folder of trusted keys that is no key): the lines of its error output that begin
        'zv-update: warning: ', without that beginning's 'zv-update: '."""
        head = 'zv-update: warning: '
        return [line[len('zv-update: '):] for line in self.stderr.splitlines() if line.startswith(head)]

    def whole(self):
        """True when zv-update ran to its end: its summary came, with an exit status it gives
        after running the readers."""
        return self.summary is not None and self.rc in (EXIT_OK, EXIT_FAILED, EXIT_REFUSED, EXIT_INTERRUPTED)

    def why_not_whole(self):
        text = self.stderr.strip() or '\n'.join(self.unparsed[-5:]).strip()
        if self.rc is None:
            return text
        if self.summary is None:
            head = 'zv-update ended with exit status %s before its summary' % self.rc
        else:
            head = 'zv-update ended with exit status %s' % self.rc
        return head + (': ' + text if text else '')


def fail_unless_every_reader_ran(module, run, missing, output):
    """Fails the host when a named reader has no result or zv-update did not end 0."""
    if missing or run.rc != 0:
        module.fail_json(msg='zv-update ended with exit status %d%s' % (
            run.rc, '; no result for ' + ', '.join(missing) if missing else ''), **output)


# What ends the module and is passed on to zv-update as its stop (SIGTERM): what a reader
# needs whole is finished, the rest stops, and the rerun list says what is left.
STOPPING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class _Stop(object):
    """The stop of one run of zv-update: asked for once, by a signal to the module or by the end
    of the module's own connection (its standard output gone); one asked for before zv-update
    started reaches it as it starts."""

    def __init__(self):
        self.process = None
        self.why = None

    def started(self, process):
        self.process = process
        if self.why is not None:
            self._send()

    def ask(self, why):
        if self.why is not None:
            return
        self.why = why
        if self.process is not None:
            self._send()

    def _send(self):
        try:
            # zv-update runs in a process group of its own: the signal reaches it and nothing else.
            os.killpg(self.process.pid, signal.SIGTERM)
        except OSError:
            pass

    def on_signal(self, number, frame):
        self.ask('the module was stopped (%s)' % _signal_name(number))


def _signal_name(number):
    for name in ('SIGTERM', 'SIGINT', 'SIGHUP'):
        if getattr(signal, name) == number:
            return name
    return 'signal %d' % number


def _connection_gone(fd):
    """Whether the reader of the module's standard output (the connection to the controller) has
    gone: a pipe or terminal whose other end closed reports an error or a hang-up."""
    poller = select.poll()
    try:
        poller.register(fd, 0)
        events = poller.poll(0)
    except (OSError, ValueError, select.error):
        return False
    return any(event & (select.POLLERR | select.POLLHUP | select.POLLNVAL) for dummy_fd, event in events)


def _read_until_end(process, stop):
    """Reads zv-update's output and error output to their ends; asks the stop when the module's
    connection (its standard output) goes meanwhile."""
    chunks = {process.stdout.fileno(): [], process.stderr.fileno(): []}
    open_fds = set(chunks)
    watching = True
    while open_fds:
        try:
            ready, dummy_w, dummy_x = select.select(list(open_fds), [], [], 0.5)
        except (OSError, select.error) as e:
            if getattr(e, 'errno', None) == errno.EINTR or (e.args and e.args[0] == errno.EINTR):
                continue
            raise
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError as e:
                if e.errno == errno.EINTR:
                    continue
                data = b''
            if data:
                chunks[fd].append(data)
            else:
                open_fds.discard(fd)
        if watching and _connection_gone(1):
            watching = False
            stop.ask("the module's connection ended")
    return b''.join(chunks[process.stdout.fileno()]), b''.join(chunks[process.stderr.fileno()])


def run_zv_update(module, args, **more):
    """Runs zv-update with args after --json --quiet, and reads its lines; MORE is returned with
    the failure when zv-update cannot be run.

    zv-update runs in a process group of its own, told to stop when the module ends
    (--stop-with-parent, for a module that is killed outright; it is given the module's process id,
    so a module killed before zv-update started is known and nothing is sent). A signal that ends the module
    (SIGTERM, SIGINT, SIGHUP) and the end of the module's connection are passed on to it as
    SIGTERM, and the module waits for its end: what a reader needs whole is finished, the rest
    stops, and the rerun list and the history stay on the host for the next run."""
    cmd = [executable_path(module, **more), '--json', '--quiet', '--stop-with-parent=%d' % os.getpid()] + args
    stop = _Stop()
    saved = {}
    for number in STOPPING_SIGNALS:
        try:
            saved[number] = signal.signal(number, stop.on_signal)
        except (OSError, ValueError):
            pass
    try:
        try:
            with open(os.devnull, 'rb') as nothing:
                process = subprocess.Popen(cmd, stdin=nothing, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           close_fds=True, preexec_fn=os.setpgrp)
        except (OSError, ValueError) as e:
            return Run(None, '', 'zv-update cannot be started: %s' % to_text(e), cmd)
        stop.started(process)
        try:
            stdout, stderr = _read_until_end(process, stop)
            rc = process.wait()
        finally:
            process.stdout.close()
            process.stderr.close()
    finally:
        for number, handler in saved.items():
            signal.signal(number, handler)
    run = Run(rc, to_text(stdout, errors='surrogate_then_replace'), to_text(stderr, errors='surrogate_then_replace'),
              cmd)
    run.stopped = stop.why
    return run


def controllers_of(result):
    controllers = result.get('controllers')
    return [c for c in controllers if isinstance(c, dict)] if isinstance(controllers, list) else []


def needs_rerun(result):
    """Whether zv-update says to run the reader again. The rule is zv-update's own (its
    result's "rerun"); a result that does not say is not known whole, so it is run again."""
    rerun = result.get('rerun')
    return rerun if isinstance(rerun, bool) else True


def rerun_list(results, named):
    """The readers to run again, in the order they were named: those zv-update says to run
    again, and those it gave no result for."""
    by_reader = {}
    for result in results:
        by_reader.setdefault(result.get('reader'), result)
    order = list(named) if named is not None else []
    for result in results:
        if result.get('reader') not in order:
            order.append(result.get('reader'))
    rerun = []
    for reader in order:
        result = by_reader.get(reader)
        if result is None or needs_rerun(result):
            rerun.append(reader)
    return rerun


def describe(result):
    """One reader's result in a line: its address, status, result code and text."""
    text = ' '.join(str(result.get('text') or '').split())
    line = '%s: %s' % (result.get('reader'), result.get('status'))
    if result.get('result'):
        line += ' (%s)' % result.get('result')
    if text:
        line += ' ' + text
    return line
