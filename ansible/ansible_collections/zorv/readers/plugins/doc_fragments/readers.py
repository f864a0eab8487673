# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options every module of the collection takes to name the readers and to run
    # zv-update on the host.
    DOCUMENTATION = r'''
options:
  readers:
    description:
      - The readers, each as zv-update takes it with C(--reader) -
        C(tcp:HOST[:PORT]), C(serial:DEVICE[@BUS]) or C(usb:[ID]).
      - Exactly one of C(readers) and C(readers_file) is required.
    type: list
    elements: str
  readers_file:
    description:
      - A file on the host listing the readers, one address a line, C(#) starts a comment
        (zv-update's C(--readers)).
    type: path
  key_file:
    description:
      - A file on the host holding the readers' key, for readers that ask for it. zv-update
        refuses a key file that another user may read or change (use mode C(0600)).
      - Only its path is passed; the key is never an argument, and no output holds it.
        Without it, zv-update takes the key from the environment variable
        C(ZV_AUTHENTICATION_KEY) where it is set.
    type: path
  executable:
    description:
      - The zv-update program, a name looked up on the C(PATH) or a path.
    type: str
    default: zv-update
'''
