# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import unittest

from module_runner import ModuleTest, result_line

from ansible_collections.zorv.readers.plugins.modules import reader_info

A, B = 'tcp:10.0.0.1', 'tcp:10.0.0.2:10002'
INFO_A = dict(type=84, name='RM-84', versions=dict(RFC='2.5.0', ACC='1.8.3'))
INFO_B = dict(type=44, name='RM-44', versions=dict(RFC='2.5.0', ACC='2.0.0', FPGA='1.1.0'))


class ReaderInfo(ModuleTest):
    def test_the_information_of_each_reader_becomes_a_fact_by_its_address(self):
        self.scenario([result_line(A, 'read', info=INFO_A, report='...'),
                       result_line(B, 'read', info=INFO_B, report='...')])
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                out = self.run_module(reader_info.main, dict(readers=[A, B], jobs=2), check_mode=check_mode)
                self.assertFalse(out.get('failed'), out.get('msg'))
                self.assertFalse(out['changed'])
                self.assertEqual(out['ansible_facts'], dict(zorv_reader_info={A: INFO_A, B: INFO_B}))
                self.assertEqual(self.arguments(),
                                 ['--json', '--quiet', '--stop-with-parent=%d' % os.getpid(), '--info', '--reader=' + A, '--reader=' + B, '--jobs', '2'])

    def test_a_reader_that_was_not_read_fails_the_host_by_name(self):
        cases = [
            ('unreachable', [result_line(A, 'read', info=INFO_A),
                             result_line(B, 'unreachable', result=-1100, text='no connection')],
             '1 of 2 readers were not read: %s: unreachable (-1100) no connection' % B),
            ('read, but without the information', [result_line(A, 'read')],
             'zv-update gave no reader information (its "info") for ' + A),
            ('no result', [result_line(A, 'read', info=INFO_A)], 'no result for ' + B),
        ]
        for name, results, message in cases:
            with self.subTest(name):
                self.scenario(results)
                out = self.run_module(reader_info.main, dict(readers=[A, B]))
                self.assertTrue(out.get('failed'))
                self.assertEqual(out['msg'][-len(message):], message)


if __name__ == '__main__':
    unittest.main()
