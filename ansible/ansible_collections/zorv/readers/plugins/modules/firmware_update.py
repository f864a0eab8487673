#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware_update
short_description: Update the firmware of RFID readers with zv-update
version_added: "8.11.0"
description:
  - Installs firmware update files (C(*.ulvo.fw.xml)) on the readers one host reaches, many at
    once, with C(zv-update --json) on that host.
  - For each reader zv-update reads the reader information, takes the one file that fits the
    reader (its reader type, and its port where a file says which ports it takes), checks it
    against the reader, and updates every controller the file carries. A reader that already
    runs every version of the file is C(up-to-date) and nothing is written to it, unless
    C(force) is set.
  - A controller whose version the reader does not tell (the bootloader of a type-84 reader)
    is C(up-to-date) by the history of installs of the host, where the last image installed
    on that reader is the file's and every controller whose version the reader tells runs the
    file's version; so a second run of the same file changes nothing, in check mode as in the
    real run. Another image of the same version is written.
  - In check mode it runs C(zv-update --check), which sends nothing that changes a reader, and
    reports C(changed) exactly where the real run would write a reader; each controller's
    C(why) says why the run would write it. The run installs the whole file, so a controller
    that runs the file's version already is written with the others; an accessory on the
    reader's peripheral bus, whose version the reader never tells, is written on every run and
    so counts as a change every time.
  - With C(rerun_file), zv-update keeps the readers not known to be whole in that file on the
    host from the start to the end of the run (its C(--rerun-list)), so a run that is stopped
    or cut off leaves them there; readers of other runs on the list stay on it.
  - When the module is stopped (SIGTERM, SIGINT, SIGHUP) or its connection to the controller
    ends, zv-update is stopped as SIGTERM stops it - what a reader needs whole is finished, the
    rest stops - and the module waits for its end; a module killed outright stops it the same
    way (zv-update's C(--stop-with-parent), given the module's process id, so that a module
    killed before zv-update started has nothing sent). The rerun list and the history of installs stay on
    the host for the next run.
  - The host fails when a reader failed, was unreachable, was cancelled or refused the file;
    the message names those readers, and C(rerun) lists the ones to run again, as zv-update
    says. The readers that were updated stay updated.
  - With diff mode, each reader that changes (or would change) shows its controllers' versions
    before and after.
options:
  file:
    description:
      - The firmware update files on the host, one or several. Each reader takes the one that
        fits it; a reader that none fits is C(refused), and two files that fit one reader are
        an error before any reader is run.
      - A single path may be given as a string; give a list where a path holds a comma.
    type: list
    elements: path
    required: true
  trusted_key:
    description:
      - Public keys (C(minisign) public key files on the host) whose signatures the files must
        carry, as zv-update's C(--trusted-key). Where a key is trusted, here or in
        C(/etc/zorv/trusted-keys/), every file needs a good signature C(FILE.minisig) by one
        of them, or its readers are C(refused) before anything is sent. A signature whose
        trusted comment names no file (no C(file:NAME)) is taken with a warning of the task.
    type: list
    elements: path
  jobs:
    description:
      - Update at most this many readers at once (1 to 1024; zv-update's default is 8).
    type: int
  force:
    description:
      - Update a reader that already runs every version the file carries, or that the host's
        history of installs judges up to date (zv-update's C(--force)).
    type: bool
    default: false
  rerun_file:
    description:
      - A file on the host that keeps the readers to run again (zv-update's C(--rerun-list)),
        one address a line, for C(readers_file) of a later run. Every reader of the run is on it
        from the start and is taken off once it ends whole; the readers of other runs that it
        holds stay on it. A list that holds no reader once the run has ended is removed.
      - Its folder is made where it is missing (mode C(0700), the module's user's own); the
        module fails, naming the folder, where it cannot be made. In check mode the list is
        neither made nor changed.
      - The same file may be given as C(readers_file), to run exactly the readers on it again.
    type: path
  wait_for_readers:
    description:
      - Wait for each reader to answer before its run, at most the longest the firmware files'
        controllers take to restart (zv-update's C(--wait-for-readers)); for a rerun right after
        a run that was stopped or cut off, whose readers may still be restarting.
      - A reader tells its type only once it answers, so every reader is waited for as long as
        the slowest file's controllers take (65 s for a type-84 file, 70 s for a type-44 one).
      - A reader that does not answer in that time is C(unreachable), its text naming the wait.
    type: bool
    default: false
  allow_older:
    description:
      - Where a key is trusted, install a file whose version of a controller is older than what
        the reader runs (zv-update's C(--allow-older)); without it such a reader is C(refused).
      - Without trusted keys a file older than the reader's firmware is installed as any other.
    type: bool
    default: false
  log_dir:
    description:
      - The folder on the host for the update logs (zv-update's C(--log-dir)); a failed
        reader's log is kept there and named in its result's C(log).
      - Without it, the logs go to the folder the module runs in (over SSH, the remote user's
        home folder).
      - It is made where it is missing, as the folder of C(rerun_file) is (mode C(0700), the
        module's user's own), or the module fails, naming the folder. In check mode, which
        writes no log, it is not made.
    type: path
extends_documentation_fragment:
  - zorv.readers.readers
attributes:
  check_mode:
    support: full
    description: Runs C(zv-update --check); nothing that changes a reader is sent.
  diff_mode:
    support: full
    description: Shows each changed reader's controllers, from their versions to the new ones.
  facts:
    support: none
    description: Sets no facts; what each reader ran and runs is returned in C(readers).
notes:
  - Readers are reached from the host the module runs on; run it on the hosts that reach them.
  - A failed or unreachable reader does not stop the others of the host.
  - Each reader's result is returned under C(readers), so a task that loops over the files of
    several reader types shows each reader's change in diff mode as a task without a loop does.
seealso:
  - module: zorv.readers.reader_info
author:
  - Zorv Vantral (@zorv-vantral)
'''

EXAMPLES = r'''
- name: Check that the file fits every reader of the host (nothing is written)
  zorv.readers.firmware_update:
    readers_file: /etc/zorv/readers.txt
    file: /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
  check_mode: true

- name: Update readers of two types, 32 at once, each with the file that fits it
  zorv.readers.firmware_update:
    readers:
      - tcp:192.168.10.20
      - tcp:192.168.10.21:10002
    file:
      - /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
      - /srv/zorv/rm44-acc-2.0.0.ulvo.fw.xml
    trusted_key:
      - /etc/zorv/site.pub
    jobs: 32
    key_file: /etc/zorv/reader.key
    log_dir: /var/log/zorv
    rerun_file: /var/lib/zorv/rerun.txt
  register: update

- name: Once what stopped them is mended, run the readers kept to run again, each once it answers
  zorv.readers.firmware_update:
    readers_file: /var/lib/zorv/rerun.txt
    rerun_file: /var/lib/zorv/rerun.txt
    wait_for_readers: true
    file: /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
'''

RETURN = r'''
changed:
  description:
    - Whether a reader was changed, one updated or one that had a controller written before it
      failed. In check mode, whether the real run would write one (see C(why) of the readers'
      controllers).
  returned: always
  type: bool
rerun_list:
  description:
    - The readers C(rerun_file) holds after the run - this run's readers to run again and those
      of other runs it keeps -, in its order. Empty where it holds none (the file is then
      removed).
  returned: with rerun_file, when not in check mode
  type: list
  elements: str
  sample: [tcp:192.168.10.21:10002]
readers:
  description:
    - One entry per reader, its result line as zv-update gives it.
  returned: when zv-update ran
  type: list
  elements: dict
  contains:
    reader:
      description: The reader's address as it was given.
      type: str
    status:
      description:
        - C(updated), C(up-to-date), C(ready) (check mode - the file fits and would change the
          reader), C(refused), C(failed), C(unreachable) (it never answered; nothing that changes
          it was sent), or C(cancelled).
      type: str
    result:
      description: The update's result code, 0 for success.
      type: int
    text:
      description: The result's text.
      type: str
    file:
      description: The firmware file the reader took, or null where none fitted it.
      type: str
    rerun:
      description: Whether zv-update says to run the reader again (it is not known whole).
      type: bool
    controllers:
      description:
        - Each controller of the file - C(kind), C(from), C(to), C(now), C(outcome), and
          C(judged) (C(history) where the host's history of installs judged it up to date, else
          null); in check mode, of a C(ready) reader, also C(why) the run would write it.
      type: list
      elements: dict
    waited:
      description: With C(wait_for_readers), the seconds the reader was waited for.
      type: float
    log:
      description: The kept update log, or null.
      type: str
    started:
      description: When the reader's run started (ISO 8601, UTC).
      type: str
    ended:
      description: When it ended (ISO 8601, UTC).
      type: str
    seconds:
      description: How long it took.
      type: float
  sample:
    - reader: tcp:192.168.10.20
      status: updated
      result: 0
      text: The update is finished.
      file: /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
      rerun: false
      controllers:
        - {kind: ACC, from: 1.8.3, to: 1.9.0, now: 1.9.0, outcome: updated, judged: null}
      log: null
      started: "2026-12-16T05:56:12.345Z"
      ended: "2026-12-16T05:56:25.102Z"
      seconds: 12.8
rerun:
  description:
    - The readers to run again, in the order they were named - those zv-update says to run
      again (failed, unreachable or cancelled, or left with a controller not whole), and those
      it gave no result for (all named readers when it could not be run). A reader that
      refused the file is not among them.
    - Empty when the module's options are wrong and nothing was run (absent only where Ansible
      itself refuses the options, before the module starts).
  returned: always
  type: list
  elements: str
  sample: [tcp:192.168.10.21:10002]
summary:
  description: zv-update's closing summary line (C(schema), C(readers), C(statuses), C(exit)).
  returned: when zv-update ran to its end
  type: dict
exit_status:
  description: zv-update's exit status.
  returned: when zv-update ran
  type: int
cmd:
  description: The command that was run.
  returned: when zv-update ran
  type: list
  elements: str
failed_readers:
  description: The readers that failed, were unreachable, were cancelled or refused the file.
  returned: when the module fails for them
  type: list
  elements: str
stderr:
  description: What zv-update wrote on its error output (the notes of an interrupt, a usage error, its
    warnings, which the task also gives as its own).
  returned: when zv-update wrote any
  type: str
'''

import errno
import os

from ansible_collections.zorv.readers.plugins.module_utils.zv_update import (
    FAILING_STATUSES,
    WRITTEN_OUTCOMES,
    controllers_of,
    describe,
    fail_unless_every_reader_ran,
    named_readers,
    reader_argument_spec,
    reader_arguments,
    reader_module,
    rerun_list,
    run_zv_update,
)


def changes(result, check_mode):
    """Whether the reader was changed by the run (or, in check mode, would be)."""
    status = result.get('status')
    if check_mode:
        # zv-update --check says `ready` of every reader the same run without it would write
        # (with --force, one that is up to date too).
        return status == 'ready'
    if status == 'updated':
        return True
    return any(c.get('outcome') in WRITTEN_OUTCOMES for c in controllers_of(result))


def version_text(version):
    return version if version else 'not told'


# The first line of a rerun list, and the start of the line that ends it (zv-update's forms).
RERUN_LIST_HEAD = '# rerun list of zv-update'
RERUN_LIST_END = '# the run ended'


def rerun_folder_problem(path, make):
    """Makes the missing folders of the rerun list at `path` (folder_problem)."""
    return folder_problem(os.path.dirname(os.path.abspath(path)), 'the folder of the rerun list', make)


def folder_problem(folder, what, make):
    """Makes `folder` and the folders missing on the way to it, each of mode 0700 and the
    module's user's own; in check mode (`make` false) only finds whether they could be made.
    None, or what is wrong, naming the folder as `what`."""
    folder = os.path.abspath(folder)
    missing = []
    while not os.path.lexists(folder):
        missing.append(folder)
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    if not os.path.isdir(folder):
        return '%s, %s, is not a folder' % (what, folder)
    if not missing:
        return None
    if not make:
        if not os.access(folder, os.W_OK | os.X_OK):
            return '%s, %s, cannot be made: %s may not be written' % (what, missing[0], folder)
        return None
    for made in reversed(missing):
        try:
            os.mkdir(made, 0o700)
            # Whatever the umask: the list and the logs name the site's readers.
            os.chmod(made, 0o700)
        except OSError as e:
            return '%s, %s, cannot be made: %s' % (what, made, e.strerror)
    return None


def kept_rerun_list(path):
    """The readers the rerun list at `path` holds, in its order, and whether its run ended; ([],
    True) where there is none."""
    try:
        with open(path, 'rb') as handle:
            text = handle.read(16 * 1024 * 1024).decode('utf-8', 'replace')
    except (IOError, OSError) as e:
        if e.errno == errno.ENOENT:
            return [], True
        raise
    lines = [line.strip() for line in text.split('\n')]
    ended = bool(lines) and any(line.startswith(RERUN_LIST_END) for line in lines)
    readers = [line.split('#', 1)[0].strip() for line in lines]
    return [reader for reader in readers if reader], ended


def diff_of(result, check_mode):
    """The reader's controllers before and after, a line each (in check mode with why the run
    writes it); the header after names the file the reader took."""
    before, after = [], []
    for controller in controllers_of(result):
        kind = controller.get('kind') or '?'
        before.append('%s %s\n' % (kind, version_text(controller.get('from'))))
        if check_mode:
            now = controller.get('to')
            if controller.get('why'):
                after.append('%s %s (%s)\n' % (kind, version_text(now), controller.get('why')))
                continue
        elif controller.get('now'):
            now = controller.get('now')
        elif controller.get('outcome') in ('updated', 'up-to-date'):
            # The reader does not tell this controller's version: its record says it holds the file's.
            now = controller.get('to')
        else:
            now = None
        after.append('%s %s\n' % (kind, version_text(now)))
    reader = result.get('reader')
    taken = result.get('file')
    after_header = '%s (after: %s)' % (reader, taken) if taken else '%s (after)' % reader
    return dict(before_header='%s (before)' % reader, after_header=after_header,
                before=''.join(before), after=''.join(after))


def argument_spec():
    accepted = reader_argument_spec()
    accepted.update(
        file=dict(type='list', elements='path', required=True),
        trusted_key=dict(type='list', elements='path', no_log=False),
        force=dict(type='bool', default=False),
        rerun_file=dict(type='path'),
        wait_for_readers=dict(type='bool', default=False),
        allow_older=dict(type='bool', default=False),
        log_dir=dict(type='path'),
    )
    return accepted


def zv_update_arguments(module):
    """zv-update's arguments for the module's options; with rerun_file, its folder made first (a
    failure of the module where it cannot be)."""
    params = module.params
    args = reader_arguments(params)
    for key in params['trusted_key'] or []:
        args.extend(['--trusted-key', key])
    if module.check_mode:
        args.append('--check')
    if params['force']:
        args.append('--force')
    if params['allow_older']:
        args.append('--allow-older')
    if params['wait_for_readers']:
        args.append('--wait-for-readers')
    rerun_file = params['rerun_file']
    if rerun_file:
        problem = rerun_folder_problem(rerun_file, make=not module.check_mode)
        if problem:
            # As where zv-update cannot be run: nothing was, so every named reader is still to run.
            module.fail_json(msg='rerun_file %s: %s' % (rerun_file, problem), rerun=list(named_readers(params) or []))
        if not module.check_mode:
            args.extend(['--rerun-list', rerun_file])
    log_dir = params['log_dir']
    if log_dir:
        # Made as the rerun list's folder is: a site's first run needs nobody to make it first.
        problem = folder_problem(log_dir, 'the log folder', make=not module.check_mode)
        if problem:
            module.fail_json(msg='log_dir %s: %s' % (log_dir, problem), rerun=list(named_readers(params) or []))
        # In check mode a folder still to be made is not made: zv-update --check writes no log.
        if os.path.isdir(log_dir):
            args.extend(['--log-dir', log_dir])
    # '--' ends the options: a file name that starts with '-' is still a file.
    args.append('--')
    args.extend(params['file'])
    return args


def read_back_rerun_list(module, output):
    """Returns what the rerun list holds after the run (rerun_list), and removes a list that
    the run left without a reader: a host with no reader to run again keeps no list."""
    rerun_file = module.params['rerun_file']
    if not rerun_file or module.check_mode:
        return
    try:
        kept, ended = kept_rerun_list(rerun_file)
        if not kept and ended and os.path.lexists(rerun_file):
            os.remove(rerun_file)
        output['rerun_list'] = kept
    except (IOError, OSError) as e:
        module.fail_json(msg='rerun_file %s cannot be read back: %s' % (rerun_file, e.strerror), **output)


def main():
    # Wrong options run no reader, so there is none to run again.
    module = reader_module(argument_spec(), rerun=[])
    params = module.params
    if not params['file']:
        module.fail_json(msg='file is empty: name at least one firmware file', rerun=[])

    args = zv_update_arguments(module)
    named = named_readers(params)
    # When zv-update cannot be run, every named reader is still to be run.
    run = run_zv_update(module, args, rerun=list(named or []))
    # zv-update's warnings are the task's: Ansible shows them and returns them in `warnings`.
    for warning in run.warnings():
        module.warn(warning)
    rerun = rerun_list(run.results, named)
    changed = any(changes(r, module.check_mode) for r in run.results)
    output = dict(changed=changed, readers=run.results, rerun=rerun, exit_status=run.rc, cmd=run.cmd)
    if run.summary is not None:
        output['summary'] = run.summary
    read_back_rerun_list(module, output)
    if run.stderr.strip():
        output['stderr'] = run.stderr
    if module._diff:
        output['diff'] = [diff_of(r, module.check_mode) for r in run.results
                          if changes(r, module.check_mode)]

    # A stop from the module's side is said first: the readers it cancelled follow from it.
    stopped = 'stopped, as %s: ' % run.stopped if run.stopped else ''
    if not run.whole():
        module.fail_json(msg=stopped + run.why_not_whole(), **output)
    bad = [r for r in run.results if r.get('status') in FAILING_STATUSES]
    if bad:
        verb = 'cannot be updated' if module.check_mode else 'were not updated'
        if len(bad) == 1:
            verb = 'cannot be updated' if module.check_mode else 'was not updated'
        named_bad = '; '.join(describe(r) for r in bad)
        module.fail_json(msg='%s%d of %d readers %s: %s' % (stopped, len(bad), len(run.results), verb, named_bad),
                         failed_readers=[r.get('reader') for r in bad], **output)
    missing = [reader for reader in (named or []) if reader not in set(r.get('reader') for r in run.results)]
    fail_unless_every_reader_ran(module, run, missing, output)
    module.exit_json(**output)


if __name__ == '__main__':
    main()
