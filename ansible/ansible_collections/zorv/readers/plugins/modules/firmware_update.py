#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware_update
short_description: Update the firmware of RFID readers with zv-update
version_added: "1.0.0"
description:
  - Installs a firmware update file (C(*.ulvo.fw.xml)) on the readers one host reaches, many at
    once, with C(zv-update --json) on that host.
  - For each reader zv-update reads the reader information, checks the file against it, and
    updates every controller the file carries. A reader that already runs every version of the
    file is C(up-to-date) and nothing is written to it, unless C(force) is set.
  - In check mode it runs C(zv-update --check), which sends nothing that changes a reader, and
    reports C(changed) exactly where the real run would change a reader.
  - The host fails when a reader failed, was unreachable, was cancelled or refused the file;
    the message names those readers, and C(rerun) lists the ones to run again. The readers
    that were updated stay updated.
  - With diff mode, each reader that changes (or would change) shows its controllers' versions
    before and after.
options:
  file:
    description:
      - The firmware update file on the host.
    type: path
    required: true
  jobs:
    description:
      - Update at most this many readers at once (1 to 1024; zv-update's default is 8).
    type: int
  force:
    description:
      - Update a reader that already runs every version the file carries.
    type: bool
    default: false
  log_dir:
    description:
      - The folder on the host for the update logs (zv-update's C(--log-dir)); a failed
        reader's log is kept there and named in its result's C(log).
      - Without it, the logs go to the folder the module runs in (over SSH, the remote user's
        home folder).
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
notes:
  - Readers are reached from the host the module runs on; run it on the hosts that reach them.
  - A failed or unreachable reader does not stop the others of the host.
  - A reader whose running version of a controller it does not tell (the bootloader of a
    type-84 reader) is written again on every run that carries that controller.
seealso:
  - module: zorv.readers.reader_info
author:
  - Zorv Vantral
'''

EXAMPLES = r'''
- name: Check that the file fits every reader of the host (nothing is written)
  zorv.readers.firmware_update:
    readers_file: /etc/zorv/readers.txt
    file: /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
  check_mode: true

- name: Update the readers, 32 at once, with the key from a file only root can read
  zorv.readers.firmware_update:
    readers:
      - tcp:192.168.10.20
      - tcp:192.168.10.21:10002
    file: /srv/zorv/rm84-acc-bl-1.9.0.ulvo.fw.xml
    jobs: 32
    key_file: /etc/zorv/reader.key
    log_dir: /var/log/zorv
  register: update

- name: Save the readers to run again
  ansible.builtin.copy:
    content: "{{ update.rerun | join('\n') }}\n"
    dest: /etc/zorv/rerun.txt
  when: update.rerun | length > 0
'''

RETURN = r'''
changed:
  description:
    - Whether a reader was changed, one updated or one that had a controller written before it
      failed. In check mode, whether the real run would change one.
  returned: always
  type: bool
results:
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
    controllers:
      description: Each controller of the file - C(kind), C(from), C(to), C(now), C(outcome).
      type: list
      elements: dict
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
      controllers:
        - {kind: ACC, from: 1.8.3, to: 1.9.0, now: 1.9.0, outcome: updated}
      log: null
      started: "2026-12-16T05:56:12.345Z"
      ended: "2026-12-16T05:56:25.102Z"
      seconds: 12.8
rerun:
  description:
    - The readers to run again, in the order they were named - those that failed, were
      unreachable or were cancelled, those left with a controller not whole, and those
      zv-update gave no result for. A reader that refused the file is not among them.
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
  description: What zv-update wrote on its error output (the notes of an interrupt, a usage error).
  returned: when zv-update wrote any
  type: str
'''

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


def diff_of(result, check_mode):
    """The reader's controllers before and after, a line each."""
    before, after = [], []
    for controller in controllers_of(result):
        kind = controller.get('kind') or '?'
        before.append('%s %s\n' % (kind, version_text(controller.get('from'))))
        if check_mode:
            now = controller.get('to')
        elif controller.get('now'):
            now = controller.get('now')
        elif controller.get('outcome') in ('updated', 'up-to-date'):
            # The reader does not tell this controller's version: its record says it holds the file's.
            now = controller.get('to')
        else:
            now = None
        after.append('%s %s\n' % (kind, version_text(now)))
    reader = result.get('reader')
    return dict(before_header='%s (before)' % reader, after_header='%s (after)' % reader,
                before=''.join(before), after=''.join(after))


def argument_spec():
    accepted = reader_argument_spec()
    accepted.update(
        file=dict(type='path', required=True),
        force=dict(type='bool', default=False),
        log_dir=dict(type='path'),
    )
    return accepted


def main():
    module = reader_module(argument_spec())
    params = module.params

    args = reader_arguments(params)
    if module.check_mode:
        args.append('--check')
    if params['force']:
        args.append('--force')
    if params['log_dir']:
        args.extend(['--log-dir', params['log_dir']])
    # '--' ends the options: a file name that starts with '-' is still the file.
    args.extend(['--', params['file']])

    run = run_zv_update(module, args)
    named = named_readers(params)
    rerun = rerun_list(run.results, named)
    changed = any(changes(r, module.check_mode) for r in run.results)
    output = dict(changed=changed, results=run.results, rerun=rerun, exit_status=run.rc, cmd=run.cmd)
    if run.summary is not None:
        output['summary'] = run.summary
    if run.stderr.strip():
        output['stderr'] = run.stderr
    if module._diff:
        output['diff'] = [diff_of(r, module.check_mode) for r in run.results
                          if changes(r, module.check_mode)]

    if not run.whole():
        module.fail_json(msg=run.why_not_whole(), **output)
    bad = [r for r in run.results if r.get('status') in FAILING_STATUSES]
    if bad:
        verb = 'cannot be updated' if module.check_mode else 'were not updated'
        if len(bad) == 1:
            verb = 'cannot be updated' if module.check_mode else 'was not updated'
        module.fail_json(msg='%d of %d readers %s: %s' % (len(bad), len(run.results), verb,
                                                        '; '.join(describe(r) for r in bad)),
                         failed_readers=[r.get('reader') for r in bad], **output)
    missing = [reader for reader in (named or []) if reader not in set(r.get('reader') for r in run.results)]
    fail_unless_every_reader_ran(module, run, missing, output)
    module.exit_json(**output)


if __name__ == '__main__':
    main()
