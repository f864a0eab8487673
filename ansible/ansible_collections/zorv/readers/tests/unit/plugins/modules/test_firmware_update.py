# -*- coding: utf-8 -*-
# Copyright: (c) 2026, Zorv Vantral
# GNU General Public License v3.0+ (see COPYING or https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import signal
import stat
import threading
import time
import unittest

from module_runner import ModuleTest, controller, result_line

from ansible_collections.zorv.readers.plugins.modules import firmware_update

A, B, C = 'tcp:10.0.0.1', 'tcp:10.0.0.2:10002', 'serial:/dev/ttyUSB0@3'
FILE = '/srv/zorv/rm84-acc-1.9.0.ulvo.fw.xml'
FILE_44 = '/srv/zorv/rm44-acc-2.0.0.ulvo.fw.xml'

ACC_PLANNED = controller('ACC', '1.8.3', '1.9.0', outcome='untouched')
ACC_SAME = controller('ACC', '1.9.0', '1.9.0', outcome='up-to-date')
ACC_DONE = controller('ACC', '1.8.3', '1.9.0', now='1.9.0', outcome='updated')
ACC_ERASED = controller('ACC', '1.8.3', '1.9.0', outcome='erased')
BL_DONE = controller('BL', None, '1.3.0', now=None, outcome='updated')
# Why --check finds a controller written: with the rest of the file, or as every time.
AGAIN = "runs the file's version; written again with the rest of the file"
ALWAYS = 'an accessory, whose version the Reader never tells: written on every run (a change each time)'
# A rerun list in a folder that exists (the tests' own: /tmp).
RERUN = '/tmp/zorv-rerun-%d.txt' % os.getpid()
# The module runs here: zv-update is told to stop with this process.
PARENT = '--stop-with-parent=%d' % os.getpid()


class Arguments(ModuleTest):
    def test_options_become_zv_update_arguments(self):
        cases = [
            ('readers, every option, two files and two keys',
             dict(readers=[A, B], file=[FILE, FILE_44], jobs=4, force=True, key_file='/etc/zorv/reader.key',
                  log_dir='/var/log/zorv', trusted_key=['/etc/zorv/site.pub', '/etc/zorv/maker.pub'],
                  allow_older=True, wait_for_readers=True, rerun_file=RERUN), False,
             ['--json', '--quiet', PARENT, '--reader=' + A, '--reader=' + B, '--jobs', '4',
              '--key-file', '/etc/zorv/reader.key', '--trusted-key', '/etc/zorv/site.pub',
              '--trusted-key', '/etc/zorv/maker.pub', '--force', '--allow-older', '--wait-for-readers',
              '--rerun-list', RERUN, '--log-dir', '/var/log/zorv', '--', FILE, FILE_44]),
            ('a list file, check mode (which keeps no rerun list), one file as a string',
             dict(readers_file='/etc/zorv/hall-3.txt', file=FILE, rerun_file=RERUN), True,
             ['--json', '--quiet', PARENT, '--readers', '/etc/zorv/hall-3.txt', '--check', '--', FILE]),
            ('file names like options stay files',
             dict(readers=[A], file=['-x.fw.xml', '--trusted-key']), False,
             ['--json', '--quiet', PARENT, '--reader=' + A, '--', '-x.fw.xml', '--trusted-key']),
        ]
        for name, args, check_mode, expected in cases:
            with self.subTest(name):
                self.scenario([result_line(A, 'up-to-date')])
                self.run_module(firmware_update.main, args, check_mode=check_mode)
                self.assertEqual(self.arguments(), expected)

    def test_wrong_options_fail_before_zv_update_runs(self):
        cases = [
            ('no readers', dict(file=FILE), 'one of the following is required: readers, readers_file'),
            ('both ways', dict(readers=[A], readers_file='/x', file=FILE), 'mutually exclusive'),
            ('empty list', dict(readers=[], file=FILE), 'readers is empty'),
            ('a line break', dict(readers=['tcp:a\ntcp:b'], file=FILE), 'no reader address'),
            ('jobs', dict(readers=[A], file=FILE, jobs=0), 'jobs must be from 1 to 1024'),
            ('no file', dict(readers=[A]), 'missing required arguments: file'),
            ('an empty list of files', dict(readers=[A], file=[]), 'file is empty'),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                out = self.run_module(firmware_update.main, args)
                self.assertTrue(out.get('failed'), out)
                self.assertIn(message, out['msg'])
                self.assertFalse(os.path.exists(self.argv_path))
                if 'rerun' in out:
                    self.assertEqual(out['rerun'], [])

    def test_without_a_program_to_run_every_named_reader_is_to_run_again(self):
        listing = os.path.join(self.tmp, 'hall-3.txt')
        with open(listing, 'w') as handle:
            handle.write('%s\n%s\n' % (A, B))
        not_here = os.path.join(self.tmp, 'zv-update-not-here')
        cases = [
            ('a name not on the PATH', dict(readers=[A, C], executable='zv-update-not-here'), [A, C]),
            ('a path that is no program', dict(readers_file=listing, executable=not_here), [A, B]),
            ('a list that cannot be read names none', dict(readers_file=not_here, executable=not_here), []),
        ]
        for name, args, rerun in cases:
            with self.subTest(name):
                out = self.run_module(firmware_update.main, dict(args, file=FILE))
                self.assertTrue(out.get('failed'), out)
                self.assertIn('zv-update-not-here', out['msg'])
                self.assertEqual(out['rerun'], rerun)


class Verdicts(ModuleTest):
    def test_changed_failed_and_rerun_follow_the_readers_results(self):
        # (name, check mode, force, results, changed, failed, readers named in msg, rerun)
        # Whether a reader is run again is zv-update's word (each result's "rerun"), not the
        # module's: the cases give it as zv-update would.
        cases = [
            ('all updated', False, False,
             [result_line(A, 'updated', [ACC_DONE]), result_line(B, 'updated', [ACC_DONE, BL_DONE])],
             True, False, [], []),
            ('all up to date: nothing changes', False, False,
             [result_line(A, 'up-to-date', [ACC_SAME]), result_line(B, 'up-to-date', [ACC_SAME])],
             False, False, [], []),
            ('check: one would change', True, False,
             [result_line(A, 'ready', [ACC_PLANNED]), result_line(B, 'up-to-date', [ACC_SAME])],
             True, False, [], []),
            ('check: none would change', True, False,
             [result_line(A, 'up-to-date', [ACC_SAME])], False, False, [], []),
            ('check with force: zv-update says the up-to-date reader is ready to be written', True, True,
             [result_line(A, 'ready', [ACC_SAME])], True, False, [], []),
            ('one unreachable, the other updated', False, False,
             [result_line(A, 'updated', [ACC_DONE]),
              result_line(B, 'unreachable', [ACC_PLANNED], result=-1100, text='no connection', rerun=True)],
             True, True, [B], [B]),
            ('refused: named, not run again', False, False,
             [result_line(A, 'refused', [], result=-421, text='The file does not fit.'),
              result_line(B, 'up-to-date', [ACC_SAME])],
             False, True, [A], []),
            ('failed after a write: changed, run again', False, False,
             [result_line(A, 'failed', [ACC_ERASED], result=-410, text='no answer', rerun=True)],
             True, True, [A], [A]),
            ('cancelled before anything was written', False, False,
             [result_line(A, 'cancelled', [ACC_PLANNED], result=-417, rerun=True)], False, True, [A], [A]),
            ('check: unreachable and refused', True, False,
             [result_line(A, 'unreachable', [], result=-1100, rerun=True), result_line(B, 'ready', [ACC_PLANNED]),
              result_line(C, 'refused', [], result=-421)],
             True, True, [A, C], [A]),
            ('zv-update says which to run again, whatever the status', False, False,
             [result_line(A, 'failed', [ACC_DONE], result=-410, rerun=False),
              result_line(B, 'updated', [ACC_DONE], rerun=True)],
             True, True, [A], [B]),
            ('a result that does not say is run again', False, False,
             [dict(result_line(A, 'updated', [ACC_DONE]), rerun=None),
              {k: v for k, v in result_line(B, 'up-to-date', [ACC_SAME]).items() if k != 'rerun'}],
             True, False, [], [A, B]),
        ]
        for name, check_mode, force, results, changed, failed, named, rerun in cases:
            with self.subTest(name):
                self.scenario(results)
                readers = [r['reader'] for r in results]
                out = self.run_module(firmware_update.main, dict(readers=readers, file=FILE, force=force),
                                      check_mode=check_mode)
                self.assertEqual(out['changed'], changed)
                self.assertEqual(bool(out.get('failed')), failed, out.get('msg'))
                self.assertEqual(out['rerun'], rerun)
                self.assertEqual(out['readers'], results)
                self.assertNotIn('results', out)
                for reader in named:
                    self.assertIn(reader, out['msg'])
                if failed:
                    self.assertEqual(out['failed_readers'], named)
                    for r in results:
                        if r['reader'] not in named:
                            self.assertNotIn(r['reader'] + ':', out['msg'])

    def test_the_message_names_each_reader_with_its_status_and_text(self):
        self.scenario([result_line(A, 'updated', [ACC_DONE]),
                       result_line(B, 'unreachable', [], result=-1100, text='no connection\nto the reader')])
        out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE))
        self.assertEqual(out['msg'], '1 of 2 readers was not updated: %s: unreachable (-1100) no connection '
                                     'to the reader' % B)

    def test_a_run_that_broke_off_fails_and_reruns_every_reader_without_a_whole_result(self):
        results = [result_line(A, 'updated', [ACC_DONE]),
                   result_line(B, 'failed', [ACC_ERASED], result=-410, rerun=True)]
        self.scenario(results, exit_status=137, summary=False, stderr='Killed\n')
        out = self.run_module(firmware_update.main, dict(readers=[A, B, C], file=FILE))
        self.assertTrue(out['failed'])
        self.assertIn('exit status 137 before its summary', out['msg'])
        self.assertIn('Killed', out['msg'])
        self.assertEqual(out['rerun'], [B, C])
        self.assertTrue(out['changed'])

    def test_a_reader_without_a_result_is_named_and_run_again(self):
        self.scenario([result_line(A, 'updated', [ACC_DONE])])
        out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE))
        self.assertTrue(out['failed'])
        self.assertIn('no result for ' + B, out['msg'])
        self.assertEqual(out['rerun'], [B])

    def test_a_usage_error_fails_with_zv_updates_own_words(self):
        self.scenario(stdout=[], exit_status=2, stderr='zv-update: the list of readers /x cannot be read\n')
        out = self.run_module(firmware_update.main, dict(readers_file='/x', file=FILE))
        self.assertTrue(out['failed'])
        self.assertEqual(out['msg'], 'zv-update ended with exit status 2 before its summary: '
                                     'zv-update: the list of readers /x cannot be read')
        self.assertEqual(out['readers'], [])
        self.assertEqual(out['rerun'], [])

    def test_zv_updates_warnings_are_the_tasks_own(self):
        told = ('warning: %s: The trusted comment of %s.minisig names no file ("file:NAME"), so the file is '
                'taken under any name: sign it again with a comment that names it (minisign\'s own, or -t '
                '"file:NAME ...").' % (FILE, FILE))
        self.scenario([result_line(A, 'updated', [ACC_DONE])],
                      stderr='zv-update: ' + told + '\nzv-update: the notes of an interrupt\n')
        out = self.run_module(firmware_update.main, dict(readers=[A], file=FILE))
        self.assertFalse(out.get('failed'), out.get('msg'))
        self.assertEqual(out['warnings'], [told])
        self.assertIn(told, out['stderr'])

    def test_a_rerun_list_that_holds_no_reader_is_nothing_to_do(self):
        listing = os.path.join(self.tmp, 'rerun.txt')
        with open(listing, 'w') as handle:
            handle.write('# rerun list of zv-update: the readers not known to be whole, for --readers\n'
                         '# the run ended 2026-12-16T17:08:10.734Z with exit status 0\n')
        self.scenario([], exit_status=0, stderr='zv-update: no reader to run again (rerun.txt holds none)\n')
        out = self.run_module(firmware_update.main, dict(readers_file=listing, file=FILE))
        self.assertFalse(out.get('failed'), out.get('msg'))
        self.assertFalse(out['changed'])
        self.assertEqual((out['readers'], out['rerun']), ([], []))

    def test_the_readers_of_a_list_file_are_those_zv_update_reads(self):
        listing = os.path.join(self.tmp, 'hall-3.txt')
        with open(listing, 'wb') as handle:
            handle.write(b'\xef\xbb\xbf# hall 3\n  tcp:10.0.0.1  \n\ntcp:10.0.0.2:10002 # door\r\n')
        self.scenario([result_line(A, 'updated', [ACC_DONE])])
        out = self.run_module(firmware_update.main, dict(readers_file=listing, file=FILE))
        self.assertIn('no result for ' + B, out['msg'])
        self.assertEqual(out['rerun'], [B])


class RerunFiles(ModuleTest):
    HEAD = '# rerun list of zv-update: the readers not known to be whole, for --readers\n'
    END = '# the run ended 2026-12-16T17:08:10.734Z with exit status 1\n'

    def test_the_folder_is_made_for_the_user_alone_and_the_list_is_read_back(self):
        rerun_file = os.path.join(self.tmp, 'var', 'lib', 'zorv', 'rerun.txt')
        os.umask(0o022)
        # zv-update keeps this run's reader to run again and another run's.
        self.scenario([result_line(B, 'failed', [ACC_ERASED], result=-410, rerun=True)],
                      rerun_list=self.HEAD + B + '\n' + C + '\n' + self.END)
        out = self.run_module(firmware_update.main, dict(readers=[B], file=FILE, rerun_file=rerun_file))
        for folder in ('var', 'var/lib', 'var/lib/zorv'):
            st = os.stat(os.path.join(self.tmp, folder))
            self.assertEqual((stat.S_IMODE(st.st_mode), st.st_uid), (0o700, os.getuid()), folder)
        self.assertIn('--rerun-list\n%s\n' % rerun_file, '\n'.join(self.arguments()) + '\n')
        self.assertEqual(out['rerun_list'], [B, C])
        self.assertEqual(out['rerun'], [B])
        # A list left with no reader is no list.
        self.scenario([result_line(B, 'updated', [ACC_DONE])], rerun_list=self.HEAD + self.END)
        out = self.run_module(firmware_update.main, dict(readers=[B], file=FILE, rerun_file=rerun_file))
        self.assertEqual(out['rerun_list'], [])
        self.assertFalse(os.path.exists(rerun_file))
        # A list cut short (no last line) stays, whatever it holds.
        self.scenario([result_line(B, 'updated', [ACC_DONE])], rerun_list=self.HEAD)
        self.run_module(firmware_update.main, dict(readers=[B], file=FILE, rerun_file=rerun_file))
        self.assertTrue(os.path.exists(rerun_file))

    def test_a_folder_that_cannot_be_made_fails_the_task_naming_it_before_any_reader(self):
        blocker = os.path.join(self.tmp, 'a-file')
        with open(blocker, 'w') as handle:
            handle.write('x')
        locked = os.path.join(self.tmp, 'locked')
        os.mkdir(locked, 0o500)
        cases = [
            ('under a file', os.path.join(blocker, 'zorv', 'rerun.txt'), False, blocker + ', is not a folder'),
            ('in check mode too', os.path.join(blocker, 'rerun.txt'), True, blocker + ', is not a folder'),
        ]
        if os.getuid() != 0:  # root may write any folder
            cases += [('in a folder that may not be written', os.path.join(locked, 'zorv', 'rerun.txt'), False,
                       os.path.join(locked, 'zorv') + ', cannot be made: Permission denied'),
                      ('in check mode, nothing is made', os.path.join(locked, 'zorv', 'rerun.txt'), True,
                       os.path.join(locked, 'zorv') + ', cannot be made')]
        for name, rerun_file, check_mode, told in cases:
            with self.subTest(name):
                self.scenario([result_line(A, 'updated', [ACC_DONE])])
                out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE, rerun_file=rerun_file),
                                      check_mode=check_mode)
                self.assertTrue(out.get('failed'), out)
                self.assertIn('rerun_file ' + rerun_file + ': the folder of the rerun list, ' + told, out['msg'])
                self.assertFalse(os.path.exists(self.argv_path))
                self.assertEqual(out['rerun'], [A, B])
        # Check mode makes nothing where it can.
        later = os.path.join(self.tmp, 'later', 'rerun.txt')
        self.scenario([result_line(A, 'ready', [ACC_PLANNED])])
        out = self.run_module(firmware_update.main, dict(readers=[A], file=FILE, rerun_file=later), check_mode=True)
        self.assertFalse(out.get('failed'), out.get('msg'))
        self.assertFalse(os.path.exists(os.path.dirname(later)))


class LogFolders(ModuleTest):
    """A site's first run: the log folder it names (the example inventory's /var/log/zorv) is made
    as the rerun list's folder is, so zv-update, which takes only a folder that is there, runs."""

    def test_the_log_folder_is_made_for_the_user_alone_and_given_to_zv_update(self):
        log_dir = os.path.join(self.tmp, 'var', 'log', 'zorv')
        os.umask(0o022)
        # Check mode writes no log: the folder is not made, and not given.
        self.scenario([result_line(A, 'ready', [ACC_PLANNED])])
        out = self.run_module(firmware_update.main, dict(readers=[A], file=FILE, log_dir=log_dir), check_mode=True)
        self.assertFalse(out.get('failed'), out.get('msg'))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, 'var')))
        self.assertNotIn('--log-dir', self.arguments())
        self.scenario([result_line(A, 'updated', [ACC_DONE])])
        out = self.run_module(firmware_update.main, dict(readers=[A], file=FILE, log_dir=log_dir))
        self.assertFalse(out.get('failed'), out.get('msg'))
        for folder in ('var', 'var/log', 'var/log/zorv'):
            st = os.stat(os.path.join(self.tmp, folder))
            self.assertEqual((stat.S_IMODE(st.st_mode), st.st_uid), (0o700, os.getuid()), folder)
        self.assertIn('--log-dir\n%s\n' % log_dir, '\n'.join(self.arguments()) + '\n')
        # There now: given in check mode too, and left as it is.
        os.chmod(log_dir, 0o750)
        self.scenario([result_line(A, 'up-to-date', [ACC_SAME])])
        self.run_module(firmware_update.main, dict(readers=[A], file=FILE, log_dir=log_dir), check_mode=True)
        self.assertIn('--log-dir\n%s\n' % log_dir, '\n'.join(self.arguments()) + '\n')
        self.assertEqual(stat.S_IMODE(os.stat(log_dir).st_mode), 0o750)

    def test_a_log_folder_that_cannot_be_made_fails_the_task_naming_it_before_any_reader(self):
        blocker = os.path.join(self.tmp, 'a-file')
        with open(blocker, 'w') as handle:
            handle.write('x')
        for check_mode in (False, True):
            for log_dir, told in ((os.path.join(blocker, 'zorv'), blocker), (blocker, blocker)):
                with self.subTest(check_mode=check_mode, log_dir=log_dir):
                    self.scenario([result_line(A, 'updated', [ACC_DONE])])
                    out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE, log_dir=log_dir),
                                          check_mode=check_mode)
                    self.assertTrue(out.get('failed'), out)
                    self.assertEqual('log_dir %s: the log folder, %s, is not a folder' % (log_dir, told), out['msg'])
                    self.assertFalse(os.path.exists(self.argv_path))
                    self.assertEqual(out['rerun'], [A, B])


class Stops(ModuleTest):
    """zv-update runs in a process group of its own; what stops the module stops zv-update by
    SIGTERM, and the module reports what it says then."""

    CANCELLED = [result_line(A, 'updated', [ACC_DONE]),
                 result_line(B, 'cancelled', [ACC_PLANNED], result=-417, text='Stopped by SIGTERM before the update.',
                             rerun=True)]

    def stop_when_ready(self, stop):
        def wait_then_stop():
            for dummy in range(3000):
                if self.fake_state().get('pgid'):
                    stop()
                    return
                time.sleep(0.01)
        thread = threading.Thread(target=wait_then_stop)
        thread.start()
        return thread

    def test_a_signal_to_the_module_stops_zv_update_by_sigterm(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                self.scenario(self.CANCELLED, exit_status=130, wait_for_term=True)
                thread = self.stop_when_ready(lambda: os.kill(os.getpid(), number))
                out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE))
                thread.join()
                state = self.fake_state()
                self.assertEqual(state['pgid'], state['pid'])
                self.assertEqual(state['signal'], 'SIGTERM')
                # zv-update is told the module's process id, and the module is its parent.
                self.assertIn(PARENT, self.arguments())
                self.assertEqual(state['ppid'], os.getpid())
                self.assertTrue(out['failed'])
                self.assertTrue(out['msg'].startswith('stopped, as the module was stopped (%s): 1 of 2 readers was not '
                                                      'updated: %s: cancelled' % (signal.Signals(number).name, B)),
                                out['msg'])
                self.assertEqual(out['rerun'], [B])
                self.assertEqual(out['readers'], self.CANCELLED)
                # The module's own handlers are put back.
                self.assertIs(signal.getsignal(number), signal.default_int_handler if number == signal.SIGINT
                              else signal.SIG_DFL)

    def test_the_end_of_the_modules_connection_stops_zv_update(self):
        self.scenario(self.CANCELLED, exit_status=130, wait_for_term=True)
        reading, writing = os.pipe()
        saved = os.dup(1)
        os.dup2(writing, 1)
        os.close(writing)
        try:
            thread = self.stop_when_ready(lambda: os.close(reading))
            out = self.run_module(firmware_update.main, dict(readers=[A, B], file=FILE))
            thread.join()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        self.assertEqual(self.fake_state()['signal'], 'SIGTERM')
        self.assertTrue(out['msg'].startswith("stopped, as the module's connection ended: "), out['msg'])


class Diffs(ModuleTest):
    def test_each_changed_reader_shows_its_versions_before_and_after(self):
        failed_bl = controller('BL', None, '1.3.0', outcome='incomplete')
        cases = [
            ('real run: read back, or the file\'s where the reader does not tell', False,
             [result_line(A, 'updated', [ACC_DONE, BL_DONE], file=FILE), result_line(B, 'up-to-date', [ACC_SAME])],
             [(A, 'ACC 1.8.3\nBL not told\n', 'ACC 1.9.0\nBL 1.3.0\n', A + ' (after: ' + FILE + ')')]),
            ('real run, failed half way: what is not known stays unknown', False,
             [result_line(A, 'failed', [ACC_DONE, failed_bl], result=-410)],
             [(A, 'ACC 1.8.3\nBL not told\n', 'ACC 1.9.0\nBL not told\n', A + ' (after)')]),
            ('real run updated: a controller its record leaves untouched is not said to run the file\'s',
             False, [result_line(A, 'updated', [ACC_DONE, controller('BL', None, '1.3.0')])],
             [(A, 'ACC 1.8.3\nBL not told\n', 'ACC 1.9.0\nBL not told\n', A + ' (after)')]),
            ('check mode: the file\'s versions', True,
             [result_line(A, 'ready', [ACC_PLANNED], file=FILE_44), result_line(B, 'up-to-date', [ACC_SAME])],
             [(A, 'ACC 1.8.3\n', 'ACC 1.9.0\n', A + ' (after: ' + FILE_44 + ')')]),
            ('check mode: with why each controller is written, where zv-update tells it', True,
             [result_line(A, 'ready', [dict(ACC_SAME, why=AGAIN), dict(controller('LED', None, '1.1.0'), why=ALWAYS)])],
             [(A, 'ACC 1.9.0\nLED not told\n', 'ACC 1.9.0 (%s)\nLED 1.1.0 (%s)\n' % (AGAIN, ALWAYS), A + ' (after)')]),
        ]
        for name, check_mode, results, expected in cases:
            with self.subTest(name):
                self.scenario(results)
                out = self.run_module(firmware_update.main, dict(readers=[r['reader'] for r in results], file=FILE),
                                      check_mode=check_mode, diff=True)
                self.assertEqual([(d['before_header'], d['before'], d['after'], d['after_header']) for d in out['diff']],
                                 [(reader + ' (before)', before, after, header)
                                  for reader, before, after, header in expected])


if __name__ == '__main__':
    unittest.main()
