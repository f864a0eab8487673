#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reader_info
short_description: Read the reader information of RFID readers as facts
version_added: "8.11.0"
description:
  - Reads the reader information of the readers one host reaches with
    C(zv-update --info --json) on that host - the reader type, its name and the firmware
    version of each controller the reader tells - and sets it as the fact
    C(zorv_reader_info), keyed by the readers' addresses.
  - Nothing that changes a reader is sent; it runs in check mode alike.
  - The host fails when a reader could not be read, naming it.
options:
  jobs:
    description:
      - Read at most this many readers at once (1 to 1024; zv-update's default is 8).
    type: int
extends_documentation_fragment:
  - zorv.readers.readers
attributes:
  check_mode:
    support: full
    description: Reads as in a normal run; reading changes nothing.
  diff_mode:
    support: none
    description: Reading changes nothing, so there is no difference to show.
  facts:
    support: full
    description: Sets C(zorv_reader_info), the readers' information by their addresses.
seealso:
  - module: zorv.readers.firmware_update
author:
  - Zorv Vantral (@zorv-vantral)
'''

EXAMPLES = r'''
- name: Read the readers of the host
  zorv.readers.reader_info:
    readers_file: /etc/zorv/readers.txt

- name: Tell which readers still run an ACC older than 1.9.0
  ansible.builtin.debug:
    msg: "{{ item.key }} runs ACC {{ item.value.versions.ACC }}"
  loop: "{{ zorv_reader_info | dict2items }}"
  when: item.value.versions.ACC is version('1.9.0', '<')
'''

RETURN = r'''
ansible_facts:
  description: The facts set.
  returned: always
  type: complex
  contains:
    zorv_reader_info:
      description:
        - For each reader read, by its address, C(info) of its result - C(type) (the reader
          type's number), C(name), and C(versions) (the firmware version of each controller
          the reader tells, by its kind).
      type: dict
      sample:
        tcp:192.168.10.20:
          type: 84
          name: "..."
          versions: {RFC: 2.5.0, ACC: 1.8.3}
readers:
  description: One entry per reader, its result line as zv-update gives it (with C(report), the
    text report of the reader information).
  returned: when zv-update ran
  type: list
  elements: dict
exit_status:
  description: zv-update's exit status.
  returned: when zv-update ran
  type: int
failed_readers:
  description: The readers that could not be read (failed or unreachable).
  returned: when the module fails for them
  type: list
  elements: str
stderr:
  description: What zv-update wrote on its error output.
  returned: when zv-update wrote any
  type: str
'''

from ansible_collections.zorv.readers.plugins.module_utils.zv_update import (
    describe,
    fail_unless_every_reader_ran,
    named_readers,
    reader_argument_spec,
    reader_arguments,
    reader_module,
    run_zv_update,
)


def argument_spec():
    return reader_argument_spec()


def main():
    module = reader_module(argument_spec())
    run = run_zv_update(module, ['--info'] + reader_arguments(module.params))

    info = {}
    for result in run.results:
        if result.get('status') == 'read' and isinstance(result.get('info'), dict):
            info[result.get('reader')] = result['info']
    output = dict(changed=False, readers=run.results, exit_status=run.rc,
                  ansible_facts=dict(zorv_reader_info=info))
    if run.stderr.strip():
        output['stderr'] = run.stderr
    if not run.whole():
        module.fail_json(msg=run.why_not_whole(), **output)
    bad = [r for r in run.results if r.get('status') != 'read']
    if bad:
        module.fail_json(msg='%d of %d readers were not read: %s' % (
            len(bad), len(run.results), '; '.join(describe(r) for r in bad)),
            failed_readers=[r.get('reader') for r in bad], **output)
    untold = [r.get('reader') for r in run.results if r.get('status') == 'read' and r.get('reader') not in info]
    if untold:
        module.fail_json(msg='zv-update gave no reader information (its "info") for ' + ', '.join(untold),
                         **output)
    named = named_readers(module.params) or []
    missing = [reader for reader in named if reader not in info]
    fail_unless_every_reader_ran(module, run, missing, output)
    module.exit_json(**output)


if __name__ == '__main__':
    main()
